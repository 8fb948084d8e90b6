#pragma once

#include "platform/gui/Window.h"

class QKeyEvent;

namespace gui {

// Qt's key as a Windows virtual key code; keys without a Windows code keep Qt's number.
WPARAM VirtualKeyOf(const QKeyEvent* event);

}  // namespace gui
