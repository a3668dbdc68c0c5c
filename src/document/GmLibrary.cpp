#include "document/GmLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace qm {

namespace {

TGmLibrary library;

// The calls that may be stopped, by their exception records, with their stops.
std::mutex g_stoppableLock;
std::vector<std::pair<const ExceptionInfo*, const TCancel*>> g_stoppable;
std::atomic<int> g_stoppableCount{0};

}  // namespace

MagickPassFail OnGmProgress(const char*, magick_int64_t, magick_uint64_t, ExceptionInfo* ex) {
  if (g_stoppableCount.load(std::memory_order_acquire) == 0) return MagickPass;
  std::lock_guard<std::mutex> g(g_stoppableLock);
  for (const auto& [record, cancel] : g_stoppable)
    if (record == ex && cancel->Requested()) return MagickFail;
  return MagickPass;
}

TGmStoppableCall::TGmStoppableCall(const ExceptionInfo* ex, const TCancel* cancel) : ex_(cancel ? ex : nullptr) {
  if (!ex_) return;
  std::lock_guard<std::mutex> g(g_stoppableLock);
  g_stoppable.emplace_back(ex_, cancel);
  g_stoppableCount.fetch_add(1, std::memory_order_release);
}

TGmStoppableCall::~TGmStoppableCall() {
  if (!ex_) return;
  std::lock_guard<std::mutex> g(g_stoppableLock);
  const auto it = std::find_if(g_stoppable.begin(), g_stoppable.end(), [this](const auto& e) { return e.first == ex_; });
  if (it != g_stoppable.end()) g_stoppable.erase(it);
  g_stoppableCount.fetch_sub(1, std::memory_order_release);
}

bool LoadGmLibrary() {
  // By its name first, as the system's loader finds a linked library; then where the
  // build found it. Global, as a linked library's symbols are: its coder modules and
  // the libraries it loads resolve against it as before.
  void* handle = ::dlopen(QM_GM_LIBRARY_NAME, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) handle = ::dlopen(QM_GM_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) return false;
  TGmLibrary bound;
#define QM_GM_BIND(name)                                                          \
  bound.name = reinterpret_cast<decltype(bound.name)>(::dlsym(handle, #name)); \
  if (!bound.name) return false;
  QM_GM_FUNCTIONS(QM_GM_BIND)
#undef QM_GM_BIND
  library = bound;
  return true;
}

const TGmLibrary& Gm() { return library; }

}  // namespace qm
