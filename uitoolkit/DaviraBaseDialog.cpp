/*
 * Turns raw mouse messages into item looks and WM_COMMAND messages. Derived windows fill the three
 * lists after OnInitDialog and pass moves and presses to the Track methods, while the release, the
 * loss of the pointer and the loss of focus are handled here. An item's state carries the press
 * from one message to the next, and buttonReleased tells TrackImageItems that a hover call comes
 * from a release.
 */
#include "uitoolkit/DaviraBaseDialog.h"

namespace uitoolkit {
namespace {

bool Hit(const CDaviraTextItem& item, int x, int y) { return item.visible && item.rect.Contains(x, y); }

}  // namespace

CDaviraBaseDialog::CDaviraBaseDialog(QWidget* parent) : gui::Window(parent) {}

void CDaviraBaseDialog::OnInitDialog() {
    // The lists hold plain pointers to items, so a second initialisation must not leave the old
    // entries in them.
    imageItems.clear();
    textItems.clear();
    groupItems.clear();
}

gui::LRESULT CDaviraBaseDialog::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (message == platform::WM_KEYDOWN && (wparam == platform::VK_ESCAPE || wparam == platform::VK_RETURN))
        return 0;  // neither key closes a skinned window
    if (message == platform::WM_MOUSELEAVE || message == platform::WM_KILLFOCUS) {
        TrackPageMove(-1, -1);  // nothing stays lit once the pointer or the activation has gone
        return 0;
    }
    if (message == platform::WM_LBUTTONUP) {
        const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
        // Set only around the two calls below. A release is tracked as a hover, and without the
        // flag a pressed button would keep its press and send no command.
        buttonReleased = true;
        TrackImageItems(kHover, x, y);
        TrackTextItems(kHover, x, y);
        buttonReleased = false;
        return 0;
    }
    return gui::Window::WindowProc(message, wparam, lparam);
}

void CDaviraBaseDialog::TrackPageMove(int x, int y) {
    TrackImageItems(kHover, x, y);
    TrackTextItems(kHover, x, y);
    TrackGroupItems(kHover, false, x, y);
}

void CDaviraBaseDialog::TrackPagePress(int x, int y) {
    TrackImageItems(kPressed, x, y);
    TrackTextItems(kPressed, x, y);
    TrackGroupItems(kGroupPress, true, x, y);
}

bool CDaviraBaseDialog::TrackImageItems(std::int32_t state, int x, int y) {
    bool changed = false;
    CDaviraImageItem* released = nullptr;
    for (CDaviraImageItem* item : imageItems) {
        // A disabled item is passed over entirely: it keeps its look, and the cursor is left as it
        // is.
        if (item->state == kDisabled) continue;
        if (Hit(*item, x, y)) {
            // Movement that stays on a pressed button (a touchpad, a shaky hand) keeps it
            // pressed, so the release still clicks; only the release itself ends the press.
            const bool keeps_press = item->state == kPressed && state == kHover && !buttonReleased;
            if (item->state != state && !keeps_press) {
                const bool was_pressed = item->state == kPressed;
                SetItemState(state, *item);
                changed = true;
                // Noted before the state is lost: the item was pressed until this call and the
                // pointer is still on it.
                if (was_pressed) released = item;
            }
            SetCursorShape(Cursor::Hand);
        } else if (item->state != kNormal) {
            item->state = kNormal;
            item->sourceRect = FrameForState(*item, kNormal);
            Invalidate(&item->rect);
            SetCursorShape(Cursor::Arrow);
            changed = true;
        }
    }
    if (!changed) return false;
    // Sent after the loop, because SendMessage runs the handler before it returns, and a handler
    // that changed imageItems would upset the iteration.
    if (released && buttonReleased)
        gui::SendMessage(this, platform::WM_COMMAND, static_cast<gui::WPARAM>(released->commandId), 0);
    return true;
}

void CDaviraBaseDialog::TrackTextItems(std::int32_t state, int x, int y) {
    for (CDaviraTextItem* item : textItems) {
        if (item->state == kDisabled) continue;
        if (Hit(*item, x, y)) {
            if (item->state != state) SetItemState(state, *item);
            SetCursorShape(Cursor::Hand);
            // Tied to the press itself, not to a change of state, so pressing a link that already
            // looks pressed sends its command again.
            if (state == kPressed) gui::SendMessage(this, platform::WM_COMMAND, static_cast<gui::WPARAM>(item->commandId), 0);
        } else if (item->state != kNormal) {
            SetCursorShape(Cursor::Arrow);
            SetItemState(kNormal, *item);
        }
    }
}

bool CDaviraBaseDialog::TrackGroupItems(std::int32_t action, bool toggle, int x, int y) {
    if (action == kGroupPress) {
        CDaviraImageItem* hit = nullptr;
        for (CDaviraImageItem* item : groupItems) {
            if (item->state == kDisabled || !Hit(*item, x, y)) continue;
            // With toggle, a press on the selected item clears it; without, it stays selected. The
            // command is posted in both cases.
            if (item->state != kSelected)
                SetItemState(kSelected, *item);
            else if (toggle)
                SetItemState(kNormal, *item);
            hit = item;
        }
        if (!hit) return false;
        // Keeps at most one item selected: whatever else is lit, selected or hovered, goes back to
        // normal, apart from disabled items.
        for (CDaviraImageItem* item : groupItems)
            if (item != hit && item->state != kDisabled && item->state != kNormal) SetItemState(kNormal, *item);
        // Posted, not sent, so the handler runs later from the message queue, after the group has
        // its new state.
        gui::PostMessage(this, platform::WM_COMMAND, static_cast<gui::WPARAM>(hit->commandId), 0);
        return true;
    }
    bool changed = false;
    for (CDaviraImageItem* item : groupItems) {
        // A selected item keeps its look under the pointer and after it leaves; only a press
        // changes it.
        if (item->state == kDisabled || item->state == kSelected) continue;
        const std::int32_t wanted = Hit(*item, x, y) ? action : kNormal;
        if (item->state != wanted) {
            SetItemState(wanted, *item);
            changed = true;
        }
    }
    return changed;
}

}  // namespace uitoolkit
