/*
 * Checks the blend, copy, stretch, pattern and mask-fill routines of pixel/Blend.h against plain
 * per-pixel references written here. RandomCase builds random bitmaps, rects, offsets, opacities,
 * keys and tolerances. The same case feeds the routine under test and a reference driver
 * (RefPlace, RefStretch or RefPattern), which visits destination pixels and applies a PixelOp
 * lambda holding the rule; the two results must match byte for byte. Tests that set the engine's
 * thread count end with SetEngineThreads(0). Other tests pin hand-traced values, guards that must
 * write nothing, and calls where source, destination or mask are one bitmap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "pixel/Blend.h"
#include "platform/core/Numeric.h"
#include "platform/core/Parallel.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

// --- The plain reference: every rule written out per pixel ------------------------

int Tr(int num, int den) { return num / den; }  // C++ division truncates toward zero

// Moves each of the three bytes p percent of the way toward the source, truncating toward zero: d
// = 255, s = 0, p = 50 gives (-255 * 50) / 100 = -127, so 128. With p in 0..100 the result stays
// within 0..255.
void RefBlend(uint8_t* d, const uint8_t* s, int p) {
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + Tr((s[c] - d[c]) * p, 100));
}

// Turns a mask byte into a percent: 0 keeps the full p and 255 gives 0. For m = 128 and p = 100
// this is 127 * 100 / 255 = 49. All operands are non-negative, so the division simply floors.
int RefMaskQ(int m, int p) { return (255 - m) * p / 255; }

// A source pixel matches the key when every channel lies within tol of it, so tol 0 accepts exact
// matches only; callers pass a tolerance already raised to at least 0.
bool RefKey(const uint8_t* s, const uint8_t* k, int tol) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(s[c] - k[c]) > tol) return false;
  return true;
}

// Swaps the edges so that an inverted rect names the same area as its upright form.
TRect Ordered(TRect r) {
  return TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom)};
}

// The result may be empty, for example when the rect lies wholly outside the bitmap.
TRect Clip(TRect r, const TBitmap& b) { return IntersectRect(Ordered(r), TRect{0, 0, b.Width(), b.Height()}); }

using PixelOp = std::function<void(uint8_t* d, const uint8_t* s, int sx, int sy)>;

// Block placement: destination (x, y) takes source (x - X, y - Y).
void RefPlace(const TBitmap& src, TRect srcRect, TBitmap& dst, int X, int Y, TRect dstRect, const PixelOp& op) {
  // Only the clipped source rect's size limits the placed block; the pixel read is always (x - X,
  // y - Y), measured from the source's origin.
  TRect sr = Clip(srcRect, src);
  if (sr.IsEmpty()) return;
  TRect dr = Clip(dstRect, dst);
  TBitmap s = src.Clone();  // the source as it was before the call
  // Every destination pixel is visited; those outside the clipped destination rect or the placed
  // block are skipped, so the reference needs no rect arithmetic of its own.
  for (int y = 0; y < dst.Height(); ++y)
    for (int x = 0; x < dst.Width(); ++x) {
      if (!PtInRect(dr, {x, y}) || !PtInRect(Bounds(X, Y, sr.Width(), sr.Height()), {x, y})) continue;
      // The source coordinates go to the op so that mask rules can read the mask at the same place
      // as the source.
      op(Px(dst, x, y), Px(s, x - X, y - Y), x - X, y - Y);
    }
}

// Stretch: destination (x, y) of destRect ∩ clip takes source (sx, sy) sampled
// through the scale, the 1:1 case included (it keeps the source rect's offset).
void RefStretch(const TBitmap& src, TRect srcRect, TBitmap& dst, TRect dstRect, TRect clip, const PixelOp& op) {
  // Nothing is written for an empty destination rect. The clip argument is used as given, so
  // callers pass it already ordered.
  if (dstRect.IsEmpty()) return;
  TRect sr = Clip(srcRect, src);
  // This return also keeps the scale below from dividing by a zero width or height.
  if (sr.IsEmpty()) return;
  // A destination rect 10 wide over a clipped source 5 wide gives scaleX = 2, so destination
  // column offset 3 samples sr.Left + 1.5, truncated to sr.Left + 1.
  const double scaleX = double(dstRect.Width()) / sr.Width(), scaleY = double(dstRect.Height()) / sr.Height();
  // Only pixels inside the clip, the destination rect and the destination bitmap are written.
  TRect area = IntersectRect(IntersectRect(clip, dstRect), TRect{0, 0, dst.Width(), dst.Height()});
  TBitmap s = src.Clone();
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) {
      // int() truncates, and x never lies left of dstRect.Left here, so the sample is never
      // negative; min keeps it inside the source's last column.
      int sx = std::min(int((x - dstRect.Left) / scaleX + sr.Left), src.Width() - 1);
      int sy = std::min(int((y - dstRect.Top) / scaleY + sr.Top), src.Height() - 1);
      op(Px(dst, x, y), Px(s, sx, sy), sx, sy);
    }
}

// The pattern's origin sits at (ox, oy): destination x reads pattern column ModFloor(x - ox,
// width). With ox = -1 and width 3, x = 0 reads column 1. The pattern must not be empty.
void RefPattern(const TBitmap& pat, TBitmap& dst, int ox, int oy, TRect rect, const PixelOp& op) {
  TRect r = Clip(rect, dst);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      int px = ModFloor(x - ox, pat.Width()), py = ModFloor(y - oy, pat.Height());
      op(Px(dst, x, y), Px(pat, px, py), px, py);
    }
}

int RandomOpacity(Rng& rng) {
  // Picks one of ten values that straddle the edges: below 1 the references write nothing, and
  // above 100 P caps the value at 100.
  const int v[] = {-5, 0, 1, 13, 37, 50, 99, 100, 101, 150};
  return v[rng.Int(0, 9)];
}

// A colour taken from the bitmap (so keys really match), or no colour.
TColor RandomKey(Rng& rng, const TBitmap& b) {
  // Sometimes returns clNone so that the path with no key is covered too.
  if (rng.Chance(20)) return clNone;
  return b.GetPixel(rng.Int(0, b.Width() - 1), rng.Int(0, b.Height() - 1));
}

// One random test case; mask may be smaller than src, and srcRect may be UnboundedRect.
struct Case {
  TBitmap src, dst, mask;
  TRect srcRect, dstRect, clip;
  int X, Y, opacity, tolerance;
  TColor key;
};

Case RandomCase(Rng& rng, int i) {
  Case c;
  // Every size is at least 1, so no case starts with an empty bitmap.
  const int sw = rng.Int(1, 40), sh = rng.Int(1, 30), dw = rng.Int(1, 50), dh = rng.Int(1, 40);
  // Seeds i * 3 + 1, + 2 and + 3 give each case's source, destination and mask their own contents.
  c.src = RandomBitmap(sw, sh, uint32_t(i * 3 + 1));
  // few colours in the source so that keys match runs of pixels
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int k = 0; k < 3; ++k) Px(c.src, x, y)[k] &= 0xE0;
  // The destination's random pixels also show whether untouched pixels keep their values.
  c.dst = RandomBitmap(dw, dh, uint32_t(i * 3 + 2));
  // The mask is usually as large as the source or up to three larger, and sometimes one smaller,
  // which must make the masked routines write nothing.
  const int mw = sw + (rng.Chance(15) ? -1 : rng.Int(0, 3)), mh = sh + (rng.Chance(15) ? -1 : rng.Int(0, 3));
  // now and then a plain mask, made so (known plain), in a colour whose first byte shows,
  // hides or grades
  const uint8_t plain[] = {0, 255, 77};
  // Cases with i % 10 == 3 take a solid mask whose plain byte cycles with i / 10: i = 3 takes 0, i
  // = 13 takes 255, i = 23 takes 77, and the cycle repeats every 30 cases.
  c.mask = i % 10 == 3 ? TBitmap(std::max(mw, 1), std::max(mh, 1), pf24bit, RGB(200, 100, plain[i / 10 % 3]))
                       : RandomMask(std::max(mw, 1), std::max(mh, 1), uint32_t(i * 3 + 3));
  // UnboundedRect covers the path where the whole source is used.
  c.srcRect = rng.Chance(30) ? UnboundedRect : RandomRect(rng, sw, sh);
  c.dstRect = RandomRect(rng, dw, dh);
  c.clip = RandomRect(rng, dw, dh);
  // X runs from -sw to dw, so blocks may hang off either edge or miss the destination entirely.
  c.X = rng.Int(-sw, dw);
  c.Y = rng.Int(-sh, dh);
  c.opacity = RandomOpacity(rng);
  // Tolerance may be negative; the references treat that as 0.
  c.tolerance = rng.Int(-3, 40);
  c.key = RandomKey(rng, c.src);
  return c;
}

// Only the upper cap is needed, because each reference is skipped when the opacity is below 1.
int P(int opacity) { return std::min(opacity, 100); }
}  // namespace

TEST(BlendRows, EveryDifferenceAndPercentAgreesWithPlainDivision) {
  // all pairs of bytes at every percent: the fast division must equal trunc(t / 100)
  std::vector<uint8_t> d(256 * 256), s(256 * 256), w(256 * 256);
  // For each percent the buffers hold all 65536 pairs of destination and source bytes; the
  // weighted form gets that percent in every weight byte.
  for (int p = 0; p <= 100; ++p) {
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        d[size_t(a * 256 + b)] = uint8_t(a);
        s[size_t(a * 256 + b)] = uint8_t(b);
        w[size_t(a * 256 + b)] = uint8_t(p);
      }
    std::vector<uint8_t> d2 = d;
    BlendRow(d.data(), s.data(), int(d.size()), p);
    BlendRowWeighted(d2.data(), s.data(), w.data(), int(d2.size()));
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        // For a = 10, b = 0, p = 33: -330 / 100 truncates to -3, so 7 is expected from both forms.
        const int want = a + Tr((b - a) * p, 100);
        ASSERT_EQ(d[size_t(a * 256 + b)], want) << a << " -> " << b << " at " << p;
        ASSERT_EQ(d2[size_t(a * 256 + b)], want);
      }
  }
}

TEST(BlendPixels, TruncateTowardZeroAndHonourMaskAndKey) {
  uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  uint8_t d[3] = {0, 0, 0};
  BlendPixel(d, white, 50);
  // 255 * 50 / 100 = 127.5, truncated to 127.
  EXPECT_EQ(d[0], 127);
  uint8_t e[3] = {255, 255, 255};
  BlendPixel(e, black, 50);
  EXPECT_EQ(e[0], 128);  // 255 + trunc(-127.5)

  uint8_t m255 = 255, m0 = 0, m128 = 128;
  uint8_t f[3] = {10, 20, 30};
  BlendPixelMasked(f, white, &m255, 100);
  // Mask byte 255 hides the source, so the byte stays 30.
  EXPECT_EQ(f[2], 30);
  BlendPixelMasked(f, white, &m0, 100);
  // Mask byte 0 lets the full 100 % through, so the byte becomes white.
  EXPECT_EQ(f[0], 255);
  uint8_t g[3] = {0, 0, 0};
  BlendPixelMasked(g, white, &m128, 100);  // q = 49
  // 0 + 255 * 49 / 100 = 124.95, truncated to 124.
  EXPECT_EQ(g[0], 124);
}

TEST(BlockCopies, MatchTheReferenceOnRandomPlacements) {
  Rng rng(2024);
  for (int i = 0; i < 400; ++i) {
    Case c = RandomCase(rng, i);
    // Odd cases run on 8 threads and even ones on 1; with op = i % 5, every op meets both thread
    // counts.
    SetEngineThreads(i % 2 ? 8 : 1);
    const int op = i % 5;
    // got and want start from the same pixels, so pixels a reference skips must also be left alone
    // by the routine.
    TBitmap got = c.dst.Clone(), want = c.dst.Clone();
    uint8_t key[3];
    ColorToPixel24(c.key, key);
    const int tol = std::max(c.tolerance, 0);
    // A mask narrower or shorter than the source must make the masked routines write nothing, so
    // the reference is skipped then.
    const bool maskOk = c.mask.Width() >= c.src.Width() && c.mask.Height() >= c.src.Height();
    switch (op) {
      case 0:
        CopyBitmapRect(c.src, c.srcRect, got, c.X, c.Y, c.dstRect);
        RefPlace(c.src, c.srcRect, want, c.X, c.Y, c.dstRect,
                 [](uint8_t* d, const uint8_t* s, int, int) { std::copy(s, s + 3, d); });
        break;
      case 1:
        CopyBitmapRectOpacity(c.src, c.srcRect, got, c.X, c.Y, c.dstRect, c.opacity);
        // Below 1 % the reference leaves want untouched, so the routine must write nothing either.
        if (c.opacity >= 1)
          RefPlace(c.src, c.srcRect, want, c.X, c.Y, c.dstRect,
                   [&](uint8_t* d, const uint8_t* s, int, int) { RefBlend(d, s, P(c.opacity)); });
        break;
      case 2:
        CopyBitmapRectTransparent(c.src, c.srcRect, got, c.X, c.Y, c.dstRect, c.opacity, c.key, c.tolerance);
        if (c.opacity >= 1)
          RefPlace(c.src, c.srcRect, want, c.X, c.Y, c.dstRect, [&](uint8_t* d, const uint8_t* s, int, int) {
            // With no key every pixel blends; otherwise source pixels within the tolerance of the
            // key are skipped.
            if (c.key == clNone || !RefKey(s, key, tol)) RefBlend(d, s, P(c.opacity));
          });
        break;
      case 3:
        CopyBitmapRectMasked(c.src, c.srcRect, got, c.X, c.Y, c.dstRect, c.opacity, c.mask);
        if (c.opacity >= 1 && maskOk)
          RefPlace(c.src, c.srcRect, want, c.X, c.Y, c.dstRect, [&](uint8_t* d, const uint8_t* s, int sx, int sy) {
            // The mask is read at the same source coordinates as the source pixel.
            RefBlend(d, s, RefMaskQ(Px(c.mask, sx, sy)[0], P(c.opacity)));
          });
        break;
      case 4:
        CopyBitmapRectWhereMasked(c.src, c.srcRect, got, c.X, c.Y, c.dstRect, c.opacity, c.mask);
        if (c.opacity >= 1 && maskOk)
          RefPlace(c.src, c.srcRect, want, c.X, c.Y, c.dstRect, [&](uint8_t* d, const uint8_t* s, int sx, int sy) {
            // This form does not grade: any mask byte below 255 blends at the full opacity, and
            // 255 skips the pixel.
            if (Px(c.mask, sx, sy)[0] < 255) RefBlend(d, s, P(c.opacity));
          });
        break;
    }
    // Any difference fails at once and names the case and the op.
    ASSERT_TRUE(SameBitmaps(got, want)) << "case " << i << " op " << op;
    // the canary: nothing outside the destination rect moves
    ASSERT_TRUE(SameOutside(got, c.dst, Ordered(c.dstRect))) << "case " << i;
  }
  // Restores the default thread count for later tests.
  SetEngineThreads(0);
}

TEST(StretchCopies, MatchTheReferenceAtEveryScaleIncludingOneToOne) {
  Rng rng(99);
  for (int i = 0; i < 400; ++i) {
    Case c = RandomCase(rng, i);
    SetEngineThreads(i % 2 ? 8 : 1);
    // destination rects of every scale, a third of them the clipped source's own size
    TRect sr = Clip(c.srcRect, c.src);
    int w = rng.Int(1, 60), h = rng.Int(1, 50);
    // Every third case stretches to the clipped source's own size, which takes the 1:1 road.
    if (i % 3 == 0 && !sr.IsEmpty()) {
      w = sr.Width();
      h = sr.Height();
    }
    // Origins from -10 let the destination rect cross its bitmap's top and left edges.
    TRect dr = Bounds(rng.Int(-10, c.dst.Width()), rng.Int(-10, c.dst.Height()), w, h);
    // Ordered here because RefStretch uses the clip as given.
    TRect clip = Ordered(c.clip);
    // With threads chosen by i % 2, ops 0 and 2 always run on 1 thread and ops 1 and 3 on 8.
    const int op = i % 4;
    TBitmap got = c.dst.Clone(), want = c.dst.Clone();
    uint8_t key[3];
    ColorToPixel24(c.key, key);
    const int tol = std::max(c.tolerance, 0);
    const bool maskOk = c.mask.Width() >= c.src.Width() && c.mask.Height() >= c.src.Height();
    switch (op) {
      case 0:
        StretchBitmapRect(c.src, c.srcRect, got, dr, clip);
        RefStretch(c.src, c.srcRect, want, dr, clip,
                   [](uint8_t* d, const uint8_t* s, int, int) { std::copy(s, s + 3, d); });
        break;
      case 1:
        StretchBitmapRectOpacity(c.src, c.srcRect, got, dr, clip, c.opacity);
        if (c.opacity >= 1)
          RefStretch(c.src, c.srcRect, want, dr, clip,
                     [&](uint8_t* d, const uint8_t* s, int, int) { RefBlend(d, s, P(c.opacity)); });
        break;
      case 2:
        StretchBitmapRectTransparent(c.src, c.srcRect, got, dr, clip, c.opacity, c.key, c.tolerance);
        if (c.opacity >= 1)
          RefStretch(c.src, c.srcRect, want, dr, clip, [&](uint8_t* d, const uint8_t* s, int, int) {
            if (c.key == clNone || !RefKey(s, key, tol)) RefBlend(d, s, P(c.opacity));
          });
        break;
      case 3:
        StretchBitmapRectMasked(c.src, c.srcRect, got, dr, clip, c.opacity, c.mask);
        if (c.opacity >= 1 && maskOk)
          RefStretch(c.src, c.srcRect, want, dr, clip, [&](uint8_t* d, const uint8_t* s, int sx, int sy) {
            RefBlend(d, s, RefMaskQ(Px(c.mask, sx, sy)[0], P(c.opacity)));
          });
        break;
    }
    ASSERT_TRUE(SameBitmaps(got, want)) << "case " << i << " op " << op;
    // Only the plain copy is also checked in its 32-bit word form.
    if (op != 0) continue;
    // the same copy into the screen's 32-bit words, over a canary where it writes nothing
    const int W = c.dst.Width(), H = c.dst.Height(), stride = W + 3;
    std::vector<uint32_t> words(size_t(stride) * size_t(H), 0x12345678u);
    // The row stride is given in bytes: stride words of 4 bytes each.
    StretchBitmapRectToXrgb(c.src, c.srcRect, words.data(), ptrdiff_t(stride) * 4, W, H, dr, clip);
    TBitmap touched(W, H, pf24bit, clBlack);
    // A black bitmap marked with 1 wherever the reference writes shows which words the routine may
    // change.
    RefStretch(c.src, c.srcRect, touched, dr, clip, [](uint8_t* d, const uint8_t*, int, int) { d[0] = 1; });
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < stride; ++x) {
        uint32_t expect = 0x12345678u;
        if (x < W && Px(touched, x, y)[0]) {
          const uint8_t* p = Px(want, x, y);
          // Packs an opaque word from the expected pixel: bytes {10, 20, 30} give 0xFF1E140A.
          expect = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        ASSERT_EQ(words[size_t(y) * size_t(stride) + size_t(x)], expect) << "case " << i << " at " << x << ", " << y;
      }
  }
  SetEngineThreads(0);
}

TEST(StretchCopies, OneToOneCopyFromAnOffsetSourceRectTakesThosePixels) {
  TBitmap src = RandomBitmap(20, 20, 5), dst(20, 20, pf24bit, clBlack);
  // Both rects are 5 by 6, so destination (2 + x, 3 + y) must take source (5 + x, 6 + y) with no
  // offset lost.
  StretchBitmapRect(src, TRect{5, 6, 10, 12}, dst, TRect{2, 3, 7, 9}, UnboundedRect);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(dst.GetPixel(2 + x, 3 + y), src.GetPixel(5 + x, 6 + y));
  // Column 1 lies left of the destination rect and stays black.
  EXPECT_EQ(dst.GetPixel(1, 3), clBlack);
}

TEST(Patterns, TileFromTheOriginAndBlendOrSkipTheKey) {
  Rng rng(5);
  for (int i = 0; i < 200; ++i) {
    TBitmap pat = RandomBitmap(rng.Int(1, 9), rng.Int(1, 9), uint32_t(i));
    // Only the middle byte is cut to its top two bits; the other two bytes keep their random
    // values.
    for (int y = 0; y < pat.Height(); ++y)
      for (int x = 0; x < pat.Width(); ++x) Px(pat, x, y)[1] &= 0xC0;
    TBitmap dst = RandomBitmap(rng.Int(1, 40), rng.Int(1, 40), uint32_t(i + 1000));
    TRect r = RandomRect(rng, dst.Width(), dst.Height());
    const int ox = rng.Int(-20, 20), oy = rng.Int(-20, 20), opacity = RandomOpacity(rng);
    const TColor key = RandomKey(rng, pat);
    const int tol = rng.Int(-2, 30);
    uint8_t k[3];
    ColorToPixel24(key, k);
    TBitmap got = dst.Clone(), want = dst.Clone();
    // Plain, opacity and keyed pattern fills take turns by case number.
    switch (i % 3) {
      case 0:
        FillRectWithPatternPlain(pat, got, ox, oy, r);
        RefPattern(pat, want, ox, oy, r, [](uint8_t* d, const uint8_t* s, int, int) { std::copy(s, s + 3, d); });
        break;
      case 1:
        FillRectWithPatternOpacity(pat, got, ox, oy, r, opacity);
        // Below 1 % the pattern fill must leave the destination as it was.
        if (opacity >= 1)
          RefPattern(pat, want, ox, oy, r, [&](uint8_t* d, const uint8_t* s, int, int) { RefBlend(d, s, P(opacity)); });
        break;
      case 2:
        FillRectWithPattern(pat, got, ox, oy, r, opacity, key, tol);
        if (opacity >= 1)
          RefPattern(pat, want, ox, oy, r, [&](uint8_t* d, const uint8_t* s, int, int) {
            // A negative tolerance counts as 0 in the reference.
            if (key == clNone || !RefKey(s, k, std::max(tol, 0))) RefBlend(d, s, P(opacity));
          });
        break;
    }
    ASSERT_TRUE(SameBitmaps(got, want)) << "case " << i;
  }
  // origin (-1, -1) over a rect at (0, 0) starts with pattern pixel (1, 1)
  TBitmap pat = RandomBitmap(3, 3, 1), dst(5, 5, pf24bit, clBlack);
  FillRectWithPatternPlain(pat, dst, -1, -1, TRect{0, 0, 5, 5});
  // Here x - ox = 1 and y - oy = 1, so the first pixel reads pattern pixel (1, 1).
  EXPECT_EQ(dst.GetPixel(0, 0), pat.GetPixel(1, 1));
  // an empty pattern changes nothing
  TBitmap empty, before = dst.Clone();
  // A default TBitmap has no pixels; both fills must return without writing.
  FillRectWithPatternPlain(empty, dst, 0, 0, UnboundedRect);
  FillRectWithPattern(empty, dst, 0, 0, UnboundedRect, 50, RGB(1, 2, 3), 0);
  EXPECT_TRUE(SameBitmaps(dst, before));
  // nor does a pattern with only one of its sides zero, through any routine that tiles
  TBitmap mask = RandomMask(5, 5, 2);
  TBitmap noWidth(0, 4), noHeight(4, 0);
  // Each zero-sided pattern goes through every routine that tiles, at several origins, opacities
  // and key settings.
  for (const TBitmap* p : {&noWidth, &noHeight}) {
    FillRectWithPatternPlain(*p, dst, 1, 1, UnboundedRect);
    FillRectWithPatternOpacity(*p, dst, -1, 0, UnboundedRect, 40);
    FillRectWithPattern(*p, dst, 0, 0, UnboundedRect, 70, RGB(1, 2, 3), 4);
    FillPatternThroughMask(mask, UnboundedRect, dst, 0, 0, UnboundedRect, *p, true, RGB(1, 2, 3), 100);
    FillPatternThroughMask(mask, UnboundedRect, dst, 0, 0, UnboundedRect, *p, false, clNone, 50);
    ApplyTexturePattern(*p, dst, UnboundedRect, 60);
  }
  // dst was last saved before the empty-pattern calls, so every call since must have left it
  // unchanged.
  EXPECT_TRUE(SameBitmaps(dst, before));
}

TEST(MaskFills, ColourAndPatternThroughTheMaskAndRanges) {
  Rng rng(77);
  for (int i = 0; i < 200; ++i) {
    TBitmap mask = RandomMask(rng.Int(1, 30), rng.Int(1, 30), uint32_t(i));
    TBitmap dst = RandomBitmap(rng.Int(1, 40), rng.Int(1, 40), uint32_t(i + 7));
    TBitmap pat = RandomBitmap(rng.Int(1, 6), rng.Int(1, 6), uint32_t(i + 9));
    // Some cases use the whole mask as the block.
    TRect mr = rng.Chance(40) ? UnboundedRect : RandomRect(rng, mask.Width(), mask.Height());
    TRect dr = RandomRect(rng, dst.Width(), dst.Height());
    const int X = rng.Int(-10, 30), Y = rng.Int(-10, 30), opacity = RandomOpacity(rng);
    const TColor color = RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255));
    TBitmap got = dst.Clone(), want = dst.Clone();
    uint8_t cpx[3];
    ColorToPixel24(color, cpx);
    switch (i % 3) {
      case 0:
        BlendColorThroughMask(mask, mr, got, X, Y, dr, color, opacity);
        if (opacity >= 1)
          RefPlace(mask, mr, want, X, Y, dr, [&](uint8_t* d, const uint8_t* m, int, int) {
            RefBlend(d, cpx, RefMaskQ(m[0], P(opacity)));
          });
        break;
      case 1: {
        const bool useKey = rng.Chance(50);
        // The key is the pattern's own top-left pixel, so the keyed path always has pixels to
        // skip.
        const TColor key = pat.GetPixel(0, 0);
        FillPatternThroughMask(mask, mr, got, X, Y, dr, pat, useKey, key, opacity);
        // the pattern starts at the top-left of the clipped block
        TRect sr = Clip(mr, mask), block = IntersectRect(Clip(dr, dst), Bounds(X, Y, sr.Width(), sr.Height()));
        uint8_t k[3];
        ColorToPixel24(key, k);
        if (opacity >= 1)
          RefPlace(mask, mr, want, X, Y, dr, [&](uint8_t* d, const uint8_t* m, int sx, int sy) {
            // Destination x is sx + X, so the pattern column is that minus block.Left: the
            // pattern's (0, 0) lands on the block's top-left pixel.
            const uint8_t* s = Px(pat, ModFloor(sx + X - block.Left, pat.Width()), ModFloor(sy + Y - block.Top, pat.Height()));
            // Keyed pixels are skipped only on an exact match.
            if (useKey && RefKey(s, k, 0)) return;
            RefBlend(d, s, RefMaskQ(m[0], P(opacity)));
          });
        break;
      }
      case 2: {
        // lo may exceed hi, and then no mask byte is in range and nothing is filled.
        const int lo = rng.Int(0, 255), hi = rng.Int(0, 255);
        FillColorWhereMaskInRange(mask, mr, got, X, Y, dr, color, lo, hi);
        // No opacity applies here, so the reference runs in every case and copies the colour
        // outright.
        RefPlace(mask, mr, want, X, Y, dr, [&](uint8_t* d, const uint8_t* m, int, int) {
          if (m[0] >= lo && m[0] <= hi) std::copy(cpx, cpx + 3, d);
        });
        break;
      }
    }
    ASSERT_TRUE(SameBitmaps(got, want)) << "case " << i;
  }
}

TEST(MaskFills, WideRowsThroughHardAndSoftMasks) {
  // Rows of whole 64-pixel blocks: blocks the mask hides, shows, or grades, with bytes
  // after the first that differ from it (only the first counts).
  Rng rng(78);
  // 301 columns give four whole 64-pixel blocks and a last part of 45.
  const int w = 301, h = 12;
  TBitmap mask = RandomBitmap(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The block kind shifts by one for each row and each 64-column block, so kinds 0, 1 and 2
      // meet every column range.
      const int block = (x / 64 + y) % 3;
      // About one pixel in 201 of the hard blocks keeps its random first byte, and bytes 1 and 2
      // stay random everywhere.
      if (block < 2 && rng.Int(0, 200) != 0) Px(mask, x, y)[0] = block == 0 ? 0 : 255;
    }
  // The destination is 5 wider and 2 taller, so the block placed at (2, 1) fits inside it with
  // room to spare.
  const TBitmap src = RandomBitmap(w, h, 2), dst = RandomBitmap(w + 5, h + 2, 3);
  for (int opacity : {100, 60, 1}) {
    const TColor color = RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255));
    uint8_t cpx[3];
    ColorToPixel24(color, cpx);
    TBitmap want = dst.Clone(), wantColor = dst.Clone();
    // Both expected results are built once per opacity and checked against each thread count.
    RefPlace(src, UnboundedRect, want, 2, 1, UnboundedRect, [&](uint8_t* d, const uint8_t* s, int sx, int sy) {
      RefBlend(d, s, RefMaskQ(Px(mask, sx, sy)[0], opacity));
    });
    RefPlace(mask, UnboundedRect, wantColor, 2, 1, UnboundedRect,
             [&](uint8_t* d, const uint8_t* m, int, int) { RefBlend(d, cpx, RefMaskQ(m[0], opacity)); });
    for (int threads : {1, 8}) {
      SetEngineThreads(threads);
      TBitmap got = dst.Clone(), gotColor = dst.Clone();
      CopyBitmapRectMasked(src, UnboundedRect, got, 2, 1, UnboundedRect, opacity, mask);
      BlendColorThroughMask(mask, UnboundedRect, gotColor, 2, 1, UnboundedRect, color, opacity);
      EXPECT_TRUE(SameBitmaps(got, want)) << opacity << " " << threads;
      EXPECT_TRUE(SameBitmaps(gotColor, wantColor)) << opacity << " " << threads;
    }
  }
  SetEngineThreads(0);
}

TEST(ApplyTexturePattern, DarkensUnderBlackLightensUnderWhiteLeavesGrey) {
  TBitmap pat(3, 1, pf24bit, clBlack);
  pat.SetPixel(1, 0, RGB(128, 128, 128));
  pat.SetPixel(2, 0, clWhite);
  TBitmap dst(7, 2, pf24bit, RGB(200, 100, 40));
  ApplyTexturePattern(pat, dst, TRect{1, 0, 7, 2}, 30);  // the pattern starts at x = 1
  EXPECT_EQ(dst.GetPixel(0, 0), RGB(200, 100, 40));
  // 200 - 60 = 140, 100 - 30 = 70 and 40 - 12 = 28.
  EXPECT_EQ(dst.GetPixel(1, 0), RGB(140, 70, 28));   // v - trunc(v * 30 / 100)
  // x = 2 reads pattern column 1, the mid grey, which leaves the pixel unchanged.
  EXPECT_EQ(dst.GetPixel(2, 1), RGB(200, 100, 40));  // mid grey
  // 200 + 60 = 260 is clamped to 255; 100 + 30 and 40 + 12 give 130 and 52.
  EXPECT_EQ(dst.GetPixel(3, 0), RGB(255, 130, 52));  // v + trunc(v * 30 / 100), clamped
  // x = 4 wraps back to pattern column 0, the black one, on row 1 as well.
  EXPECT_EQ(dst.GetPixel(4, 1), RGB(140, 70, 28));
  TBitmap before = dst.Clone();
  // At 0 % the texture changes nothing.
  ApplyTexturePattern(pat, dst, UnboundedRect, 0);
  EXPECT_TRUE(SameBitmaps(dst, before));
}

TEST(SameBitmapAsSourceAndDestination, ResultIsAsIfTheSourceWereACopy) {
  Rng rng(8);
  for (int i = 0; i < 60; ++i) {
    TBitmap a = RandomBitmap(rng.Int(2, 40), rng.Int(2, 40), uint32_t(i));
    const int dx = rng.Int(-5, 5), dy = rng.Int(-5, 5), opacity = rng.Int(1, 100);
    TRect work = RandomRect(rng, a.Width(), a.Height());
    TBitmap copy = a.Clone(), want = a.Clone(), got = a.Clone();
    // The expected result reads from a separate copy, so reads never see pixels already written.
    CopyBitmapRectOpacity(copy, UnboundedRect, want, dx, dy, work, opacity);
    // Source and destination are one bitmap here, so overlapping reads must still see the old
    // pixels.
    CopyBitmapRectOpacity(got, UnboundedRect, got, dx, dy, work, opacity);
    ASSERT_TRUE(SameBitmaps(got, want)) << i;
    TBitmap s1 = a.Clone(), s2 = a.Clone();
    // Stretches the bitmap minus its first row and column over the whole bitmap, inside itself.
    StretchBitmapRect(s1, TRect{1, 1, a.Width(), a.Height()}, s1, TRect{0, 0, a.Width(), a.Height()}, UnboundedRect);
    StretchBitmapRect(a, TRect{1, 1, a.Width(), a.Height()}, s2, TRect{0, 0, a.Width(), a.Height()}, UnboundedRect);
    ASSERT_TRUE(SameBitmaps(s1, s2)) << i;
  }
}

TEST(Blends, GuardsLeaveTheDestinationUnchanged) {
  TBitmap src = RandomBitmap(10, 10, 1), dst = RandomBitmap(10, 10, 2), before = dst.Clone();
  // The mask is one column too narrow, and two bitmaps are 8-bit, which every routine here must
  // refuse.
  TBitmap narrowMask = RandomMask(9, 10, 3), mask8(10, 10, pf8bit, clBlack), src8(10, 10, pf8bit, clBlack);
  CopyBitmapRectOpacity(src, UnboundedRect, dst, 0, 0, UnboundedRect, 0);
  CopyBitmapRectOpacity(src, UnboundedRect, dst, 0, 0, UnboundedRect, -4);
  CopyBitmapRectMasked(src, UnboundedRect, dst, 0, 0, UnboundedRect, 100, narrowMask);
  CopyBitmapRectMasked(src, UnboundedRect, dst, 0, 0, UnboundedRect, 100, mask8);
  StretchBitmapRectMasked(src, UnboundedRect, dst, TRect{0, 0, 5, 5}, UnboundedRect, 100, narrowMask);
  CopyBitmapRect(src8, UnboundedRect, dst, 0, 0, UnboundedRect);  // not 24-bit
  CopyBitmapRect(src, TRect{3, 3, 3, 8}, dst, 0, 0, UnboundedRect);  // empty source rect
  BlendColorThroughMask(narrowMask, UnboundedRect, dst, 0, 0, UnboundedRect, clWhite, 0);
  // A negative texture percent must also change nothing.
  ApplyTexturePattern(src, dst, UnboundedRect, -1);
  EXPECT_TRUE(SameBitmaps(dst, before));
  // 150 % behaves as 100 %
  TBitmap a = dst.Clone(), b = dst.Clone();
  // 150 % must give the same bytes as 100 %.
  CopyBitmapRectOpacity(src, UnboundedRect, a, 2, 3, UnboundedRect, 150);
  CopyBitmapRectOpacity(src, UnboundedRect, b, 2, 3, UnboundedRect, 100);
  EXPECT_TRUE(SameBitmaps(a, b));
  // no key behaves as the opacity copy; a key with tolerance 0 skips exact matches only
  TBitmap c = dst.Clone(), d = dst.Clone();
  // With no key the tolerance is ignored and every pixel blends as in the opacity copy.
  CopyBitmapRectTransparent(src, UnboundedRect, c, 0, 0, UnboundedRect, 70, clNone, 5);
  CopyBitmapRectOpacity(src, UnboundedRect, d, 0, 0, UnboundedRect, 70);
  EXPECT_TRUE(SameBitmaps(c, d));
  TBitmap e = dst.Clone();
  const TColor key = src.GetPixel(4, 4);
  CopyBitmapRectTransparent(src, UnboundedRect, e, 0, 0, UnboundedRect, 100, key, 0);
  // The pixel the key was taken from matches exactly and keeps the destination's value.
  EXPECT_EQ(e.GetPixel(4, 4), dst.GetPixel(4, 4));
  // A neighbour is replaced unless it happens to equal the key itself.
  EXPECT_EQ(e.GetPixel(5, 4), src.GetPixel(5, 4) == key ? dst.GetPixel(5, 4) : src.GetPixel(5, 4));
}

TEST(SameBitmapAsSourceAndDestination, StretchThroughTheDestinationAsMaskReadsItAsItWas) {
  // the mask is the destination itself: rows already written must not act as the mask
  // of later rows, at any scale and thread count
  for (int threads : {1, 8}) {
    SetEngineThreads(threads);
    TBitmap src = RandomBitmap(120, 90, 3), base = RandomMask(300, 260, 4);
    // A full-size target, one hanging off the left edge at a smaller scale, and one slightly
    // offset from the source's size.
    const TRect targets[] = {TRect{0, 0, 300, 260}, TRect{-7, 5, 60, 40}, TRect{3, 2, 123, 92}};
    for (const TRect& target : targets) {
      TBitmap got = base.Clone(), want = base.Clone(), maskCopy = base.Clone();
      // got is both the destination and the mask, while the next call reads a frozen copy of the
      // same mask.
      StretchBitmapRectMasked(src, UnboundedRect, got, target, UnboundedRect, 80, got);
      StretchBitmapRectMasked(src, UnboundedRect, want, target, UnboundedRect, 80, maskCopy);
      ASSERT_TRUE(SameBitmaps(got, want)) << threads << " threads, target " << target.Right;
    }
  }
  // Restores the default thread count.
  SetEngineThreads(0);
}
