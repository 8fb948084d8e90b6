#pragma once

#include <vector>

#include "platform/gui/Window.h"
#include "uitoolkit/DaviraItems.h"

namespace uitoolkit {

// The base of every skinned window: painted whole through OnDraw (double-buffered), with
// three lists of drawn items that the mouse turns into hover and pressed looks and
// WM_COMMAND messages. The window owns the items; the lists only refer to them.
class CDaviraBaseDialog : public gui::Window {
public:
    explicit CDaviraBaseDialog(QWidget* parent = nullptr);

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    // Picture buttons: a command when the button is released over the item pressed before;
    // moving within the pressed item keeps it pressed, moving off it cancels the press.
    bool TrackImageItems(std::int32_t state, int x, int y);
    // Links: a command at once on the press.
    void TrackTextItems(std::int32_t state, int x, int y);
    // A selection group: action kGroupPress selects (or with toggling unselects) and posts the
    // command; any other action shows hover.
    static constexpr std::int32_t kGroupPress = 3;
    bool TrackGroupItems(std::int32_t action, bool toggle, int x, int y);

protected:
    // The wiring of pages: a move hovers image, text and group items; a press presses them
    // (group items may toggle).
    void TrackPageMove(int x, int y);
    void TrackPagePress(int x, int y);

    virtual void OnDraw(gui::Canvas& canvas) = 0;
    void OnPaint(gui::Canvas& canvas) final { OnDraw(canvas); }
    // Empties the item lists; derived windows then create, place and list their items.
    void OnInitDialog() override;

    std::vector<CDaviraImageItem*> imageItems;
    std::vector<CDaviraTextItem*> textItems;
    std::vector<CDaviraImageItem*> groupItems;
    bool buttonReleased = false;
};

}  // namespace uitoolkit
