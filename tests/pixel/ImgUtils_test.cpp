/*
 * Checks the ImgUtils helpers across indexed and direct pixel formats. Flips and 180° turns, of a
 * rect or a whole bitmap, are checked pixel by pixel against a mirror formula. Wrap scrolls are
 * checked with ModFloor. Region copies, crops and nearest-neighbour resizes must keep format,
 * palette and transparency. Other tests cover canvas resizing and borders, proportional fitting,
 * trim-rect detection, colour tolerance, mixing and HSV conversion, frame drawing, and packed
 * index-row reads and writes. Tests that vary the engine thread count reset it to 0.
 */
#include <gtest/gtest.h>

#include "pixel/ImgUtils.h"
#include "platform/core/Parallel.h"
#include "platform/core/Colors.h"
#include "platform/core/Numeric.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {
// Three indexed formats plus 24- and 32-bit direct formats.
const TPixelFormat kFormats[] = {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit};
}

TEST(ImgUtils, FlipsAndTurnMovePixelsInEveryFormat) {
  for (TPixelFormat pf : kFormats) {
    TBitmap a = RandomBitmap(13, 7, 3, pf);
    const TRect r{2, 1, 11, 6};
    TBitmap v = a.Clone(), h = a.Clone(), t = a.Clone();
    FlipBitmapRectVertical(v, r);
    FlipBitmapRectHorizontal(h, r);
    RotateBitmapRect180(t, r);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        const bool in = PtInRect(r, {x, y});
        // Inside r, x maps to r.Right - 1 - (x - r.Left). With Left 2 and Right 11, x = 2 swaps
        // with 10 and x = 6 stays put. Pixels outside r keep their places.
        const int mx = in ? r.Right - 1 - (x - r.Left) : x, my = in ? r.Bottom - 1 - (y - r.Top) : y;
        ASSERT_EQ(v.GetPixel(x, y), a.GetPixel(x, my)) << int(pf);
        ASSERT_EQ(h.GetPixel(x, y), a.GetPixel(mx, y)) << int(pf);
        ASSERT_EQ(t.GetPixel(x, y), a.GetPixel(mx, my)) << int(pf);
      }
    // Each whole-bitmap operation applied twice is the identity. Applying the rect operation once
    // more then undoes the first, so all three must equal a again.
    FlipBitmapVertical(v);
    FlipBitmapVertical(v);
    FlipBitmapHorizontal(h);
    FlipBitmapHorizontal(h);
    RotateBitmap180(t);
    RotateBitmap180(t);
    FlipBitmapRectVertical(v, r);
    FlipBitmapRectHorizontal(h, r);
    RotateBitmapRect180(t, r);
    EXPECT_TRUE(SameBitmaps(v, a));
    EXPECT_TRUE(SameBitmaps(h, a));
    EXPECT_TRUE(SameBitmaps(t, a));
  }
}

// Large enough to be shared among threads: the same pixels at any thread count.
TEST(ImgUtils, FlipsOfLargeBitmapsMatchTheSmallRule) {
  // Odd dimensions and an off-centre rect, checked with one thread and with eight.
  const TBitmap a = RandomBitmap(701, 403, 5);
  const TRect r{3, 2, 699, 400};
  for (int threads : {1, 8}) {
    SetEngineThreads(threads);
    TBitmap h = a.Clone(), t = a.Clone();
    FlipBitmapRectHorizontal(h, r);
    RotateBitmapRect180(t, r);
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x) {
        const bool in = PtInRect(r, {x, y});
        const int mx = in ? r.Right - 1 - (x - r.Left) : x, my = in ? r.Bottom - 1 - (y - r.Top) : y;
        ASSERT_EQ(h.GetPixel(x, y), a.GetPixel(mx, y));
        ASSERT_EQ(t.GetPixel(x, y), a.GetPixel(mx, my));
      }
  }
  SetEngineThreads(0);
}

TEST(ImgUtils, WrapScrollsMoveContentAroundAndTakeTheSizeModulo) {
  for (TPixelFormat pf : kFormats) {
    TBitmap a = RandomBitmap(11, 6, 9, pf);
    for (int n : {0, 1, -1, 4, -7, 11, 22, -33, 100}) {
      TBitmap h = a.Clone(), v = a.Clone();
      ScrollBitmapWrapHorizontal(h, n);
      ScrollBitmapWrapVertical(v, n);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x) {
          // The pixel at x lands at ModFloor(x + n, 11). With n = -7 and x = 2, that is
          // ModFloor(-5, 11) = 6. Shifts of n = 11 and n = 22 leave the bitmap unchanged.
          ASSERT_EQ(h.GetPixel(ModFloor(x + n, 11), y), a.GetPixel(x, y)) << n;
          ASSERT_EQ(v.GetPixel(x, ModFloor(y + n, 6)), a.GetPixel(x, y)) << n;
        }
    }
  }
  TBitmap e;
  ScrollBitmapWrapHorizontal(e, 5);
  ScrollBitmapWrapVertical(e, -5);
  EXPECT_TRUE(e.Empty());
}

TEST(ImgUtils, RegionsCropsAndResizesKeepFormatPaletteAndTransparency) {
  for (TPixelFormat pf : kFormats) {
    TBitmap a = RandomBitmap(20, 10, 4, pf);
    a.Transparent = true;
    a.TransparentColor = RGB(1, 2, 3);
    TBitmap r;
    // The rect is ordered to {3, 2, 15, 8}, giving a 12×6 copy.
    CopyBitmapRegion(a, r, TRect{15, 8, 3, 2});  // reversed, ordered first
    ASSERT_EQ(r.Width(), 12);
    ASSERT_EQ(r.Height(), 6);
    EXPECT_EQ(r.PixelFormat(), pf);
    EXPECT_EQ(r.Palette(), a.Palette());
    EXPECT_TRUE(r.Transparent);
    EXPECT_EQ(r.TransparentColor, RGB(1, 2, 3));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 12; ++x) ASSERT_EQ(r.GetPixel(x, y), a.GetPixel(3 + x, 2 + y));
    TBitmap c = a.Clone();
    // The crop rect is clipped to the bitmap, leaving {0, 0, 4, 3}.
    CropBitmap(c, TRect{-5, -5, 4, 3});
    EXPECT_EQ(c.Width(), 4);
    EXPECT_EQ(c.Height(), 3);
    EXPECT_EQ(c.GetPixel(3, 2), a.GetPixel(3, 2));
    TBitmap s = a.Clone();
    ResizeBitmap(40, 5, s);
    ASSERT_EQ(s.Width(), 40);
    EXPECT_EQ(s.PixelFormat(), pf);
    EXPECT_EQ(s.GetPixel(0, 0), a.GetPixel(0, 1));  // row 0 of 5 samples source row 1 of 10
    // Centre sampling: x 39.5 × 20/40 = 19.75 gives column 19, and y 4.5 × 10/5 = 9 gives row 9.
    EXPECT_EQ(s.GetPixel(39, 4), a.GetPixel(19, 9));
    EXPECT_EQ(s.GetPixel(2, 2), a.GetPixel(1, 5));  // nearest, sampled at pixel centres
  }
  TBitmap empty;
  ResizeBitmap(10, 10, empty);
  CropBitmap(empty, TRect{0, 0, 5, 5});
  EXPECT_TRUE(empty.Empty());
}

TEST(ImgUtils, CanvasResizePlacesTheImageAndRefusesEmptySizes) {
  TBitmap a = RandomBitmap(4, 3, 1);
  TBitmap b;
  TRect placed;
  // Centred placement: (10 - 4) / 2 = 3 across and (9 - 3) / 2 = 3 down, giving {3, 3, 7, 6}.
  ResizeCanvasInto(a, b, 10, 9, RGB(9, 8, 7), alCenter, placed);
  EXPECT_EQ(placed, (TRect{3, 3, 7, 6}));
  EXPECT_EQ(b.GetPixel(0, 0), RGB(9, 8, 7));
  EXPECT_EQ(b.GetPixel(3, 3), a.GetPixel(0, 0));
  EXPECT_EQ(b.GetPixel(6, 5), a.GetPixel(3, 2));
  EXPECT_EQ(b.GetPixel(7, 5), RGB(9, 8, 7));
  ResizeCanvasInto(a, b, 2, 2, clBlack, alBottomRight, placed);  // a smaller canvas crops
  // Bottom-right on a 2×2 canvas puts the image's top-left at (-2, -1), so canvas (0, 0) shows
  // a(2, 1).
  EXPECT_EQ(placed, (TRect{-2, -1, 2, 2}));
  EXPECT_EQ(b.GetPixel(0, 0), a.GetPixel(2, 1));
  TBitmap keep = a.Clone();
  ResizeCanvas(keep, 0, 5, clBlack, alCenter, placed);  // refused: the image stays
  EXPECT_EQ(placed, (TRect{0, 0, 0, 0}));
  EXPECT_TRUE(SameBitmaps(keep, a));
  TBitmap bordered = a.Clone();
  AddImageBorder(bordered, 2, clWhite, true);
  EXPECT_EQ(bordered.Width(), 8);
  EXPECT_EQ(bordered.GetPixel(2, 2), a.GetPixel(0, 0));
  TBitmap framed(6, 6, pf24bit, clBlack);
  AddImageBorder(framed, 1, clWhite, false);
  EXPECT_EQ(framed.GetPixel(0, 3), clWhite);
  EXPECT_EQ(framed.GetPixel(5, 5), clWhite);
  EXPECT_EQ(framed.GetPixel(1, 1), clBlack);
}

TEST(ImgUtils, FitSizeProportional) {
  int w = 400, h = 100;
  // Scale 0.5 gives 200×50. The 50×50 case below scales up to 100×100, limited by the height. A
  // zero width leaves both sides unchanged.
  FitSizeProportional(w, h, 200, 200);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 50);
  w = 50, h = 50;
  FitSizeProportional(w, h, 200, 100);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  w = 0, h = 50;
  FitSizeProportional(w, h, 200, 100);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 50);
  // a side that rounds to nothing keeps a pixel
  w = 5000, h = 1;
  // 5000×1 fitted into a 10-wide box scales height to 0.002, which is kept at 1.
  FitSizeProportional(w, h, 10, 10);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 1);
}

TEST(ImgUtils, TrimRectOfBordersUniformAndEmptyBitmaps) {
  TBitmap b(20, 12, pf24bit, clWhite);
  b.FillRect(TRect{3, 3, 17, 9}, RGB(200, 10, 10));
  b.SetPixel(5, 5, clWhite);  // inner white pixels do not matter
  TRect r;
  FindTrimRect(b, 0, clNone, r);
  EXPECT_EQ(r, (TRect{3, 3, 17, 9}));
  FindTrimRect(b, 0, clWhite, r);
  EXPECT_EQ(r, (TRect{3, 3, 17, 9}));
  b.SetPixel(0, 0, RGB(250, 250, 250));  // within tolerance 5 of white
  FindTrimRect(b, 5, clWhite, r);
  EXPECT_EQ(r, (TRect{3, 3, 17, 9}));
  FindTrimRect(b, 0, clWhite, r);
  // With tolerance 0, the near-white corner counts as content, so the rect grows to the origin.
  EXPECT_EQ(r, (TRect{0, 0, 17, 9}));
  TBitmap u(7, 5, pf24bit, RGB(1, 2, 3));
  FindTrimRect(u, 0, clNone, r);
  // A uniform bitmap gives the empty rect {width, height, width, height}; an empty bitmap gives
  // all zeros.
  EXPECT_EQ(r, (TRect{7, 5, 7, 5}));
  TBitmap e;
  FindTrimRect(e, 0, clNone, r);
  EXPECT_EQ(r, (TRect{0, 0, 0, 0}));
}

TEST(ImgUtils, ColourToleranceMixAndHsv) {
  EXPECT_TRUE(ColorsWithinTolerance(clBtnFace, RGB(240, 240, 240), 0));  // system colours resolve
  EXPECT_FALSE(ColorsWithinTolerance(RGB(0, 0, 0), RGB(0, 0, 2), 1));
  // Percentages 0 and 101 return the first colour as passed, unresolved. At 50%, 200 becomes 100,
  // and 0 mixed with 255 truncates to 127.
  EXPECT_EQ(MixColors(clBtnFace, clBlack, 0), clBtnFace);  // out of range: as passed
  EXPECT_EQ(MixColors(RGB(200, 100, 0), clBlack, 101), RGB(200, 100, 0));
  EXPECT_EQ(MixColors(RGB(200, 100, 0), clBlack, 50), RGB(100, 50, 0));
  EXPECT_EQ(MixColors(RGB(0, 0, 0), RGB(255, 255, 255), 50), RGB(127, 127, 127));
  EXPECT_EQ(HSVToColor(0, 255, 255), RGB(255, 0, 0));
  EXPECT_EQ(HSVToColor(120, 255, 255), RGB(0, 255, 0));
  EXPECT_EQ(HSVToColor(240, 255, 255), RGB(0, 0, 255));
  // A hue of 360 gives black rather than wrapping to red.
  EXPECT_EQ(HSVToColor(360, 255, 255), RGB(0, 0, 0));
  EXPECT_EQ(HSVToColor(77, 0, 90), RGB(90, 90, 90));
  int h, s, v;
  RGBToHSV(0, 0, 255, h, s, v);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(s, 255);
  EXPECT_EQ(v, 255);
  // The hue is about 60 × (0 - 128) / 255 ≈ -30, which wraps to 330.
  RGBToHSV(255, 0, 128, h, s, v);  // red is the maximum, blue above green: negative hue wraps
  EXPECT_EQ(h, 330);
  RGBToHSV(0, 0, 0, h, s, v);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(h, 0);
  // the integer round trip comes back within a few levels for saturated colours
  for (int hue = 0; hue < 360; hue += 7) {
    int r, g, b;
    HSVToRGB(hue, 255, 255, r, g, b);
    RGBToHSV(r, g, b, h, s, v);
    EXPECT_NEAR(h, hue, 2);
  }
}

TEST(ImgUtils, FramesOnABitmapCanvas) {
  TBitmap f(8, 8, pf24bit, clBlack);
  TBitmapCanvas fc(f);
  // A width-2 frame inside {1, 1, 7, 7} covers the rings at 1–2 and 5–6. (3, 3) is inside the
  // frame, and (7, 7) lies outside the rect.
  FillRectFrame(fc, TRect{1, 1, 7, 7}, clWhite, 2);
  EXPECT_EQ(f.GetPixel(1, 1), clWhite);
  EXPECT_EQ(f.GetPixel(2, 4), clWhite);
  EXPECT_EQ(f.GetPixel(3, 3), clBlack);
  EXPECT_EQ(f.GetPixel(6, 6), clWhite);
  EXPECT_EQ(f.GetPixel(7, 7), clBlack);
}

TEST(ImgUtils, IndexRowsReadAndWriteWhatThePixelAccessorsDo) {
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit})
    for (int w : {1, 7, 9, 16, 33}) {
      TBitmap src(w, 2, pf, clBlack), dst(w, 2, pf, clWhite);
      // Values x × 5 + 3 vary per pixel. Widths 1, 7, 9, 16 and 33 cross byte boundaries for the
      // packed 1- and 4-bit formats.
      for (int x = 0; x < w; ++x) src.SetPixelIndex(x, 1, unsigned(x * 5 + 3));
      std::vector<uint8_t> row(static_cast<size_t>(w));
      ReadIndexRow(src, 1, row.data());
      for (int x = 0; x < w; ++x) EXPECT_EQ(row[size_t(x)], src.GetPixelIndex(x, 1)) << pf << " " << w << " " << x;
      for (uint8_t& i : row) i = uint8_t(i + 16);  // bits beyond the format are cut
      WriteIndexRow(dst, 1, row.data());
      // Adding 16 only sets bit 4, which 1- and 4-bit formats drop, so only pf8bit shows the
      // change.
      for (int x = 0; x < w; ++x) EXPECT_EQ(dst.GetPixelIndex(x, 1), src.GetPixelIndex(x, 1) + (pf == pf8bit ? 16u : 0u));
      EXPECT_EQ(dst.GetPixel(0, 0), clWhite);  // other rows untouched
    }
}
