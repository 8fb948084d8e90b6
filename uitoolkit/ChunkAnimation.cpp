/*
 * Keeps the position and visible width of a sliding picture and moves them on by one step per
 * Advance call. SetPicture has to come before Restart, because the step is derived from the
 * picture's width.
 */
#include "uitoolkit/ChunkAnimation.h"

#include <algorithm>

namespace uitoolkit {

void CChunkAnimation::SetPicture(const QImage& chunk, int track_width) {
    chunk_ = chunk;
    track_width_ = track_width;
}

// At least one pixel, so a picture narrower than 10 still moves.
int CChunkAnimation::Step() const { return std::max(1, chunk_.width() / 10); }

void CChunkAnimation::Place(int left, int width) {
    left_ = left;
    width_ = width;
    wrapped_ = false;
}

void CChunkAnimation::Advance() {
    if (wrapped_) {
        Restart();
        return;
    }
    const int step = Step();
    // With a picture 100 wide on a track of 300, the width grows 10, 20 ... 100, then the left
    // edge moves 10, 20 ... 300.
    if (width_ < chunk_.width() && left_ + width_ < track_width_)
        width_ = std::min(chunk_.width(), width_ + step);
    else
        left_ += step;
    if (left_ >= track_width_) {
        if (restart_ == Restart::AtOnce)
            Restart();
        else
            wrapped_ = true;
    }
}

gui::RECT CChunkAnimation::Shown(int track_left, int top) const {
    const int visible = wrapped_ ? 0 : std::max(0, std::min(width_, track_width_ - left_));
    return {track_left + left_, top, track_left + left_ + visible, top + (visible ? chunk_.height() : 0)};
}

void CChunkAnimation::Draw(gui::Canvas& canvas, int track_left, int top) const {
    const gui::RECT shown = Shown(track_left, top);
    if (shown.Width() <= 0) return;
    // At width 30 of 100 this is 70; at full width it is 0.
    const int source_left = chunk_.width() - width_;
    canvas.AlphaBlend(shown, chunk_, {source_left, 0, source_left + shown.Width(), chunk_.height()});
}

}  // namespace uitoolkit
