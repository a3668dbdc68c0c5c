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
// when call returned; false when a fault ended it, with signal set to the fault's (or
// kRunStopped: a stop ended it, below). An exception out of call passes on, the guard
// gone.
bool RunGuarded(const std::function<void()>& call, int* signal = nullptr);

// RunGuarded's signal when a stop, not a fault, ended the call.
constexpr int kRunStopped = -1;

// A run of a module that can be stopped from another thread (the user's Échap, the
// end of the program): while one lives on the GUI thread, a stop asked ends the
// innermost guarded call as a fault would, at the first moment the GUI thread is at an
// instruction of the module's own code (a signal sent to it finds it there) or enters
// one of the host's callbacks from it. The frames skipped are the module's, as for a
// fault. A stop that finds the GUI thread elsewhere (in the C library, in the editor's
// code) waits for the next such moment: a module blocked in a system call for good is
// not stopped (the end of the program then goes without it, EndRequest.h).
class TStoppableRun {
 public:
  // module: an address inside the module (one of its entries).
  explicit TStoppableRun(const void* module);
  ~TStoppableRun();
  TStoppableRun(const TStoppableRun&) = delete;
  TStoppableRun& operator=(const TStoppableRun&) = delete;

 private:
  int savedPumping_;
  bool outermost_;
};

// Asks the running module to stop (any thread, not a signal handler). Refused (false)
// without a run, or while the host pumps events within it (a key is then its window's)
// unless forced (the program ends).
bool StopModuleRun(bool force);
// Tells the GUI thread again of a stop asked and not yet done (nothing otherwise).
void RepeatModuleStop();

// The first words of a host callback: a stop asked while the module ran ends the call
// there. Nothing when the callback was not called straight from the module's code.
void LeaveIfStopped();

// While one lives, the host pumps events within a run (a plug-in's window shown
// modal): the keys are that window's.
class TRunPumping {
 public:
  TRunPumping();
  ~TRunPumping();
  TRunPumping(const TRunPumping&) = delete;
  TRunPumping& operator=(const TRunPumping&) = delete;
};

// Runs a copy between the host's memory and the plug-in's (a bitmap, a text, a
// rectangle the plug-in handed over) so that a bad address refuses the copy instead of
// ending the editor: false when the copy faulted (what it wrote so far stays).
bool CopyGuarded(const std::function<void()>& copy);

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

// Tells the user that the module of that file faulted (nothing when signal is 0, for a
// stop, or once the program is told to end). Called once the module is unloaded.
void ReportPluginFault(const std::string& file, int signal);

}  // namespace qm
