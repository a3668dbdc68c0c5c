#include "extensions/PluginFault.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>

#include <array>
#include <exception>
#include <string>

#include "platform/core/Messages.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

constexpr std::array<int, 4> kFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The innermost guard of the GUI thread. Written before the handler can read it.
struct TGuardFrame {
  sigjmp_buf Jump;
  pthread_t Thread;
  volatile sig_atomic_t Signal = 0;
  TGuardFrame* Outer = nullptr;
};

TGuardFrame* volatile g_frame = nullptr;
volatile sig_atomic_t g_armed = 0;  // 1 while module code runs under the innermost guard
struct sigaction g_previous[kFaults.size()];
stack_t g_previousStack;
bool g_ownStack = false;

int IndexOf(int sig) {
  for (size_t i = 0; i < kFaults.size(); ++i)
    if (kFaults[i] == sig) return int(i);
  return -1;
}

void OnFault(int sig, siginfo_t* info, void* context) {
  TGuardFrame* frame = g_frame;
  if (frame && g_armed && pthread_equal(pthread_self(), frame->Thread) && info && info->si_code > 0) {
    g_armed = 0;
    frame->Signal = sig;
    siglongjmp(frame->Jump, 1);
  }
  // Not a module's fault: the disposition from before the guard, as if it had never been
  // there. A fault comes back as soon as the instruction runs again.
  const int i = IndexOf(sig);
  if (i < 0) return;
  const struct sigaction& previous = g_previous[i];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) {
      previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  sigaction(sig, &previous, nullptr);
  if (!info || info->si_code <= 0) raise(sig);
}

// An alternate stack, so that a module that overflows its stack still reaches the
// handler; kept when the process already has one (the sanitizers make their own).
alignas(16) char g_stack[64 * 1024];

void Install() {
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &action, &g_previous[i]);
  stack_t current{};
  g_ownStack = false;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t mine{};
    mine.ss_sp = g_stack;
    mine.ss_size = sizeof g_stack;
    g_ownStack = sigaltstack(&mine, &g_previousStack) == 0;
  }
}

void Uninstall() {
  for (size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &g_previous[i], nullptr);
  if (g_ownStack) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    g_ownStack = false;
  }
}

// The jump lands here: nothing of this frame lives across it but the frame record.
bool CallUnderFrame(TGuardFrame& frame, const std::function<void()>& call, std::exception_ptr& thrown) {
  if (sigsetjmp(frame.Jump, 1) != 0) return false;
  g_armed = 1;
  try {
    call();
  } catch (...) {
    thrown = std::current_exception();
  }
  g_armed = 0;
  return true;
}

}  // namespace

bool RunGuarded(const std::function<void()>& call, int* signal) {
  TGuardFrame frame;
  frame.Thread = pthread_self();
  frame.Outer = g_frame;
  const sig_atomic_t outerArmed = g_armed;
  g_armed = 0;
  if (!frame.Outer) Install();
  g_frame = &frame;
  // What the call throws passes on once the guard is gone.
  std::exception_ptr thrown;
  const bool returned = CallUnderFrame(frame, call, thrown);
  g_frame = frame.Outer;
  g_armed = outerArmed;
  if (!frame.Outer) Uninstall();
  if (signal) *signal = returned ? 0 : int(frame.Signal);
  if (thrown) std::rethrow_exception(thrown);
  return returned;
}

TFaultGuardPause::TFaultGuardPause() : saved_(g_armed) { g_armed = 0; }
TFaultGuardPause::~TFaultGuardPause() { g_armed = saved_; }

std::string FaultSignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return std::to_string(signal);
  }
}

void ReportPluginFault(const std::string& file, int signal) {
  if (signal == 0) return;
  ShowMessageDialog(Format(TextId::GetTrDlgPluginFault, {ExtractFileName(file), FaultSignalName(signal)}), mtError,
                    mbOK);
}

}  // namespace qm
