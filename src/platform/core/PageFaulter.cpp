#include "platform/core/PageFaulter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/Parallel.h"

namespace qm {

namespace {

constexpr uintptr_t kPiece = uintptr_t(2) << 20;  // a huge page
constexpr uintptr_t kPage = 4096;
constexpr size_t kFaultFrom = size_t(8) << 20;
// Two threads (one when the engine is held to one): one keeps ahead of a decoder when
// the system maps memory at its usual speed (a 24 MP picture's pages in a seventh of
// its decoding); at the slowest seen (0.5 GB/s a thread), two keep up with it.
constexpr int kThreads = 2;

// A piece's state: no one has begun it; a faulting thread is writing it; that thread
// is done; the owner took it to fault itself.
enum : uint8_t { kFree, kFaulting, kFaulted, kOwned };

}  // namespace

struct TPageFaulter::TState {
  uintptr_t begin = 0, end = 0;
  std::vector<std::atomic<uint8_t>> pieces;
  std::atomic<size_t> next{0};  // the next piece a faulting thread looks at
  std::atomic<bool> stop{false};
  size_t reached = 0;  // the owner's: the pieces before it are its to write
  std::vector<std::thread> threads;

  TState(uintptr_t b, uintptr_t e) : begin(b), end(e), pieces(Piece(e - 1) + 1) {}
  // The piece of an address: the huge pages of the address space, the first and the
  // last cut by the buffer's ends.
  size_t Piece(uintptr_t a) const { return size_t(a / kPiece - begin / kPiece); }
  uintptr_t PieceStart(size_t i) const { return std::max(begin, (begin / kPiece + i) * kPiece); }
  uintptr_t PieceEnd(size_t i) const { return std::min(end, (begin / kPiece + i + 1) * kPiece); }

  void Fault() {
    while (!stop.load(std::memory_order_relaxed)) {
      const size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= pieces.size()) return;
      uint8_t expected = kFree;
      if (!pieces[i].compare_exchange_strong(expected, kFaulting, std::memory_order_acquire)) continue;
      // One write a small page maps it (the first maps a whole huge page where the
      // system gives one).
      for (uintptr_t a = PieceStart(i); a < PieceEnd(i); a = (a + kPage) & ~(kPage - 1))
        *reinterpret_cast<volatile uint8_t*>(a) = 0;
      pieces[i].store(kFaulted, std::memory_order_release);
      pieces[i].notify_all();
    }
  }
};

TPageFaulter::TPageFaulter(void* p, size_t bytes) {
  if (!p || bytes < kFaultFrom) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  state_ = std::make_unique<TState>(begin, begin + bytes);
  TState* state = state_.get();
  const int threads = std::clamp(EngineThreads(), 1, kThreads);
  try {
    state->threads.reserve(size_t(threads));
  } catch (...) {
    state_.reset();  // no room to keep threads: the owner faults its pages itself
    return;
  }
  try {
    for (int t = 0; t < threads; ++t) state->threads.emplace_back([state] { state->Fault(); });
  } catch (const std::system_error&) {
    // fewer threads to be had: those started fault, the owner faults the rest
  }
}

TPageFaulter::~TPageFaulter() {
  if (!state_) return;
  state_->stop = true;
  for (std::thread& t : state_->threads) t.join();
}

void TPageFaulter::Reach(size_t end) {
  TState* s = state_.get();
  if (!s) return;
  const uintptr_t last = s->begin + std::min(end, size_t(s->end - s->begin));
  for (; s->reached < s->pieces.size() && s->PieceStart(s->reached) < last; ++s->reached) {
    std::atomic<uint8_t>& piece = s->pieces[s->reached];
    uint8_t state = kFree;
    if (piece.compare_exchange_strong(state, kOwned, std::memory_order_acquire)) continue;
    while (state == kFaulting) {
      piece.wait(kFaulting, std::memory_order_acquire);
      state = piece.load(std::memory_order_acquire);
    }
  }
}

}  // namespace qm
