#include "extensions/RunStop.h"

#include <QGuiApplication>
#include <QWindow>
#include <vector>

#ifdef QM_HAVE_XCB
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#endif

namespace qm {
namespace {

#ifdef QM_HAVE_XCB

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;
// After an Échap the GUI thread is told again until it has left the module's code
// (a stop waits for an instruction of the module's own, or its next callback).
constexpr auto kStopRepeatFor = std::chrono::milliseconds(1500);
constexpr int kStopRepeatEveryMs = 10;

// The keys of the editor's windows, read on a thread of ours through a connection of
// its own: made at the first run on an X server, kept for the life of the process.
class TStopKeys {
 public:
  static TStopKeys& Instance() {
    static TStopKeys* keys = new TStopKeys;  // the thread outlives every destructor
    return *keys;
  }

  // The windows whose keys are read (GUI thread); none stops reading.
  void Watch(std::vector<uint32_t> windows) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (failed_) return;
      wanted_ = std::move(windows);
      if (!started_) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
          failed_ = true;
          return;
        }
        try {
          std::thread([this] { Run(); }).detach();
          started_ = true;
        } catch (...) {
          failed_ = true;
          return;
        }
      }
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }

 private:
  static std::set<xcb_keycode_t> EscapeCodes(xcb_connection_t* c) {
    std::set<xcb_keycode_t> codes;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t min = setup->min_keycode, max = setup->max_keycode;
    xcb_get_keyboard_mapping_reply_t* r =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, min, uint8_t(max - min + 1)), nullptr);
    if (!r) return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    const int n = xcb_get_keyboard_mapping_keysyms_length(r), per = r->keysyms_per_keycode;
    for (int i = 0; per > 0 && i < n; ++i)
      if (syms[i] == kEscapeKeysym) codes.insert(xcb_keycode_t(min + i / per));
    std::free(r);
    return codes;
  }

  void Run() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      std::lock_guard<std::mutex> g(lock_);
      failed_ = true;
      return;
    }
    const std::set<xcb_keycode_t> escape = EscapeCodes(c);
    std::vector<uint32_t> selected;
    using TClock = std::chrono::steady_clock;
    TClock::time_point repeatUntil{};
    while (!xcb_connection_has_error(c)) {
      const bool repeating = TClock::now() < repeatUntil;
      pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, repeating ? kStopRepeatEveryMs : -1);
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
      std::vector<uint32_t> wanted;
      {
        std::lock_guard<std::mutex> g(lock_);
        wanted = wanted_;
      }
      if (wanted != selected) {
        // Our own event mask on each window: the editor's connection keeps its own.
        for (uint32_t w : selected) {
          const uint32_t none = 0;
          xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &none);
        }
        for (uint32_t w : wanted) {
          const uint32_t keys = XCB_EVENT_MASK_KEY_PRESS;
          xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &keys);
        }
        xcb_flush(c);
        selected = std::move(wanted);
        repeatUntil = {};
      }
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        // Errors (a window gone meanwhile) and other events are of no interest.
        const bool escapeKey = (e->response_type & 0x7f) == XCB_KEY_PRESS &&
                               escape.count(reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
        std::free(e);
        if (escapeKey && !selected.empty() && StopModuleRun(false)) repeatUntil = TClock::now() + kStopRepeatFor;
      }
      if (repeating) RepeatModuleStop();
    }
    xcb_disconnect(c);
  }

  std::mutex lock_;
  std::vector<uint32_t> wanted_;
  bool started_ = false, failed_ = false;
  int wake_ = -1;
};

#endif

// Runs within runs (a click sent to the running plug-in) keep the outer one's keys.
int g_watching = 0;

}  // namespace

TModuleRunWatch::TModuleRunWatch(const void* module)
    : stoppable_(module), held_([] { StopModuleRun(true); }) {
#ifdef QM_HAVE_XCB
  if (g_watching++ > 0 || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  std::vector<uint32_t> windows;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->handle()) windows.push_back(uint32_t(w->winId()));
  if (windows.empty()) return;
  TStopKeys::Instance().Watch(std::move(windows));
  keys_ = true;
#else
  ++g_watching;
#endif
}

TModuleRunWatch::~TModuleRunWatch() {
  --g_watching;
#ifdef QM_HAVE_XCB
  if (keys_) TStopKeys::Instance().Watch({});
#endif
}

}  // namespace qm
