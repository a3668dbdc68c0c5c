#pragma once
// Faulting in the pages of a large buffer ahead of the code that fills it.
#include <cstddef>
#include <memory>

#include "platform/core/Bitmap.h"

namespace qm {

// Faults in the pages of a large pixel buffer on threads of their own, from the start
// toward the end, while its owner writes it in the same order (a decoder filling an
// uninitialised bitmap row by row). First touching memory costs more than the writes
// themselves: a 24 MP picture is 36 huge pages (or 18,000 small ones) for the system to
// map and clear, some 10 ms, and up to 150 ms where the system is slow to hand out
// memory (seen on the development machine, a virtual one, at 0.5 GB/s), which would
// otherwise be paid inside the decoding, on the decoding thread.
//
// The faulting threads touch each page by a write (a zero, which the owner's own write
// replaces), so that the system maps it under the lock of that one mapping: asked of the
// process as a whole (madvise), the faulting held back every other thread that maps or
// unmaps memory for as long as the pages took, the program's start loading its
// libraries among them (its window was made up to 200 ms late). The buffer is shared
// out in huge-page pieces: the owner announces each write (Reach) and waits at most for
// the piece a thread is faulting there; a piece no thread has begun is the owner's to
// fault itself. Does nothing for buffers under 8 MB. Stops and joins when it goes; the
// pieces it faulted hold zeros.
class TPageFaulter {
 public:
  TPageFaulter(void* p, size_t bytes);
  explicit TPageFaulter(TBitmap& bmp) : TPageFaulter(bmp.Bits(), size_t(bmp.Stride()) * size_t(bmp.Height())) {}
  ~TPageFaulter();
  TPageFaulter(const TPageFaulter&) = delete;
  TPageFaulter& operator=(const TPageFaulter&) = delete;

  // The owner is about to write the buffer's bytes before offset end (the ends of its
  // calls grow): returns once no faulting thread writes there. Every write of the owner
  // comes after the call that reaches it: a byte written before may be zeroed again.
  void Reach(size_t end);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace qm
