/*
 * Checks the row kernels for packed three-byte pixels against direct per-pixel loops. ChannelPlane
 * pulls one channel out of a row, SpreadPlane copies one plane into all three channels,
 * SpreadValueWhere writes a constant only where a flag is set, SpreadPlaneStreaming is the
 * streaming form of the spread, and IsGreyRow tests whether every pixel has three equal bytes. The
 * lengths fall on both sides of the 64-pixel block boundaries, and guard bytes after each row must
 * keep their values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pixel/Planes.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

// Each byte is drawn from 0 to levels - 1; with levels = 3 the flags take the values 0, 1 and 2,
// so a set flag is not always 1.
std::vector<uint8_t> RandomBytes(Rng& rng, int n, int levels = 256) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (uint8_t& b : v) b = uint8_t(rng.Int(0, levels - 1));
  return v;
}

}  // namespace

// Every length around the 64-pixel blocks, against the plain loops; the bytes just
// beyond the row stay untouched.
TEST(Planes, MatchThePlainLoopsForEveryLength) {
  Rng rng(3);
  for (int n : {0, 1, 5, 63, 64, 65, 127, 128, 130, 191, 200, 6000}) {
    // Three spare bytes after the 3n bytes of pixels hold the original values that any write past
    // the row would change.
    const std::vector<uint8_t> row = RandomBytes(rng, 3 * n + 3);
    for (int k = 0; k < 3; ++k) {
      // The extra byte at index n is a guard set to 7.
      std::vector<uint8_t> got(size_t(n) + 1, 7);
      ChannelPlane(row.data(), n, k, got.data());
      for (int i = 0; i < n; ++i) ASSERT_EQ(got[size_t(i)], row[size_t(3 * i + k)]) << n << " " << k << " " << i;
      EXPECT_EQ(got[size_t(n)], 7);
    }
    const std::vector<uint8_t> values = RandomBytes(rng, n + 1), flags = RandomBytes(rng, n + 1, 3);
    // Both outputs start as copies of the row, so bytes a kernel leaves alone still equal the row
    // and can be compared with it.
    std::vector<uint8_t> spread = row, where = row;
    SpreadPlane(values.data(), n, spread.data());
    SpreadValueWhere(flags.data(), n, 201, where.data());
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(spread[size_t(3 * i + c)], values[size_t(i)]) << n << " " << i;
        // A zero flag keeps the original byte, and both nonzero flag values write 201 into all
        // three channels.
        ASSERT_EQ(where[size_t(3 * i + c)], flags[size_t(i)] ? 201 : row[size_t(3 * i + c)]) << n << " " << i;
      }
    for (int b = 3 * n; b < 3 * n + 3; ++b) EXPECT_EQ(spread[size_t(b)], row[size_t(b)]);
    for (int b = 3 * n; b < 3 * n + 3; ++b) EXPECT_EQ(where[size_t(b)], row[size_t(b)]);
    // The streaming form writes the same bytes from any start within a cache line.
    for (int offset : {0, 1, 2, 5, 31, 63}) {
      // The offset bytes before the target and the three after it are set to 9, so a write outside
      // [offset, offset + 3n) shows.
      std::vector<uint8_t> wide(size_t(3 * n + 3 + offset), 9);
      SpreadPlaneStreaming(values.data(), n, wide.data() + offset);
      // The fence comes before the streamed bytes are read back.
      StreamingFence();
      for (int b = 0; b < offset; ++b) ASSERT_EQ(wide[size_t(b)], 9);
      for (int b = 0; b < 3 * n; ++b) ASSERT_EQ(wide[size_t(offset + b)], spread[size_t(b)]) << n << " " << offset;
      for (int b = 3 * n; b < 3 * n + 3; ++b) EXPECT_EQ(wide[size_t(offset + b)], 9);
    }
    // A grey row stays grey until one byte of any pixel differs.
    std::vector<uint8_t> grey(size_t(3 * n));
    SpreadPlane(values.data(), n, grey.data());
    EXPECT_TRUE(IsGreyRow(grey.data(), n));
    for (int i : {0, n / 2, n - 1}) {
      // For n = 0 the index n - 1 is -1 and there are no pixels, so the case is skipped; for n = 1
      // all three indices are 0.
      if (i < 0 || n == 0) continue;
      for (int c = 0; c < 3; ++c) {
        std::vector<uint8_t> off = grey;
        // Flipping the low bit of one channel makes that pixel's bytes differ from each other.
        off[size_t(3 * i + c)] ^= 1;
        EXPECT_FALSE(IsGreyRow(off.data(), n)) << n << " " << i << " " << c;
      }
    }
  }
}
