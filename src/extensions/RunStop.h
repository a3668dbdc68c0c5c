#pragma once
// How a plug-in's run that does not come back is ended. A module's code runs on the GUI
// thread (its windows are Qt windows of the editor's), so while it loops the window
// neither paints nor reads its keys. While one TModuleRunWatch lives:
//
// - Échap stops the run. A thread of ours reads the keys pressed in the editor's
//   windows through a connection of its own to the X server (the Qt connection is read
//   by the held GUI thread only); an Échap while the host pumps no events asks the
//   module to stop (PluginFault.h), and the host gives the document back as after a
//   fault, without a message. Where there is no X server, only the end of the program
//   ends such a run.
// - A signal that ends the program breaks the run off the same way; should the module
//   not be stopped (blocked in a system call), the settings as they stood when the run
//   began are written and the process ends (platform/core/EndRequest.h).
#include <memory>

#include "extensions/PluginFault.h"
#include "platform/core/EndRequest.h"

namespace qm {

class TModuleRunWatch {
 public:
  // module: an address inside the module (one of its entries). GUI thread.
  explicit TModuleRunWatch(const void* module);
  ~TModuleRunWatch();
  TModuleRunWatch(const TModuleRunWatch&) = delete;
  TModuleRunWatch& operator=(const TModuleRunWatch&) = delete;

 private:
  TStoppableRun stoppable_;
  THeldWork held_;
  bool keys_ = false;
};

}  // namespace qm
