/*
 * Maps zero-filled anonymous pages with one no-access page after them, and places the data so its
 * last byte sits just before that page; an access past the end then faults at once.
 */
#include "extensions/GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace qm {

TGuardedBuffer::TGuardedBuffer(size_t bytes) : size_(bytes) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const size_t step = page > 0 ? size_t(page) : 4096;
  if (bytes > SIZE_MAX - 2 * step) throw std::bad_alloc();
  const size_t room = (bytes + step - 1) / step * step;
  // Fresh anonymous pages are zero-filled, and cost nothing until touched.
  void* base = ::mmap(nullptr, room + step, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<uint8_t*>(base);
  length_ = room + step;
  if (::mprotect(base_ + room, step, PROT_NONE) != 0) {
    ::munmap(base_, length_);
    throw std::bad_alloc();
  }
  // With 100 bytes and 4096-byte pages, room is 4096 and data_ is base_ + 3996, so byte 99 sits at
  // base_ + 4095.
  data_ = base_ + room - bytes;
}

TGuardedBuffer::~TGuardedBuffer() { ::munmap(base_, length_); }

}  // namespace qm
