#pragma once
// JPEG bytes in memory decoded by our reader, as a file the user opens is: written to a
// file of the test's own first.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "imagefiles/JpegCodec.h"
#include "support/TempFiles.h"

namespace qm::test {

inline void ReadJpegBytes(const uint8_t* data, size_t size, TBitmap& out) {
  static int count = 0;
  const std::string name =
      TestTmpDir("jpeg-bytes") + "/" + std::to_string(getpid()) + "-" + std::to_string(++count) + ".jpg";
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  try {
    ReadJpegFile(name, out);
  } catch (...) {
    std::remove(name.c_str());
    throw;
  }
  std::remove(name.c_str());
}

}  // namespace qm::test
