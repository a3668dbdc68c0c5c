/*
 * Tests ReduceForThumbnail against NaiveReduce. In the reference, each output pixel averages one
 * block of source columns over a few evenly spaced rows of its band. Pixels of the key colour are
 * left out of the average, and an optional grey mask records what share of each block they took.
 * Further tests check exact rounding on very wide blocks and show that calls the routine refuses
 * leave the destination untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pixel/Thumbnail.h"
#include "platform/core/Parallel.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

// The reduction as documented, one output pixel at a time.
void NaiveReduce(const TBitmap& src, TRect r, TBitmap& dst, int rowsPerPixel, TColor key, TBitmap* keyMask) {
  const int W = r.Width(), H = r.Height(), w = dst.Width(), h = dst.Height();
  if (keyMask) *keyMask = TBitmap(w, h, pf24bit, clBlack);
  for (int y = 0; y < h; ++y) {
    // Rows are split by integer division: with H = 10 and h = 3, output row 1 covers rows 3 to 5
    // (band 3), and at most rowsPerPixel of them are read.
    const int top = y * H / h, band = (y + 1) * H / h - top, n = std::min(rowsPerPixel, band);
    for (int x = 0; x < w; ++x) {
      const int left = x * W / w, right = (x + 1) * W / w;
      long sum[3] = {0, 0, 0}, read = 0, counted = 0;
      for (int k = 0; k < n; ++k) {
        // The sampled rows sit at the centres of n equal slices of the band: with band 3 and n =
        // 2, the offsets are 3 / 4 = 0 and 9 / 4 = 2.
        const int sy = r.Top + top + (2 * k + 1) * band / (2 * n);
        for (int sx = r.Left + left; sx < r.Left + right; ++sx) {
          ++read;
          // A key pixel counts toward the mask's share but adds nothing to the sum.
          if (key != clNone && src.GetPixel(sx, sy) == key) continue;
          ++counted;
          for (int c = 0; c < 3; ++c) sum[c] += Px(src, sx, sy)[c];
        }
      }
      const uint8_t keyBytes[3] = {GetBValue(key), GetGValue(key), GetRValue(key)};
      uint8_t* d = Px(dst, x, y);
      // The average is rounded half up, as (sum + counted / 2) / counted; a block made only of key
      // pixels takes the key colour.
      for (int c = 0; c < 3; ++c) d[c] = counted ? uint8_t((sum[c] + counted / 2) / counted) : keyBytes[c];
      if (keyMask) {
        // The grey is the key share scaled to 255 and rounded: 1 key pixel of 4 read gives (255 +
        // 2) / 4 = 64.
        const uint8_t v = uint8_t((255 * (read - counted) + read / 2) / read);
        std::fill_n(Px(*keyMask, x, y), 3, v);
      }
    }
  }
}

}  // namespace

TEST(ReduceForThumbnail, MatchesTheNaiveReductionForAnySizeRectAndKey) {
  Rng rng(7);
  for (int trial = 0; trial < 60; ++trial) {
    const int W = rng.Int(1, 90), H = rng.Int(1, 90);
    TBitmap src = RandomBitmap(W, H, 100 + uint32_t(trial));
    // Every third trial has no key; the others take a colour from the image and then paint many
    // more pixels with it, so some blocks hold nothing but key pixels.
    const TColor key = trial % 3 == 0 ? clNone : src.GetPixel(rng.Int(0, W - 1), rng.Int(0, H - 1));
    if (key != clNone) {  // enough key pixels for whole blocks of them
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (rng.Chance(40)) src.SetPixel(x, y, key);
    }
    // The rect runs from a random corner to the far edges (the whole image every fourth trial),
    // and the output is never larger than the rect.
    TRect r{rng.Int(0, W - 1), rng.Int(0, H - 1), W, H};
    if (trial % 4 == 0) r = TRect{0, 0, W, H};
    const int w = rng.Int(1, r.Width()), h = rng.Int(1, r.Height()), rows = rng.Int(1, 4);
    SetEngineThreads(trial % 2 ? 1 : 8);
    TBitmap got(w, h, pf24bit, clWhite), want(w, h, pf24bit, clWhite), gotMask, wantMask;
    ReduceForThumbnail(src, r, got, rows, key, &gotMask);
    // The reference builds a mask only when there is a key, so the masks are compared only then.
    NaiveReduce(src, r, want, rows, key, key == clNone ? nullptr : &wantMask);
    ASSERT_TRUE(SameBitmaps(got, want)) << "trial " << trial;
    if (key != clNone) {
      ASSERT_TRUE(SameBitmaps(gotMask, wantMask)) << "trial " << trial;
    }
  }
  SetEngineThreads(0);
}

// One block of c pixels whose average lies just below a whole level (c / 2 - 1 of them
// one level up): the rounding must not reach the next level, however wide the block.
TEST(ReduceForThumbnail, WideBlocksAverageExactly) {
  for (const int c : {3, 4095, 4096, 4097, 9000, 12001}) {
    for (const int rows : {1, 3}) {
      TBitmap src(c, 3, pf24bit, RGB(254, 254, 254));
      // In each row the first c / 2 - 1 pixels are 255 and the rest 254. For c = 4096 the mean is
      // 254 + 2047 / 4096 ≈ 254.4998, which must still round to 254.
      for (int y = 0; y < 3; ++y) std::fill_n(src.ScanLine(y), 3 * (c / 2 - 1), uint8_t(255));
      TBitmap got(1, 1, pf24bit, clBlack);
      ReduceForThumbnail(src, UnboundedRect, got, rows);
      EXPECT_EQ(got.GetPixel(0, 0), RGB(254, 254, 254)) << c << " pixels, " << rows << " rows";
    }
  }
}

TEST(ReduceForThumbnail, RefusesWhatItCannotReduce) {
  const TBitmap src = RandomBitmap(20, 10, 1);
  // Each case is one the routine refuses, and the destination must stay as it was.
  struct Case {
    int w, h, rows;
    TRect rect;
    TPixelFormat pf;
  } cases[] = {
      {21, 5, 1, {0, 0, 20, 10}, pf24bit},   // wider than the source
      {8, 8, 1, {0, 0, 20, 7}, pf24bit},     // higher than the rect
      {8, 8, 0, {0, 0, 20, 10}, pf24bit},    // no row to read
      {8, 8, 1, {30, 0, 40, 10}, pf24bit},   // a rect outside
      {8, 8, 1, {0, 0, 20, 10}, pf32bit},    // not 24-bit
  };
  for (const Case& c : cases) {
    TBitmap dst(c.w, c.h, c.pf, clWhite);
    const TBitmap ref = dst.Clone();
    ReduceForThumbnail(src, c.rect, dst, c.rows);
    EXPECT_TRUE(SameBitmaps(dst, ref));
  }
  // with rows enough for whole blocks it is the plain block average
  TBitmap flat(10, 10, pf24bit, RGB(10, 20, 30)), out(5, 5, pf24bit, clBlack);
  flat.SetPixel(0, 0, RGB(14, 24, 34));
  // Each output pixel averages a 2 by 2 block with both rows read: red (14 + 3 * 10 + 2) / 4 = 11,
  // green (24 + 60 + 2) / 4 = 21, blue (34 + 90 + 2) / 4 = 31.
  ReduceForThumbnail(flat, UnboundedRect, out, 2);
  EXPECT_EQ(out.GetPixel(0, 0), RGB(11, 21, 31));
  EXPECT_EQ(out.GetPixel(4, 4), RGB(10, 20, 30));
}
