#pragma once
// A fault in a plug-in's own code ends that call only.
//
// Plug-ins are native modules loaded into the editor's process. A module that reads
// through a bad pointer (or divides by zero, or runs an illegal instruction) would end
// the editor with every open document. A helper process would make every callback a
// round trip and every bitmap a copy through shared memory, and would break the
// plug-ins that show Qt windows of their own inside the editor; so the host keeps the
// modules in process and guards the calls instead:
//
// - RunGuarded arms a handler for SIGSEGV, SIGBUS, SIGFPE and SIGILL for the time the
//   module's code runs on the GUI thread, and a fault there jumps back (siglongjmp) to
//   the guard, which answers false. Only the module's frames and the guard's own are
//   skipped: they hold nothing to destroy.
// - The host's callbacks disarm it while they run (TFaultGuardPause): a fault in the
//   editor's own code, or in a plug-in's code called back from inside the editor (a
//   slot of its window in a nested event loop), is not skipped over, since the frames
//   between would hold the editor's locks and objects. Such a fault, and a fault of
//   another thread, goes to the handler that was installed before (the default's
//   crash, or the address sanitizer's report).
// - The caller then unloads the module, gives the document back as it was before the
//   run, and says so. The module's memory is not trusted again: it is unloaded.
#include <functional>
#include <string>

namespace qm {

// Runs call (a call into a module's code) with the fault handler armed. Returns true
// when call returned; false when a fault ended it, with signal set to the fault's. An
// exception out of call passes on, the guard gone.
bool RunGuarded(const std::function<void()>& call, int* signal = nullptr);

// While one lives, a fault is not the module's: the host's callbacks make one.
class TFaultGuardPause {
 public:
  TFaultGuardPause();
  ~TFaultGuardPause();
  TFaultGuardPause(const TFaultGuardPause&) = delete;
  TFaultGuardPause& operator=(const TFaultGuardPause&) = delete;

 private:
  int saved_;
};

// The name of a fault's signal ("SIGSEGV").
std::string FaultSignalName(int signal);

// Tells the user that the module of that file faulted (nothing when signal is 0). Called
// once the module is unloaded.
void ReportPluginFault(const std::string& file, int signal);

}  // namespace qm
