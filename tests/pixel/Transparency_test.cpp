// The transparency kernels against their plain meaning.
#include <gtest/gtest.h>

#include "pixel/Blur.h"
#include "pixel/Mask.h"
#include "pixel/Transparency.h"
#include "platform/core/Parallel.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

// "Aucun" gives the plain mask: white exactly where each channel is within the
// tolerance; every treatment keeps the mask grey and opaque.
TEST(Transparency, MaskOfOneColour) {
  const TBitmap source = RandomBitmap(50, 40, 4);
  const TColor c = source.GetPixel(10, 10);
  for (int effect = meNone; effect < kMaskEdgeCount; ++effect) {
    SCOPED_TRACE(effect);
    TBitmap mask;
    MakeTransparencyMask(mask, source, {c, 40, effect});
    ASSERT_EQ(mask.Width(), 50);
    EXPECT_FALSE(mask.Transparent);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) {
        const uint8_t* m = Px(mask, x, y);
        ASSERT_TRUE(m[0] == m[1] && m[1] == m[2]);
        if (effect != meNone) continue;
        const uint8_t* s = Px(source, x, y);
        const bool near = std::abs(s[2] - GetRValue(c)) <= 40 && std::abs(s[1] - GetGValue(c)) <= 40 &&
                          std::abs(s[0] - GetBValue(c)) <= 40;
        ASSERT_EQ(m[0], near ? 255 : 0) << x << "," << y;
      }
  }
}

// Contour progressif is the colour's mask, eight shrink passes and a blur of radius 4,
// whatever the mask was before (another size, another format), at any thread count;
// a photo-like source, regions of the colour in noise, over a few bands and strips,
// and one large enough (8 MB of mask) for the last pass to write past the caches.
TEST(Transparency, ProgressiveEdgeIsItsStepsOnTheMask) {
  const TColor c = RGB(40, 150, 90);
  auto photo = [c](int w, int h) {
    TBitmap source = RandomBitmap(w, h, 12);
    Rng rng(5);
    for (int i = 0; i < 25; ++i) {
      const int x = rng.Int(-10, w - 3), y = rng.Int(-10, h - 10);
      source.FillRect(TRect{x, y, x + rng.Int(3, w / 2), y + rng.Int(3, h / 2)}, c);
    }
    for (int k = 0; k < w * h / 20; ++k) {  // speckles, some within the tolerance
      uint8_t* p = Px(source, rng.Int(0, w - 1), rng.Int(0, h - 1));
      p[rng.Int(0, 2)] = uint8_t(p[0] + rng.Int(-40, 40));
    }
    return source;
  };
  const TBitmap small = photo(203, 300), large = photo(1800, 1600);
  for (const TBitmap* source : {&small, &large})
    for (int tolerance : {30, 0, -1}) {
      if (source == &large && tolerance != 30) continue;
      TBitmap expected(9, 4, pf8bit);
      MaskByColorTolerance(*source, expected, c, tolerance, true, UnboundedRect);
      ApplyMinMaxPasses(expected, -8, UnboundedRect);
      GaussianBlurRect(expected, 4, UnboundedRect);
      for (int threads : {1, 3, 8}) {
        SetEngineThreads(threads);
        TBitmap mask(9, 4, pf8bit);
        MakeTransparencyMask(mask, *source, {c, tolerance, meProgressive});
        EXPECT_TRUE(SameBitmaps(mask, expected))
            << source->Width() << " wide, tolerance " << tolerance << " threads " << threads;
      }
    }
  SetEngineThreads(0);
}

// Tolerance 0 hides exactly the pixels of the colour, by the grey of the opacity.
TEST(Transparency, LayerColourHiddenThroughItsMask) {
  TBitmap image = RandomBitmap(30, 20, 8);
  const TColor c = RGB(10, 20, 30);
  image.SetPixel(3, 4, c);
  image.SetPixel(5, 4, RGB(11, 20, 30));
  for (auto [opacity, grey] : {std::pair{0, 255}, {40, 153}, {100, 0}}) {
    TBitmap mask(30, 20, pf24bit, clBlack);
    HideColorInMask(image, mask, {c, 0, opacity}, UnboundedRect);
    EXPECT_EQ(mask.GetPixel(3, 4), RGB(grey, grey, grey)) << opacity;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        if (image.GetPixel(x, y) != c) ASSERT_EQ(mask.GetPixel(x, y), clBlack) << x << "," << y;
  }
}

// The colours near the chosen one take the target, which becomes the key.
TEST(Transparency, TransparentColourPullsNearColours) {
  TBitmap image = RandomBitmap(16, 16, 2);
  image.SetPixel(1, 1, RGB(100, 100, 100));
  image.SetPixel(2, 1, RGB(104, 98, 100));
  SetTransparentColor(image, RGB(100, 100, 100), RGB(1, 2, 3), 5, UnboundedRect);
  EXPECT_TRUE(image.Transparent);
  EXPECT_EQ(image.TransparentColor, RGB(1, 2, 3));
  EXPECT_EQ(image.GetPixel(1, 1), RGB(1, 2, 3));
  EXPECT_EQ(image.GetPixel(2, 1), RGB(1, 2, 3));
}
