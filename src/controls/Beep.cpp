/*
 * Sounds the control warning through the installed handler, else the desktop beep.
 */
#include "controls/Beep.h"

#include <QApplication>

namespace qm {
std::function<void()>& BeepHandler() {
  static std::function<void()> handler;
  return handler;
}

void ControlBeep() {
  if (BeepHandler())
    BeepHandler()();
  else
    QApplication::beep();
}

}  // namespace qm
