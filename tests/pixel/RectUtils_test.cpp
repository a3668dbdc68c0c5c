/*
 * Tests the TRect helpers on {Left, Top, Right, Bottom} values: measuring, putting corners in
 * order, cutting to a square, aligning in a box, enforcing a minimum size, keeping a rect inside
 * bounds and clipping to a bitmap. Each expected rect is worked out by hand from the inputs.
 */
#include <gtest/gtest.h>

#include "pixel/ImgUtils.h"
#include "pixel/RectUtils.h"

#include <cmath>

using namespace qm;

TEST(RectUtils, MeasureOrderAndSquare) {
  // Left 10 and Right 3 still give a width of 7, so the measure does not depend on corner order.
  EXPECT_EQ(RectWidth(TRect{10, 0, 3, 0}), 7);
  EXPECT_EQ(RectHeight(TRect{0, -4, 0, 4}), 8);
  TRect o;
  OrderRect(TRect{10, 8, 2, 3}, o);
  EXPECT_EQ(o, (TRect{2, 3, 10, 8}));
  MakeOrderedRect(5, -1, -2, 7, o);
  EXPECT_EQ(o, (TRect{-2, -1, 5, 7}));
  // The square takes the shorter side. On this tall rect the last argument true keeps the top
  // (0..10) and false keeps the bottom (10..20). On the wide rect the second argument false keeps
  // the right part (10..30).
  MakeRectSquare(TRect{0, 0, 10, 20}, true, true, o);
  EXPECT_EQ(o, (TRect{0, 0, 10, 10}));
  MakeRectSquare(TRect{0, 0, 10, 20}, true, false, o);
  EXPECT_EQ(o, (TRect{0, 10, 10, 20}));
  MakeRectSquare(TRect{0, 0, 30, 20}, false, true, o);
  EXPECT_EQ(o, (TRect{10, 0, 30, 20}));
}

TEST(RectUtils, AlignPlacesByCodeAndKeepsUnsetCoordinates) {
  TRect r{100, 100, 105, 105};
  AlignRectInRect(r, TRect{0, 0, 10, 10}, alCenter);
  // A 5-wide rect in a 10-wide box gets a leftover of 5, and half of it truncates to 2, so the
  // rect runs from 2 to 7.
  EXPECT_EQ(r, (TRect{2, 2, 7, 7}));
  r = TRect{100, 100, 105, 105};
  AlignRectInRect(r, TRect{0, 0, 10, 10}, alCenterHorz);
  EXPECT_EQ(r, (TRect{2, 100, 7, 105}));
  r = TRect{100, 100, 105, 105};
  AlignRectInRect(r, TRect{0, 0, 10, 10}, alCenterVert);
  EXPECT_EQ(r, (TRect{100, 2, 105, 7}));
  r = TRect{0, 0, 5, 5};
  AlignRectInRect(r, TRect{0, 0, 10, 20}, alBottomRight);
  EXPECT_EQ(r, (TRect{5, 15, 10, 20}));
  r = TRect{0, 0, 15, 5};  // wider than the box: half the overhang to the left
  AlignRectInRect(r, TRect{0, 0, 10, 10}, alTopCenter);
  // The overhang is 10 - 15 = -5, and half of it truncated gives Left -2 and Right 13.
  EXPECT_EQ(r, (TRect{-2, 0, 13, 5}));
  r = TRect{3, 4, 8, 9};
  // 12 is not one of the named alignments, and the rect comes back unchanged.
  AlignRectInRect(r, TRect{0, 0, 10, 10}, TAlignment(12));
  EXPECT_EQ(r, (TRect{3, 4, 8, 9}));
}

TEST(RectUtils, MinimumSizeAndKeepInside) {
  TRect r{10, 10, 12, 30};
  // Only the 2-wide side grows to 5. With true, true the growth goes right (Right 12 to 15); with
  // false, false it goes left and up (Left and Top 10 to 7).
  EnsureMinRectSize(r, 5, 5, true, true);
  EXPECT_EQ(r, (TRect{10, 10, 15, 30}));
  r = TRect{10, 10, 12, 12};
  EnsureMinRectSize(r, 5, 5, false, false);
  EXPECT_EQ(r, (TRect{7, 7, 12, 12}));
  r = TRect{95, -5, 105, 5};
  KeepRectInside(r, TRect{0, 0, 100, 100}, false);
  // The rect is moved, not resized: 5 left and 5 down, so it stays 10 by 10.
  EXPECT_EQ(r, (TRect{90, 0, 100, 10}));
  r = TRect{-10, 0, 130, 10};  // larger than the bounds: the left edge wins, then clipping
  KeepRectInside(r, TRect{0, 0, 100, 100}, true);
  // Moving Left from -10 to 0 puts Right at 140, and the true argument then clips it to 100.
  EXPECT_EQ(r, (TRect{0, 0, 100, 10}));
}

TEST(RectUtils, ClipToBitmapOrdersAndIntersects) {
  TBitmap b(64, 64);
  TRect r{100, 50, 10, 5};
  ClipRectToBitmap(r, b);
  // The reversed corners are first ordered to {10, 5, 100, 50} and then cut to the 64 by 64
  // bitmap.
  EXPECT_EQ(r, (TRect{10, 5, 64, 50}));
  r = TRect{-10, -10, -1, -1};
  ClipRectToBitmap(r, b);
  // A rect wholly outside the bitmap ends up as the empty {0, 0, 0, 0}.
  EXPECT_EQ(r, (TRect{0, 0, 0, 0}));
  r = UnboundedRect;
  ClipRectToBitmap(r, b);
  EXPECT_EQ(r, (TRect{0, 0, 64, 64}));
}
