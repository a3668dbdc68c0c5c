#pragma once
// Memory lent to a module for one call: zero-filled, its last byte directly before a
// page no one may touch. A module that writes (or reads) past the size it was given
// (a careless strcpy, rows with a padded stride) faults at once inside its own code,
// where the fault guard (PluginFault.h) ends the call, instead of changing the
// editor's memory beyond the buffer and ending the editor later.
#include <cstddef>
#include <cstdint>

namespace qm {

class TGuardedBuffer {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit TGuardedBuffer(size_t bytes);
  ~TGuardedBuffer();
  TGuardedBuffer(const TGuardedBuffer&) = delete;
  TGuardedBuffer& operator=(const TGuardedBuffer&) = delete;

  uint8_t* get() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  size_t length_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qm
