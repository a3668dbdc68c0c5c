#include "platform/core/EndRequest.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm {
namespace {

using TClock = std::chrono::steady_clock;

std::atomic<int> g_requested{0};  // lock-free: set in the signal handler
int g_wake = -1;  // the watcher's eventfd, written by the handler

// How long the GUI thread may stay in a held work once the end is asked: the work is
// asked to break off all along; past this the process ends without it.
constexpr auto kHeldGrace = std::chrono::milliseconds(1500);
// How often the watcher asks, and looks again.
constexpr auto kWatchStep = std::chrono::milliseconds(20);
// A writer that does not finish (the GUI thread held a lock it needs) is cut short.
constexpr unsigned kWriterSeconds = 3;

std::mutex g_lock;
std::function<TEndWriter()> g_prepare;
struct THeld {
  std::function<void()> BreakOff;
  TEndWriter Writer;
};
std::vector<THeld> g_held;  // innermost last

void Watch() {
  uint64_t count = 0;
  while (::read(g_wake, &count, sizeof count) < 0) {
  }
  // The main loop ends the program unless the GUI thread is held.
  std::optional<TClock::time_point> heldSince;
  for (;;) {
    std::this_thread::sleep_for(kWatchStep);
    THeld held;
    {
      std::lock_guard<std::mutex> g(g_lock);
      if (!g_held.empty()) held = g_held.back();
    }
    if (!held.BreakOff) {
      heldSince.reset();
      continue;
    }
    if (!heldSince) heldSince = TClock::now();
    held.BreakOff();
    if (TClock::now() - *heldSince < kHeldGrace) continue;
    ::alarm(kWriterSeconds);
    if (held.Writer) held.Writer();
    ::_exit(0);
  }
}

}  // namespace

void NoteEndRequest() {
  g_requested = 1;
  if (g_wake >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake, &one, sizeof one);
  }
}

bool EndRequested() { return g_requested != 0; }

void StartEndWatch() {
  if (g_wake >= 0) return;
  g_wake = ::eventfd(0, EFD_CLOEXEC);
  if (g_wake < 0) return;
  try {
    std::thread(&Watch).detach();
  } catch (...) {
  }
  // A request that came before the watcher: it is seen now.
  if (g_requested) NoteEndRequest();
}

void SetEndWriter(std::function<TEndWriter()> prepare) {
  std::lock_guard<std::mutex> g(g_lock);
  g_prepare = std::move(prepare);
}

THeldWork::THeldWork(std::function<void()> breakOff) {
  std::function<TEndWriter()> prepare;
  {
    std::lock_guard<std::mutex> g(g_lock);
    prepare = g_prepare;
  }
  THeld held{std::move(breakOff), {}};
  if (prepare) {
    try {
      held.Writer = prepare();
    } catch (...) {
    }
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_held.push_back(std::move(held));
}

THeldWork::~THeldWork() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_held.empty()) g_held.pop_back();
}

}  // namespace qm
