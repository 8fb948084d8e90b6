/*
 * Translates a Qt key event into the number Window's WM_KEYDOWN and WebPageHost's key filter work
 * with: named keys by a switch, function keys by offset, the rest unchanged.
 */
#include "platform/gui/VirtualKeys.h"

#include <QKeyEvent>

namespace gui {

WPARAM VirtualKeyOf(const QKeyEvent* event) {
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Escape: return platform::VK_ESCAPE;
        case Qt::Key_Return:
        case Qt::Key_Enter: return platform::VK_RETURN;
        case Qt::Key_Shift: return platform::VK_SHIFT;
        case Qt::Key_Space: return platform::VK_SPACE;
        case Qt::Key_PageUp: return platform::VK_PRIOR;
        case Qt::Key_PageDown: return platform::VK_NEXT;
        case Qt::Key_End: return platform::VK_END;
        case Qt::Key_Home: return platform::VK_HOME;
        case Qt::Key_Left: return platform::VK_LEFT;
        case Qt::Key_Up: return platform::VK_UP;
        case Qt::Key_Right: return platform::VK_RIGHT;
        case Qt::Key_Down: return platform::VK_DOWN;
        case Qt::Key_Help: return platform::VK_HELP;
        case Qt::Key_Backspace: return platform::VK_BACK;
        case Qt::Key_Delete: return platform::VK_DELETE;
        // Plus and minus are translated only from the keypad; those of the main row leave the
        // switch and keep Qt's number.
        case Qt::Key_Plus:
            if (keypad) return platform::VK_ADD;
            break;
        case Qt::Key_Minus:
            if (keypad) return platform::VK_SUBTRACT;
            break;
        default: break;
    }
    // Both ranges run without gaps, so the distance from F1 carries over: F5 gives VK_F1 + 4.
    if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12) return platform::VK_F1 + static_cast<WPARAM>(event->key() - Qt::Key_F1);
    // Letters and digits are right as they stand, both systems using ASCII for them: Qt::Key_A is
    // 0x41 in either.
    return static_cast<WPARAM>(event->key());
}

}  // namespace gui
