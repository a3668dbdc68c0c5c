#include "extensions/PluginFault.h"

#include <link.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <ucontext.h>

#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "platform/core/EndRequest.h"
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

// --- Stops ---------------------------------------------------------------------------

// The executable segments of the running module: an instruction there is the module's.
struct TCodeRange {
  uintptr_t Begin = 0, End = 0;
};
constexpr int kMaxCodeRanges = 8;
TCodeRange g_code[kMaxCodeRanges];
volatile sig_atomic_t g_codeRanges = 0;
std::atomic<int> g_stopAsked{0};  // lock-free: read in the signal handler
std::atomic<int> g_runs{0};     // TStoppableRun nesting
std::atomic<int> g_pumping{0};  // TRunPumping nesting, within the innermost run
pthread_t g_runThread;
int g_stopSignal = 0;

uintptr_t ProgramCounter(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc) return 0;
#if defined(__x86_64__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

bool InModuleCode(uintptr_t pc) {
  for (int i = 0; i < g_codeRanges; ++i)
    if (pc >= g_code[i].Begin && pc < g_code[i].End) return true;
  return false;
}

// Leaves the module's code for the innermost guard, as a fault does: only on the GUI
// thread, while its code runs under the guard and a stop is asked.
void JumpOutIfStopped(bool (*where)(void*), void* context) {
  TGuardFrame* frame = g_frame;
  if (!frame || !g_armed || !g_stopAsked || !pthread_equal(pthread_self(), frame->Thread)) return;
  if (where && !where(context)) return;
  g_armed = 0;
  frame->Signal = kRunStopped;
  siglongjmp(frame->Jump, 1);
}

void OnStop(int, siginfo_t*, void* context) {
  JumpOutIfStopped([](void* c) { return InModuleCode(ProgramCounter(c)); }, context);
}

void InstallStopHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A real-time signal of our own, sent to the GUI thread only by StopModuleRun.
    g_stopSignal = SIGRTMIN + 5;
    struct sigaction action {};
    action.sa_sigaction = &OnStop;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(g_stopSignal, &action, nullptr);
  });
}

struct TFind {
  uintptr_t Address;
  int Count;
  TCodeRange Ranges[kMaxCodeRanges];
};

// The object holding the address: its executable loaded segments.
int FindModuleCode(dl_phdr_info* info, size_t, void* data) {
  auto* find = static_cast<TFind*>(data);
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    holds = p.p_type == PT_LOAD && find->Address >= begin && find->Address < begin + p.p_memsz;
  }
  if (!holds) return 0;
  for (int i = 0; i < info->dlpi_phnum && find->Count < kMaxCodeRanges; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || !(p.p_flags & PF_X)) continue;
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    find->Ranges[find->Count++] = {begin, begin + p.p_memsz};
  }
  return 1;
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
    case SIGKILL: return "SIGKILL";  // the module checker, ended when a module held it
    default: return std::to_string(signal);
  }
}

TStoppableRun::TStoppableRun(const void* module) : savedPumping_(g_pumping.exchange(0)), outermost_(g_runs == 0) {
  InstallStopHandler();
  TFind find{uintptr_t(module), 0, {}};
  g_codeRanges = 0;
  if (module) dl_iterate_phdr(&FindModuleCode, &find);
  for (int i = 0; i < find.Count; ++i) g_code[i] = find.Ranges[i];
  g_codeRanges = find.Count;
  g_runThread = pthread_self();
  if (outermost_) g_stopAsked = 0;
  ++g_runs;
}

TStoppableRun::~TStoppableRun() {
  --g_runs;
  g_pumping = savedPumping_;
  // A stop asked in a nested call stands for the run around it.
  if (outermost_) {
    g_stopAsked = 0;
    g_codeRanges = 0;
  }
}

bool StopModuleRun(bool force) {
  if (g_runs == 0 || (!force && g_pumping > 0)) return false;
  g_stopAsked = 1;
  pthread_kill(g_runThread, g_stopSignal);
  return true;
}

void RepeatModuleStop() {
  if (g_runs > 0 && g_stopAsked) pthread_kill(g_runThread, g_stopSignal);
}

void LeaveIfStopped() { JumpOutIfStopped(nullptr, nullptr); }

TRunPumping::TRunPumping() { ++g_pumping; }
TRunPumping::~TRunPumping() { --g_pumping; }

bool CopyGuarded(const std::function<void()>& copy) {
  try {
    return RunGuarded(copy);
  } catch (...) {
    return false;
  }
}

void ReportPluginFault(const std::string& file, int signal) {
  // A stop is the user's or the end's: nothing to tell.
  if (signal == 0 || signal == kRunStopped || EndRequested()) return;
  ShowMessageDialog(Format(TextId::GetTrDlgPluginFault, {ExtractFileName(file), FaultSignalName(signal)}), mtError,
                    mbOK);
}

}  // namespace qm
