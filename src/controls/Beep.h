#pragma once
// The warning sound of the custom controls (a refused key, a read-only field).
#include <functional>

namespace qm {

void ControlBeep();
// What ControlBeep sounds in place of the desktop's beep when set (an empty handler
// gives the beep back); tests count the beeps this way.
std::function<void()>& BeepHandler();

}  // namespace qm
