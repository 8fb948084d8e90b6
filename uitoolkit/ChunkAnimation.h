#pragma once

#include <QImage>

#include "platform/gui/Canvas.h"

namespace uitoolkit {

// A highlight taken from a picture that slides along a track, one tenth of the picture's
// width per tick: it grows from the track's left edge to the picture's width, then moves
// right, cut off at the track's right end, and starts again at the left with one step.
// While growing it shows the picture's right-hand part, while cut off its left-hand part.
class CChunkAnimation {
public:
    // Whether the restart comes in the tick that reaches the end, or one tick later.
    enum class Restart { AtOnce, NextTick };

    CChunkAnimation(Restart restart = Restart::AtOnce) : restart_(restart) {}
    void SetPicture(const QImage& chunk, int track_width);
    // Places the chunk: its left edge on the track and its width.
    void Place(int left, int width);
    // At the track's left with the width of one step.
    void Restart() { Place(0, Step()); }
    void Advance();
    // The part on the track now, relative to the track's left edge (empty when none).
    gui::RECT Shown(int track_left, int top) const;
    void Draw(gui::Canvas& canvas, int track_left, int top) const;
    const QImage& Picture() const { return chunk_; }

private:
    int Step() const;

    enum Restart restart_;
    QImage chunk_;
    int track_width_ = 0;
    int left_ = 0;
    int width_ = 0;
    bool wrapped_ = false;
};

}  // namespace uitoolkit
