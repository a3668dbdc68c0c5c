/*
 * Tests bitmap rotation: quarter turns, half turns, any angle and the mapping of points, each at
 * several thread counts. ReferenceRotate defines the expected result for any angle. Each
 * destination pixel centre is turned back into the source. Nearest mode takes the source pixel
 * that holds that point. Smooth mode interpolates bilinearly over the four nearest pixel centres,
 * using the background for neighbours outside the source. The tests require the engine to match
 * this reference byte for byte, and to match the exact quarter turns for multiples of 90 degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "pixel/ImgUtils.h"
#include "pixel/Rotation.h"
#include "platform/core/Numeric.h"
#include "platform/core/Parallel.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

constexpr TColor clRed = RGB(255, 0, 0), clBlue = RGB(0, 0, 255), clLime = RGB(0, 255, 0),
                 clGray = RGB(128, 128, 128);

// The rotation as written down, one pixel at a time: each destination pixel's centre
// turned back into the source.
TBitmap ReferenceRotate(const TBitmap& src, double degrees, bool smooth, bool enlarge, TColor bg) {
  const int W = src.Width(), H = src.Height();
  // The angle is reduced mod 360 and negated, because the loop maps destination points back into
  // the source; with y pointing down, a positive angle matches the clockwise turn (see the
  // 90-degree checks).
  const double r = -std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  // The enlarged frame adds the rounded projections of both sides. For 40 by 20 at 30 degrees:
  // |round(20 * -0.5)| + |round(40 * 0.866)| = 10 + 35 = 45.
  const int W2 = enlarge ? std::abs(RoundHalfEven(H * s)) + std::abs(RoundHalfEven(W * c)) : W;
  const int H2 = enlarge ? std::abs(RoundHalfEven(W * s)) + std::abs(RoundHalfEven(H * c)) : H;
  TBitmap out(W2, H2, pf24bit, bg);
  const TPixel24 b = ColorToPixel24(bg);
  // k indexes the stored B, G, R bytes; outside the source the background byte is returned, so
  // edge samples blend with the background.
  auto v = [&](int x, int y, int k) -> int {
    if (x >= 0 && x < W && y >= 0 && y < H) return Px(src, x, y)[k];
    return k == 0 ? b.B : k == 1 ? b.G : b.R;
  };
  for (int y = 0; y < H2; ++y)
    for (int x = 0; x < W2; ++x) {
      // The offset runs from the destination pixel centre to the frame centre; W2 / 2.0 keeps the
      // half pixel of odd sizes.
      const double dx = (x + 0.5) - W2 / 2.0, dy = (y + 0.5) - H2 / 2.0;
      const double fx = dx * c - dy * s + W / 2.0, fy = dx * s + dy * c + H / 2.0;
      uint8_t* d = Px(out, x, y);
      if (!smooth) {
        const double ix = std::floor(fx), iy = std::floor(fy);
        // A point outside the source writes nothing and keeps the background the frame was built
        // with.
        if (ix >= 0 && ix < W && iy >= 0 && iy < H) std::memcpy(d, Px(src, int(ix), int(iy)), 3);
        continue;
      }
      // Taking away 0.5 moves from pixel edges to pixel centres, so ix and ix + 1 are the centres
      // on either side of the point.
      const double u = fx - 0.5, w = fy - 0.5;
      const double fu = std::floor(u), fw = std::floor(w);
      // Points up to one pixel beyond the source still go on, so the fringe mixes in the
      // background through v; farther points keep the background.
      if (!(fu >= -1 && fu <= W - 1 && fw >= -1 && fw <= H - 1)) continue;
      const int ix = int(fu), iy = int(fw);
      const double wx = u - fu, wy = w - fw;
      for (int k = 0; k < 3; ++k) {
        // Each column is interpolated vertically and rounded half-even first, then the two results
        // are mixed horizontally and rounded again. The engine must keep this same order of
        // rounding.
        const double left = RoundHalfEven((1 - wy) * v(ix, iy, k) + wy * v(ix, iy + 1, k));
        const double right = RoundHalfEven((1 - wy) * v(ix + 1, iy, k) + wy * v(ix + 1, iy + 1, k));
        d[k] = uint8_t(std::clamp(RoundHalfEven((1 - wx) * left + wx * right), 0, 255));
      }
    }
  return out;
}

TBitmap Turned90(const TBitmap& src, bool cw) {
  TBitmap out;
  RotateBitmap90To(src, out, cw);
  return out;
}

}  // namespace

TEST(Rotation, QuarterTurnsMoveEveryPixelWhereTheyShould) {
  TBitmap s(3, 2, pf24bit, clBlack);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) s.SetPixel(x, y, RGB(x, y, 7));
  const TBitmap cw = Turned90(s, true), ccw = Turned90(s, false);
  ASSERT_EQ(cw.Width(), 2);
  ASSERT_EQ(cw.Height(), 3);
  // The clockwise turn takes source column 0 read from the bottom, so destination (0, 0) is source
  // (0, H - 1).
  EXPECT_EQ(cw.GetPixel(0, 0), s.GetPixel(0, 1));  // the bottom-left comes to the top-left
  Rng rng(3);
  for (int iter = 0; iter < 16; ++iter) {
    // then two large enough to be shared among threads, and two whose turn is written
    // past the caches (more than 16 MB)
    const int W = iter < 12 ? rng.Int(1, 150) : iter < 14 ? 700 + iter : 2430 + iter;
    const int H = iter < 12 ? rng.Int(1, 150) : iter < 14 ? 500 - iter : 2413 - iter;
    const TBitmap a = RandomBitmap(W, H, uint32_t(iter));
    for (int threads : {1, 3, 8}) {
      SetEngineThreads(threads);
      const TBitmap c = Turned90(a, true), d = Turned90(a, false);
      ASSERT_EQ(c.Width(), H);
      ASSERT_EQ(c.Height(), W);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // Clockwise, source (x, y) goes to (H - 1 - y, x); counterclockwise, it goes to (y, W -
          // 1 - x).
          ASSERT_EQ(c.GetPixel(H - 1 - y, x), a.GetPixel(x, y));
          ASSERT_EQ(d.GetPixel(y, W - 1 - x), a.GetPixel(x, y));
        }
      TBitmap e = a.Clone();
      RotateBitmap90(e, true);
      ASSERT_TRUE(SameBitmaps(e, c));
      // The source and destination are the same object, and the result must be as if the turn were
      // made from a copy.
      RotateBitmap90To(e, e, false);  // onto itself: back where it was
      ASSERT_TRUE(SameBitmaps(e, a));
    }
  }
  // The thread setting goes back to 0, so later tests do not run with the last count tried here.
  SetEngineThreads(0);
}

TEST(Rotation, MultiplesOfNinetyDegreesAreTheExactTurns) {
  const TBitmap a = RandomBitmap(40, 20, 9);
  TBitmap half = a.Clone();
  RotateBitmap180(half);
  for (bool smooth : {false, true}) {
    TBitmap d;
    // Each multiple of 90 degrees, with or without smoothing, must give the plain quarter or half
    // turn exactly; 450 reduces to 90, and 270 gives the same as -90.
    RotateBitmapAngleTo(a, d, smooth, 90, true, clRed);
    EXPECT_TRUE(SameBitmaps(d, Turned90(a, true)));
    RotateBitmapAngleTo(a, d, smooth, -90, true, clRed);
    EXPECT_TRUE(SameBitmaps(d, Turned90(a, false)));
    RotateBitmapAngleTo(a, d, smooth, 450, true, clRed);
    EXPECT_TRUE(SameBitmaps(d, Turned90(a, true)));
    RotateBitmapAngleTo(a, d, smooth, 270, true, clRed);
    EXPECT_TRUE(SameBitmaps(d, Turned90(a, false)));
    RotateBitmapAngleTo(a, d, smooth, 180, true, clRed);
    EXPECT_TRUE(SameBitmaps(d, half));
    // For 180 and 360 degrees the frame has the source's size either way, so enlarge false changes
    // nothing.
    RotateBitmapAngleTo(a, d, smooth, -180, false, clRed);
    EXPECT_TRUE(SameBitmaps(d, half));
    RotateBitmapAngleTo(a, d, smooth, 360, false, clRed);
    EXPECT_TRUE(SameBitmaps(d, a));
    // In a frame of the source's size the turned picture is centred, the rest background.
    RotateBitmapAngleTo(a, d, smooth, 90, false, clRed);
    ASSERT_EQ(d.Width(), 40);
    ASSERT_EQ(d.Height(), 20);
    // Centring 20 by 40 in 40 by 20 gives offsets (40 - 20) / 2 = 10 and (20 - 40) / 2 = -10. So
    // frame (x, y) shows t(x - 10, y + 10), and columns outside 10..29 are background.
    const TBitmap t = Turned90(a, true);  // 20 x 40, placed at (10, -10)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(d.GetPixel(x, y), x >= 10 && x < 30 ? t.GetPixel(x - 10, y + 10) : clRed) << x << ", " << y;
  }
  TBitmap sq = RandomBitmap(17, 17, 2), e = sq.Clone();
  // The arguments are bitmap, smooth, enlarge, angle and background. On a square, a frame of the
  // source's size already fits the turned picture, so the result is the plain quarter turn.
  RotateBitmapAngle(sq, true, false, 90, clBlack);
  RotateBitmap90(e, true);
  EXPECT_TRUE(SameBitmaps(sq, e));
}

TEST(Rotation, AnyAngleMatchesTheReferenceAtAnyThreadCount) {
  Rng rng(21);
  for (int iter = 0; iter < 40; ++iter) {
    const int W = rng.Int(1, 70), H = rng.Int(1, 70);
    const TBitmap a = RandomBitmap(W, H, uint32_t(iter) + 100);
    // Angles are whole hundredths between -720 and 720, and every fifth iteration adds 0.5. Exact
    // multiples of 90 are skipped because they are checked against the quarter turns instead.
    const double deg = rng.Int(-72000, 72000) / 100.0 + (iter % 5 == 0 ? 0.5 : 0.0);
    const bool smooth = iter % 2 == 0, enlarge = iter % 3 != 0;
    if (std::fmod(deg, 90.0) == 0) continue;
    const TColor bg = RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255));
    const TBitmap expected = ReferenceRotate(a, deg, smooth, enlarge, bg);
    for (int threads : {1, 3, 8}) {
      SetEngineThreads(threads);
      // The destination starts at the wrong size and in 8-bit format, so the call must reshape and
      // reformat it.
      TBitmap d(3, 3, pf8bit);  // any shape and format beforehand
      RotateBitmapAngleTo(a, d, smooth, deg, enlarge, bg);
      ASSERT_TRUE(SameBitmaps(d, expected)) << "iteration " << iter << " angle " << deg << " threads " << threads;
    }
  }
  // Hair's breadths off a quarter turn: source edges almost parallel to the rows.
  for (double deg : {90.00000000001, -0.0000000001, 180.0000000003, 269.99999999999}) {
    const TBitmap a = RandomBitmap(31, 17, 4);
    for (bool smooth : {false, true})
      for (bool enlarge : {false, true}) {
        TBitmap d;
        RotateBitmapAngleTo(a, d, smooth, deg, enlarge, clLime);
        ASSERT_TRUE(SameBitmaps(d, ReferenceRotate(a, deg, smooth, enlarge, clLime))) << deg;
      }
  }
  // Large enough for the row split and for reusing a destination of the right shape.
  const TBitmap big = RandomBitmap(700, 500, 1);
  for (bool smooth : {false, true}) {
    const TBitmap expected = ReferenceRotate(big, 17, smooth, true, clBlue);
    // The destination already has the right shape but is filled with lime, so the test fails
    // unless every pixel, background included, is rewritten.
    TBitmap d = expected.Clone();
    d.FillRect(TRect{0, 0, 9999, 9999}, clLime);
    SetEngineThreads(8);
    RotateBitmapAngleTo(big, d, smooth, 17, true, clBlue);
    SetEngineThreads(0);
    EXPECT_TRUE(SameBitmaps(d, expected));
  }
}

TEST(Rotation, SizesBordersAndUntouchedCases) {
  const TBitmap a = RandomBitmap(40, 20, 5);
  TBitmap d;
  RotateBitmapAngleTo(a, d, false, 30, true, clBlack);
  // sin 30 = 0.5 and cos 30 ≈ 0.866: 20 * 0.5 = 10, 40 * 0.866 ≈ 34.64 rounds to 35, 40 * 0.5 =
  // 20, and 20 * 0.866 ≈ 17.32 rounds to 17.
  EXPECT_EQ(d.Width(), 10 + 35);   // |round(20 sin)| + |round(40 cos)|
  EXPECT_EQ(d.Height(), 20 + 17);  // |round(40 sin)| + |round(20 cos)|
  EXPECT_EQ(d.PixelFormat(), pf24bit);
  EXPECT_EQ(d.GetPixel(0, 0), clBlack);
  // Nothing at all for 0, for an angle that is not a number, or for a frame too large.
  TBitmap keep = RandomBitmap(5, 4, 1);
  const TBitmap before = keep.Clone();
  // An angle of 0, a NaN and an infinity, into another bitmap or in place, must each leave keep as
  // it was.
  RotateBitmapAngleTo(a, keep, true, 0, true, clWhite);
  RotateBitmapAngleTo(a, keep, true, std::numeric_limits<double>::quiet_NaN(), true, clWhite);
  RotateBitmapAngleTo(a, keep, true, std::numeric_limits<double>::infinity(), false, clWhite);
  RotateBitmapAngle(keep, true, true, 0, clWhite);
  EXPECT_TRUE(SameBitmaps(keep, before));
  // Smoothing mixes the picture's edge with the background.
  const TBitmap white(30, 30, pf24bit, clWhite);
  RotateBitmapAngleTo(white, d, true, 10, true, clBlack);
  int mixed = 0;
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x) {
      const TColor c = d.GetPixel(x, y);
      mixed += c != clWhite && c != clBlack;
    }
  // The smoothed border of the white square must give more than 60 pixels that are neither pure
  // white nor pure black.
  EXPECT_GT(mixed, 60);
  // A source of another format is read, not changed.
  TBitmap pal = RandomBitmap(9, 7, 3, pf8bit);
  const TBitmap palBefore = pal.Clone();
  RotateBitmapAngleTo(pal, d, true, 33, false, clBlack);
  EXPECT_TRUE(SameBitmaps(pal, palBefore));
  EXPECT_EQ(d.PixelFormat(), pf24bit);
  // In place equals into another bitmap.
  TBitmap inPlace = a.Clone();
  // The in-place form's arguments are smooth then enlarge; with both true it must equal the
  // two-bitmap form with enlarge true.
  RotateBitmapAngle(inPlace, true, true, -41.5, clGray);
  TBitmap other;
  RotateBitmapAngleTo(a, other, true, -41.5, true, clGray);
  EXPECT_TRUE(SameBitmaps(inPlace, other));
  // An empty source gives a frame of background.
  TBitmap empty;
  RotateBitmapAngleTo(empty, d, true, 45, false, clRed);
  // The expectation here is an empty destination.
  EXPECT_TRUE(d.Empty());
}

TEST(Rotation, RotatePointInFrameFollowsTheBitmap) {
  TPoint p;
  // The arguments are point, source width and height, angle, and destination width and height.
  // Points are corner coordinates, so the centre of 40 by 20 maps to the centre (10, 20) of 20 by
  // 40.
  RotatePointInFrame(TPoint{20, 10}, 40, 20, 90, 20, 40, p);  // the centre
  EXPECT_EQ(p, (TPoint{10, 20}));
  RotatePointInFrame(TPoint{0, 0}, 40, 20, 90, 20, 40, p);  // clockwise: top-left to top-right
  EXPECT_EQ(p, (TPoint{20, 0}));
  RotatePointInFrame(TPoint{0, 0}, 40, 20, -90, 20, 40, p);
  EXPECT_EQ(p, (TPoint{0, 40}));
  // A half turn of 10 by 10 maps (3, 4) to (10 - 3, 10 - 4) = (7, 6).
  RotatePointInFrame(TPoint{3, 4}, 10, 10, 180, 10, 10, p);
  EXPECT_EQ(p, (TPoint{7, 6}));
  // Turned clockwise, a pixel's lower-left corner becomes its upper-left one.
  const TBitmap a = RandomBitmap(7, 5, 1);
  const TBitmap t = Turned90(a, true);
  // Source pixel (2, 3) has its lower-left corner at (2, 4); after a clockwise turn that corner is
  // the upper-left corner of the pixel it becomes, so reading t there gives a(2, 3).
  RotatePointInFrame(TPoint{2, 3 + 1}, 7, 5, 90, 5, 7, p);
  EXPECT_EQ(t.GetPixel(p.X, p.Y), a.GetPixel(2, 3));
}
