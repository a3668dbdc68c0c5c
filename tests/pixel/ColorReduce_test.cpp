/*
 * Checks the library's colour counting, palette helpers, nearest-colour lookups, octree palettes
 * and colour reduction against small reference versions written in this test. RefOctree rebuilds
 * the octree palette, RefLookup rebuilds the cached nearest-colour search, and RefMap rebuilds the
 * serpentine nearest or Floyd-Steinberg mapping. Each test runs the library and the reference on
 * the same random bitmaps and compares the palettes and the per-pixel indices. Later tests fix
 * which reduction method is chosen for each colour count and option flag. They also check that
 * each indexed-colour choice gives the same result as a fixed sequence of kernels run on a copy.
 */
#include "pixel/ColorReduce.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "pixel/ColorAdjust.h"
#include "pixel/ImgUtils.h"
#include "pixel/PixelFormat.h"
#include "platform/core/Palettes.h"
#include "platform/core/Parallel.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

// --- Plain references, written from the description of each step -----------------

struct RefNode {
  // A leaf collects colours. count and the r, g, b sums add up every pixel that ended at the node,
  // and 64 bits leave room for many pixels of 255.
  bool leaf = false;
  uint64_t count = 0, r = 0, g = 0, b = 0;
  // Links an interior node into its level's reducible list in lists. Leaves are never linked.
  RefNode* next = nullptr;
  std::unique_ptr<RefNode> child[8];
};

struct RefOctree {
  // max is the leaf budget, bits is the depth at which new nodes become leaves, and leaves is the
  // current leaf count.
  int max, bits, leaves = 0;
  std::unique_ptr<RefNode> root;
  // Holds one newest-first list of interior nodes per level. Levels run from 0 to bits-1, so nine
  // slots cover any depth up to 8.
  RefNode* lists[9] = {};
  RefOctree(int m, int b) : max(m), bits(b) {}

  // A node made at depth bits is a leaf and is counted. A shallower node is pushed on the front of
  // its level's list, so the most recently created node at that level is reduced first.
  std::unique_ptr<RefNode> Make(int level) {
    auto n = std::make_unique<RefNode>();
    if (level == bits) {
      n->leaf = true;
      ++leaves;
    } else {
      n->next = lists[level];
      lists[level] = n.get();
    }
    return n;
  }
  void Add(int r, int g, int b) {
    if (!root) root = Make(0);
    RefNode* n = root.get();
    // Each level reads bit 7-level of each channel, and the child index is red*4+green*2+blue.
    // Example: for r=200, g=100, b=50, level 0 reads bit 7 and gets 1,0,0, so child 4; level 1
    // reads bit 6 and gets 1,1,0, so child 6.
    for (int level = 0; !n->leaf; ++level) {
      int bit = 7 - level;
      int i = ((r >> bit) & 1) * 4 + ((g >> bit) & 1) * 2 + ((b >> bit) & 1);
      if (!n->child[i]) n->child[i] = Make(level + 1);
      n = n->child[i].get();
    }
    // A repeated colour only adds to the sums of the leaf it already reached.
    n->count++;
    n->r += r;
    n->g += g;
    n->b += b;
    // While the tree is over budget, the deepest level below bits that has a non-empty list gives
    // up its newest node. Level 0 is reached only when every deeper list is empty, and an empty
    // list there ends the loop.
    while (leaves > max) {
      int level = bits - 1;
      while (level > 0 && !lists[level]) --level;
      RefNode* m = lists[level];
      if (!m) break;
      lists[level] = m->next;
      // k counts the merged children. Folding k leaves into one changes the leaf count by 1-k, so
      // merging a node with a single child changes nothing and the loop keeps going.
      int k = 0;
      for (auto& c : m->child)
        if (c) {
          m->count += c->count;
          m->r += c->r;
          m->g += c->g;
          m->b += c->b;
          c.reset();
          ++k;
        }
      // Once a node is a leaf, later descents stop at it, so later pixels in its subtree add to
      // its sums directly.
      m->leaf = true;
      leaves += 1 - k;
    }
  }
  // Emits leaves depth first in child-index order, each as the integer mean of its sums. A leaf
  // with a zero count gives colour 0.
  void Collect(const RefNode* n, TPalette& out) const {
    if (n->leaf) {
      out.push_back(n->count ? RGB(int(n->r / n->count), int(n->g / n->count), int(n->b / n->count)) : 0);
      return;
    }
    for (auto& c : n->child)
      if (c) Collect(c.get(), out);
  }
};

// Reads the pixel bytes at offsets 2, 1, 0 as red, green, blue, in row-major order. An empty
// bitmap never creates a root, so it gives an empty palette.
TPalette RefOctreePalette(const TBitmap& bmp, int max, int bits = 8) {
  RefOctree t(max, bits);
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint8_t* p = Px(bmp, x, y);
      t.Add(p[2], p[1], p[0]);
    }
  TPalette out;
  if (t.root) t.Collect(t.root.get(), out);
  return out;
}

// The cached nearest-colour search: one remembered answer per 15-bit cell, except in
// a cell holding two different palette colours, where every colour is searched.
struct RefLookup {
  TPalette pal;
  // Each of the 32768 cells holds a palette index, -1 while undecided, or kCrowded.
  std::array<int, 32768> cache;
  static constexpr int kCrowded = -2;
  // Takes the top five bits of each channel: red in bits 0-4, green in bits 5-9, blue in bits
  // 10-14. Example: (10,0,0) gives key 1 and (23,1,1) gives key 2.
  static int Key(int r, int g, int b) { return (r >> 3) | ((g & 0xF8) << 2) | ((b & 0xF8) << 7); }
  explicit RefLookup(const TPalette& p) : pal(p) {
    // The first palette colour to land in a cell owns it. A later identical colour leaves the cell
    // alone, and a later different colour marks it crowded for good.
    cache.fill(-1);
    for (size_t i = 0; i < pal.size(); ++i) {
      int& cell = cache[size_t(Key(GetRValue(pal[i]), GetGValue(pal[i]), GetBValue(pal[i])))];
      if (cell == -1) cell = int(i);
      else if (cell >= 0 && pal[size_t(cell)] != pal[i]) cell = kCrowded;
    }
  }
  // A decided cell answers at once. Otherwise every entry is scanned by the sum of absolute
  // channel differences, and the strict < keeps the lower index on ties. The answer is then stored
  // for the whole cell unless the cell is crowded. Later colours in that cell therefore get the
  // nearest match to the first colour asked, so results depend on the order of queries.
  int operator()(int r, int g, int b) {
    int k = Key(r, g, b);
    if (cache[size_t(k)] >= 0) return cache[size_t(k)];
    // The largest possible distance is 765, so the 1<<30 start loses to any real entry.
    int best = 0, bd = 1 << 30;
    for (size_t i = 0; i < pal.size(); ++i) {
      int d = std::abs(r - GetRValue(pal[i])) + std::abs(g - GetGValue(pal[i])) + std::abs(b - GetBValue(pal[i]));
      if (d < bd) {
        bd = d;
        best = int(i);
      }
    }
    if (cache[size_t(k)] != kCrowded) cache[size_t(k)] = best;
    return best;
  }
};

// Serpentine mapping, nearest or Floyd-Steinberg, into a grid of indices.
template <class L>
std::vector<int> RefMap(const TBitmap& src, L lookup, const TPalette& pal, bool fs) {
  // Holds one palette index per pixel in row-major order, whatever the scan direction.
  const int w = src.Width(), h = src.Height();
  std::vector<int> out(size_t(w) * h);
  // err[row parity][x + 1][channel R, G, B]
  std::vector<std::array<int, 3>> above(size_t(w) + 2), below(size_t(w) + 2);
  int dir = 1;
  for (int y = 0; y < h; ++y) {
    // carried holds 7 times the error of the previous pixel in the scan direction. It restarts at
    // zero on every row.
    std::array<int, 3> carried{0, 0, 0};
    for (int k = 0; k < w; ++k) {
      int x = dir > 0 ? k : w - 1 - k;
      const uint8_t* p = Px(src, x, y);
      int v[3] = {p[2], p[1], p[0]};
      if (fs) {
        // Errors are kept in sixteenths. Adding 8 before dividing rounds, and the division
        // truncates toward zero for negative sums. Example: v=100 with carried 70 and nothing from
        // above gives (70+8)/16=4, so 104. The result is clamped to 0..255 before the lookup.
        for (int c = 0; c < 3; ++c) v[c] = std::clamp(v[c] + (carried[size_t(c)] + above[size_t(x) + 1][size_t(c)] + 8) / 16, 0, 255);
      }
      int i = lookup(v[0], v[1], v[2]);
      out[size_t(y) * w + x] = i;
      if (fs) {
        int pc[3] = {GetRValue(pal[size_t(i)]), GetGValue(pal[size_t(i)]), GetBValue(pal[size_t(i)])};
        for (int c = 0; c < 3; ++c) {
          // The error is measured from the clamped value, so any excess beyond 0..255 is dropped
          // rather than passed on.
          int e = v[c] - pc[c];
          // Spreads 7, 3, 5 and 1 sixteenths: to the next pixel in the scan direction, then in the
          // next row to the pixel behind, the pixel directly below and the pixel ahead.
          carried[size_t(c)] = 7 * e;
          below[size_t(x - dir + 1)][size_t(c)] += 3 * e;
          below[size_t(x + 1)][size_t(c)] += 5 * e;
          below[size_t(x + dir + 1)][size_t(c)] += e;
        }
      }
    }
    // The next row's errors become the current ones, the buffer is cleared for reuse, and the
    // direction flips for serpentine order.
    above = below;
    for (auto& e : below) e = {0, 0, 0};
    dir = -dir;
  }
  return out;
}

// Gives the reference count: the distinct colours read through GetPixel over every pixel.
std::set<TColor> ColorsOf(const TBitmap& b) {
  std::set<TColor> s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) s.insert(b.GetPixel(x, y));
  return s;
}

// A picture with exactly n distinct colours.
TBitmap WithColors(int w, int h, int n, uint32_t seed) {
  // The first n pixels in raster order get colours 0 to n-1 and the rest repeat random ones, so
  // there are exactly n colours when w*h is at least n. Blue is k itself, which keeps the colours
  // distinct for n up to 256.
  Rng rng(seed);
  TBitmap b(w, h, pf24bit, clBlack);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int k = (y * w + x) < n ? (y * w + x) : rng.Int(0, n - 1);
      b.SetPixel(x, y, RGB(k * 7 % 256, k * 13 % 256, k));
    }
  return b;
}

}  // namespace

TEST(ColorCount, EqualsASetBasedCountAtAnyThreadCount) {
  for (uint32_t seed : {1u, 2u}) {
    TBitmap b = RandomBitmap(400, 300, seed);
    const int expected = int(ColorsOf(b).size());
    // Every thread count on the same bitmap must give the set-based count.
    for (int threads : {1, 3, 8}) {
      SetEngineThreads(threads);
      EXPECT_EQ(CountBitmapColors(b), expected);
    }
  }
  // The thread count goes back to 0. The remaining checks expect 37 for a 37-colour picture, 1 for
  // a filled picture, 0 for a fresh 8-bit bitmap and 0 for an empty one.
  SetEngineThreads(0);
  EXPECT_EQ(CountBitmapColors(WithColors(50, 40, 37, 3)), 37);
  EXPECT_EQ(CountBitmapColors(TBitmap(5, 5, pf24bit, RGB(1, 2, 3))), 1);
  EXPECT_EQ(CountBitmapColors(TBitmap(5, 5, pf8bit)), 0);
  EXPECT_EQ(CountBitmapColors(TBitmap()), 0);
}

// Counted no further than asked: the count, or one more than asked; any format.
TEST(ColorCount, UpToALimitAndTheFormatThatHoldsIt) {
  const TBitmap b = WithColors(50, 40, 37, 3);
  // With 37 colours, limits 0, 1 and 36 give 1, 2 and 37, one more than the limit; limits 37, 38
  // and 256 give the true 37.
  for (int most : {0, 1, 36, 37, 38, 256}) EXPECT_EQ(CountBitmapColorsUpTo(b, most), std::min(most + 1, 37)) << most;
  // A colour list over its limit comes back empty rather than cut short.
  EXPECT_EQ(BitmapColorsUpTo(b, 36).size(), 0u);
  EXPECT_EQ(BitmapColorsUpTo(b, 37).size(), 37u);
  TBitmap indexed = b.Clone();
  ReduceBitmapColors(indexed, 16, 0);
  indexed.SetPixelFormat(pf8bit);
  TBitmap holder;
  // The count of the indexed copy must equal the count of its 24-bit view.
  EXPECT_EQ(CountBitmapColorsUpTo(indexed, 256), CountBitmapColors(As24(indexed, holder)));
  EXPECT_EQ(CountBitmapColorsUpTo(TBitmap(), 256), 0);
  // A 300 by 200 random picture holds more than 256 colours, so the limited count stops at 257.
  EXPECT_EQ(CountBitmapColorsUpTo(RandomBitmap(300, 200, 4), 256), 257);
  // FormatColorCountFor rounds a count up to 2, 16 or 256. Zero, negative counts and counts above
  // 256 all give 16777216.
  const std::pair<int, int> classes[] = {{-1, 16777216}, {0, 16777216}, {1, 2}, {2, 2}, {3, 16}, {16, 16},
                                         {17, 256}, {256, 256}, {257, 16777216}};
  for (const auto& [colors, count] : classes) EXPECT_EQ(FormatColorCountFor(colors), count) << colors;
}

TEST(PaletteHelpers, FormatCountsAndEntryAccess) {
  EXPECT_EQ(GetPixelFormatColorCount(pf1bit), 2);
  EXPECT_EQ(GetPixelFormatColorCount(pf4bit), 16);
  EXPECT_EQ(GetPixelFormatColorCount(pf8bit), 256);
  EXPECT_EQ(GetPixelFormatColorCount(pf24bit), 16777216);
  TPalette p(256, RGB(1, 2, 3));
  EXPECT_EQ(GetPaletteColor(&p, 255), RGB(1, 2, 3));
  // An index outside 0..size-1, or a null palette, reads as clNone.
  EXPECT_EQ(GetPaletteColor(&p, 256), clNone);
  EXPECT_EQ(GetPaletteColor(&p, -1), clNone);
  EXPECT_EQ(GetPaletteColor(nullptr, 0), clNone);
  EXPECT_TRUE(SetPaletteColor(&p, 3, RGB(9, 9, 9)));
  EXPECT_FALSE(SetPaletteColor(&p, 256, 0));
  EXPECT_EQ(p[3], RGB(9, 9, 9));
  TPalette q{RGB(5, 5, 5)};
  // Growing a palette pads it with 0; sizes 0 and 257 are refused.
  EXPECT_TRUE(ResizePalette(q, 3));
  EXPECT_EQ(q, (TPalette{RGB(5, 5, 5), 0, 0}));
  EXPECT_FALSE(ResizePalette(q, 257));
  EXPECT_FALSE(ResizePalette(q, 0));
}

TEST(FixedPalettes, WebGreyAndHalftoneShapes) {
  ASSERT_EQ(WebPalette().size(), 216u);
  // A web index is 36*red level + 6*green level + blue level over the levels 0, 51, 102, 153, 204,
  // 255. Index 86 is 36*2+6*2+2, all three channels at 102, and 180 is red at level 5.
  EXPECT_EQ(WebPalette()[86], RGB(102, 102, 102));
  EXPECT_EQ(WebPalette()[36 * 5], RGB(255, 0, 0));
  EXPECT_EQ(WindowsGrayPalette(), (TPalette{RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)}));
  EXPECT_EQ(HalftonePalette().size(), 256u);
}

TEST(Lookups, WebMonochromeAndFastCache) {
  TNetscapeColorLookup web;
  // Each channel goes to its nearest level: 128 is nearer 153 than 102, 48 nearer 51
  // than 0.
  EXPECT_EQ(web.Lookup(128, 128, 128), 129);
  EXPECT_EQ(web.Palette()[129], RGB(153, 153, 153));
  EXPECT_EQ(web.Lookup(127, 127, 127), 86);
  // (48+25)/51 is 1 for red, and green and blue round to 0, so the index is 36.
  EXPECT_EQ(web.Lookup(48, 0, 0), 36);
  EXPECT_EQ(web.Lookup(25, 26, 255), 0 * 36 + 6 * 1 + 5);
  TMonochromeLookup mono;
  EXPECT_EQ(mono.Lookup(127, 127, 127), 0);  // 32512 is below 32513
  EXPECT_EQ(mono.Lookup(128, 128, 128), 1);

  // A cell is decided by the first colour that reaches it.
  TPalette pal{RGB(0, 0, 0), RGB(10, 0, 0), RGB(200, 200, 200)};
  TFastColorLookup fast(pal);
  EXPECT_EQ(fast.Lookup(10, 0, 0), 1);  // its own cell (8..15)
  EXPECT_EQ(fast.Lookup(15, 0, 0), 1);
  EXPECT_EQ(fast.Lookup(23, 1, 1), 1);  // cell 16..23: nearest is 10
  EXPECT_EQ(fast.Lookup(16, 0, 0), 1);
  // The black entry owns cell 0, so the answer comes straight from the cache.
  EXPECT_EQ(fast.Lookup(5, 5, 5), 0);
  // This cell was never seeded, so a full scan finds the grey 200 entry as nearest.
  EXPECT_EQ(fast.Lookup(199, 199, 199), 2);

  // Against the reference on random colours, in the same order.
  Rng rng(5);
  TPalette rp;
  for (int i = 0; i < 40; ++i) rp.push_back(RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255)));
  TFastColorLookup a(rp);
  RefLookup b(rp);
  for (int i = 0; i < 20000; ++i) {
    int r = rng.Int(0, 255), g = rng.Int(0, 255), bl = rng.Int(0, 255);
    ASSERT_EQ(a.Lookup(uint8_t(r), uint8_t(g), uint8_t(bl)), b(r, g, bl));
  }
}

// Pictures of 2, 16, 255 and 256 colours with near pairs (a level apart, sharing a
// 15-bit cell): a palette of the picture's own colours gives every pixel back as it
// is, through the octree that keeps them all (the GIF and RLE writers), a palette
// given (the image size dialogs) and Floyd-Steinberg alike; colours between near ones
// go to the nearest.
TEST(Lookups, APaletteOfThePicturesOwnColoursGivesThemBack) {
  for (int n : {2, 16, 255, 256}) {
    TBitmap picture(37, 29);
    Rng rng{uint32_t(n)};
    TPalette own;
    for (int i = 0; i < n; ++i) {
      // every other colour one level from the previous one
      const TColor c = i % 2 ? RGB(GetRValue(own.back()) ^ 1, GetGValue(own.back()), GetBValue(own.back()))
                             : RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255));
      // A duplicate colour is drawn again by repeating the same i.
      if (std::find(own.begin(), own.end(), c) == own.end()) own.push_back(c);
      else --i;
    }
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        picture.SetPixel(x, y, own[size_t(y * picture.Width() + x < n ? y * picture.Width() + x : rng.Int(0, n - 1))]);
    ASSERT_EQ(CountBitmapColors(picture), n);
    for (bool fs : {false, true}) {
      TBitmap quantized = picture.Clone();
      // The quantized result is widened back to 24 bits so it can be compared pixel for pixel with
      // the source.
      quantized.Assign(ReduceColors(picture, rmQuantize, fs, 8));
      quantized.SetPixelFormat(pf24bit);
      EXPECT_TRUE(SameBitmaps(quantized, picture)) << n << " colours, dither " << fs;
      TBitmap given = picture.Clone();
      ReduceBitmapColors(given, 256, rcGivenPalette | (fs ? rcDither : 0), &own);
      EXPECT_TRUE(SameBitmaps(given, picture)) << n << " colours, dither " << fs;
    }
    TFastColorLookup lookup(own);
    RefLookup ref(own);
    for (int i = 0; i < 20000; ++i) {
      const int r = rng.Int(0, 255), g = rng.Int(0, 255), b = rng.Int(0, 255);
      ASSERT_EQ(lookup.Lookup(uint8_t(r), uint8_t(g), uint8_t(b)), ref(r, g, b)) << n;
    }
  }
  // Between two near colours: the nearer one, whichever comes first.
  TFastColorLookup pair(TPalette{RGB(100, 100, 100), RGB(102, 100, 100)});
  EXPECT_EQ(pair.Lookup(100, 100, 100), 0);
  EXPECT_EQ(pair.Lookup(102, 100, 100), 1);
  // (103,101,100) is 4 away from the first entry and 2 away from the second.
  EXPECT_EQ(pair.Lookup(103, 101, 100), 1);
  EXPECT_EQ(pair.Lookup(99, 100, 100), 0);
  EXPECT_EQ(pair.Lookup(101, 100, 100), 0);  // as near to both: the first
}

TEST(Octree, MatchesTheReferenceTree) {
  // Each budget, from a single leaf up to 256, must give exactly the reference palette and never
  // more entries than the budget.
  for (int max : {1, 2, 7, 16, 100, 256}) {
    TBitmap b = RandomBitmap(61, 37, uint32_t(max));
    TColorQuantizer q(max, 8);
    q.ProcessImage(b);
    TPalette expected = RefOctreePalette(b, max);
    EXPECT_EQ(q.GetPalette(), expected) << max;
    EXPECT_LE(int(expected.size()), max);
  }
  // A shallower tree, and a picture with fewer colours than leaves allowed.
  TBitmap b = RandomBitmap(40, 40, 9);
  TColorQuantizer q(50, 5);
  q.ProcessImage(b);
  EXPECT_EQ(q.GetPalette(), RefOctreePalette(b, 50, 5));
  TBitmap few = WithColors(20, 20, 12, 4);
  // With 12 colours and room for 256, every colour keeps its own leaf.
  EXPECT_EQ(CreateOptimizedPalette(few, 256, 8, false).size(), 12u);
}

TEST(Octree, WindowsFlagKeepsTheReservedColours) {
  TBitmap b = RandomBitmap(80, 60, 11);
  // Asking for 254 with the Windows flag gives a full 256 entries: ten reserved colours at each
  // end and the octree colours between them.
  TPalette p = CreateOptimizedPalette(b, 254, 8, true);
  ASSERT_EQ(p.size(), 256u);
  const auto& sys = Windows20Palette();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(p[size_t(i)], sys[size_t(i)]);
    EXPECT_EQ(p[size_t(246 + i)], sys[size_t(10 + i)]);
  }
  // 236 is 256 less the 20 reserved entries.
  TPalette oct = RefOctreePalette(b, 236);
  for (size_t i = 0; i < oct.size(); ++i) EXPECT_EQ(p[10 + i], oct[i]);
}

TEST(ReduceColors, MatchesTheReferenceMappingForEveryMethod) {
  Rng rng(21);
  TPalette given;
  for (int i = 0; i < 30; ++i) given.push_back(RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255)));
  for (int iter = 0; iter < 16; ++iter) {
    // Sizes range from 1 by 1 up to 57 by 31, and odd iterations dither.
    TBitmap src = RandomBitmap(rng.Int(1, 57), rng.Int(1, 31), uint32_t(100 + iter));
    const bool fs = iter % 2 == 1;
    const TReductionMethod methods[] = {rmWindows20, rmWindows256, rmWindowsGray, rmMonochrome,
                                        rmNetscape, rmQuantize, rmPalette};
    for (TReductionMethod m : methods) {
      TBitmap out = ReduceColors(src, m, fs, 5, &given);
      ASSERT_EQ(out.PixelFormat(), pf8bit);
      TPalette pal;
      std::vector<int> expected;
      if (m == rmMonochrome) {
        pal = MonochromePalette();
        // The luma weights 77, 150 and 29 sum to 256, so grey 127 sums to 32512 and maps to 0,
        // while grey 128 maps to 1.
        expected = RefMap(src, [](int r, int g, int b) { return 77 * r + 150 * g + 29 * b < 32513 ? 0 : 1; }, pal, fs);
      } else if (m == rmNetscape) {
        pal = WebPalette();
        // Rounds each channel to the nearest of six levels with (v+25)/51. Example: 128 gives 3.
        expected = RefMap(src, [](int r, int g, int b) { return 36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + (b + 25) / 51; }, pal, fs);
      } else {
        pal = m == rmWindows20 ? Windows20Palette() : m == rmWindows256 ? HalftonePalette()
            : m == rmWindowsGray ? WindowsGrayPalette() : m == rmQuantize ? RefOctreePalette(src, 32) : given;
        // The RefLookup is passed by value, so each mapping starts with a fresh cache, as the
        // library's own search is expected to.
        expected = RefMap(src, RefLookup(pal), pal, fs);
      }
      // The palette must match in both order and size, since the indices are compared as raw
      // numbers.
      ASSERT_EQ(out.Palette(), pal) << m;
      for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
          ASSERT_EQ(int(out.GetPixelIndex(x, y)), expected[size_t(y) * src.Width() + x])
              << "method " << m << " dither " << fs << " at " << x << "," << y;
    }
  }
  TBitmap src = RandomBitmap(9, 9, 1);
  // rmNone returns the picture unchanged, and rmPalette without a palette keeps it at 24 bits.
  TBitmap none = ReduceColors(src, rmNone, false, 8);
  EXPECT_TRUE(SameBitmaps(none, src));
  EXPECT_EQ(ReduceColors(src, rmPalette, false, 8, nullptr).PixelFormat(), pf24bit);
}

TEST(ReduceBitmapColors, ReducesToAtMostNColoursAllFromThePalette) {
  TBitmap photo = RandomBitmap(160, 120, 3);
  for (int n : {3, 8, 16, 100, 128, 200, 256}) {
    for (int options : {0, rcDither, rcKeepTransparentEntries, rcKeepTransparentEntries | rcDither}) {
      TBitmap b = photo.Clone();
      ReduceBitmapColors(b, n, options);
      // Keeping transparent entries leaves room for two, so at most 254 colours are allowed.
      const int limit = (options & rcKeepTransparentEntries) ? std::min(n, 254) : n;
      EXPECT_LE(CountBitmapColors(b), limit) << n << " " << options;
      EXPECT_EQ(b.PixelFormat(), pf24bit);
      // every colour is one of the octree palette
      TPalette pal = RefOctreePalette(photo, limit);
      std::set<TColor> allowed(pal.begin(), pal.end());
      for (TColor c : ColorsOf(b)) ASSERT_TRUE(allowed.count(c)) << n;
    }
  }
}

TEST(ReduceBitmapColors, ChoosesTheMethodByCountAndOptions) {
  // 2 colours: black and white whatever the flags
  TBitmap b = RandomBitmap(30, 20, 5);
  // A target of 2 colours gives black and white whatever flags are passed.
  ReduceBitmapColors(b, 2, rcWeb | rcWindows20 | rcGivenPalette);
  for (TColor c : ColorsOf(b)) EXPECT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255));

  // no more colours than asked for: unchanged
  TBitmap hundred = WithColors(40, 30, 100, 6);
  TBitmap ref = hundred.Clone();
  // 100 colours fit both 128 and 100, so the bitmap is left as it is; asking for 99 forces a
  // reduction.
  ReduceBitmapColors(hundred, 128, 0);
  EXPECT_TRUE(SameBitmaps(hundred, ref));
  ReduceBitmapColors(hundred, 100, 0);
  EXPECT_TRUE(SameBitmaps(hundred, ref));
  ReduceBitmapColors(hundred, 99, 0);
  EXPECT_LE(CountBitmapColors(hundred), 99);

  // 255 colours with room kept for transparency: reduced to 254
  TBitmap c255 = WithColors(40, 30, 255, 7);
  // 255 colours with reserved room must drop to 254, and more than 200 must survive.
  ReduceBitmapColors(c255, 255, rcKeepTransparentEntries);
  EXPECT_LE(CountBitmapColors(c255), 254);
  EXPECT_GT(CountBitmapColors(c255), 200);
  TBitmap c256 = WithColors(40, 30, 256, 7);
  TBitmap c256ref = c256.Clone();
  // Exactly 256 colours fit when nothing is reserved.
  ReduceBitmapColors(c256, 256, 0);
  EXPECT_TRUE(SameBitmaps(c256, c256ref));

  // an indexed bitmap is counted by its colours: 256 shown, 16 asked for
  TBitmap indexed = RandomBitmap(40, 30, 15);
  indexed.SetPixelFormat(pf8bit);
  ReduceBitmapColors(indexed, 16, 0);
  // The indexed input is reduced and comes back at 24 bits.
  EXPECT_EQ(indexed.PixelFormat(), pf24bit);
  EXPECT_LE(CountBitmapColors(indexed), 16);
  TBitmap small(4, 4, pf8bit);
  ReduceBitmapColors(small, 16, 0);  // one colour: left as it is
  // A fresh 4 by 4 8-bit bitmap has one colour, fits 16, and keeps its format.
  EXPECT_EQ(small.PixelFormat(), pf8bit);

  // fixed palettes
  TBitmap grey(3, 1, pf24bit, RGB(128, 128, 128));
  ReduceBitmapColors(grey, 216, rcWeb);
  // Grey 128 maps to web level 153, as in the web lookup test.
  EXPECT_EQ(grey.GetPixel(0, 0), RGB(153, 153, 153));
  TBitmap w = RandomBitmap(30, 20, 8);
  ReduceBitmapColors(w, 20, rcWindows20 | rcDither);
  const auto& sys = Windows20Palette();
  for (TColor c : ColorsOf(w)) EXPECT_NE(std::find(sys.begin(), sys.end(), c), sys.end());
  TBitmap g = RandomBitmap(30, 20, 9);
  ReduceBitmapColors(g, 4, rcWindowsGray);
  // Every grey palette colour has equal red and blue.
  for (TColor c : ColorsOf(g)) EXPECT_EQ(GetRValue(c), GetBValue(c));

  // a caller's palette, and the same with room kept (replaced by an optimised one)
  TPalette given{RGB(255, 0, 0), RGB(0, 0, 255)};
  TBitmap p = RandomBitmap(30, 20, 10);
  ReduceBitmapColors(p, 16, rcGivenPalette, &given);
  for (TColor c : ColorsOf(p)) EXPECT_TRUE(c == given[0] || c == given[1]);
  TBitmap pk = RandomBitmap(30, 20, 10);
  // With room kept, the two-colour given palette is replaced by an optimised one, so more than two
  // colours appear.
  ReduceBitmapColors(pk, 256, rcGivenPalette | rcKeepTransparentEntries, &given);
  EXPECT_GT(CountBitmapColors(pk), 2);
  EXPECT_LE(CountBitmapColors(pk), 254);
  TBitmap h = RandomBitmap(60, 50, 12);
  ReduceBitmapColors(h, 256, rcWindows256 | rcKeepTransparentEntries);
  EXPECT_LE(CountBitmapColors(h), 254);

  // out of range
  TBitmap o = RandomBitmap(10, 10, 13);
  TBitmap oref = o.Clone();
  // A count of 0, a count of 257, and a given-palette request with a null palette each leave the
  // picture untouched.
  ReduceBitmapColors(o, 0, 0);
  ReduceBitmapColors(o, 257, 0);
  ReduceBitmapColors(o, 16, rcGivenPalette, nullptr);
  EXPECT_TRUE(SameBitmaps(o, oref));
  TBitmap empty;
  ReduceBitmapColors(empty, 16, 0);
  EXPECT_TRUE(empty.Empty());
}

TEST(ReduceBitmapColors, InPlaceResultEqualsThe8BitMapping) {
  TBitmap photo = RandomBitmap(90, 70, 14);
  for (int options : {0, rcDither}) {
    TBitmap b = photo.Clone();
    ReduceBitmapColors(b, 256, options);
    // The in-place result must equal the route built from a 256-entry optimised palette of the
    // original, mapped to indices with the same dither and widened back to 24 bits.
    TPalette pal = CreateOptimizedPalette(photo, 256, 8, false);
    TBitmap idx = ReduceColors(photo, rmPalette, options & rcDither, 8, &pal);
    idx.SetPixelFormat(pf24bit);
    EXPECT_TRUE(SameBitmaps(b, idx));
  }
}

TEST(Ditherers, PixelByPixelEqualsTheRowMapping) {
  TBitmap src = RandomBitmap(23, 11, 30);
  TPalette pal = RefOctreePalette(src, 20);
  TBitmap rows = ReduceColors(src, rmPalette, true, 8, &pal);
  TFastColorLookup lookup(pal);
  // The ditherer and the engine step alongside the row mapping: Column gives the next x in scan
  // order, Dither consumes it, and NextLine ends the row.
  TFloydSteinbergDitherer fs(src.Width(), pal);
  TNetscapeColorLookup web;
  TDitherEngine nearest(src.Width());
  TBitmap webRows = ReduceColors(src, rmNetscape, false, 8);
  for (int y = 0; y < src.Height(); ++y) {
    // Even rows run left to right and odd rows right to left.
    ASSERT_EQ(fs.Direction(), y % 2 == 0 ? 1 : -1);
    for (int k = 0; k < src.Width(); ++k) {
      const int x = fs.Column();
      ASSERT_EQ(x, y % 2 == 0 ? k : src.Width() - 1 - k);
      const uint8_t* p = Px(src, x, y);
      ASSERT_EQ(fs.Dither(lookup, p[2], p[1], p[0]), int(rows.GetPixelIndex(x, y))) << x << "," << y;
      const int nx = nearest.Column();
      const uint8_t* q = Px(src, nx, y);
      // The engine with the web lookup and no diffusion must match rmNetscape without dithering.
      ASSERT_EQ(nearest.Dither(web, q[2], q[1], q[0]), int(webRows.GetPixelIndex(nx, y)));
    }
    fs.NextLine();
    nearest.NextLine();
  }
}

// --- Indexed colours ---------------------------------------------------------------

namespace {
TIndexedColorParams Optimized(int choice, bool diffusion = true) {
  return {ipOptimized, choice, diffusion, spWeb216};
}
// System params fix choice 5 with diffusion on, so only the palette index varies.
TIndexedColorParams System(int palette) { return {ipSystem, 5, true, palette}; }
}  // namespace

// An optimised choice converts only a picture whose document records more colours than
// it has; a system palette converts whatever is recorded.
TEST(IndexedColors, ReductionNeededByChoiceAndRecordedCount) {
  const int recorded[] = {0, 2, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 256, 257, 16777216};
  // each optimised choice and the first recorded count it converts
  const int first[kOptimizedCountChoices] = {9, 17, 33, 65, 129, 257};
  for (int choice = 0; choice < kOptimizedCountChoices; ++choice)
    for (int n : recorded) EXPECT_EQ(IndexedReductionNeeded(Optimized(choice), n), n >= first[choice]) << choice << " " << n;
  for (int palette = 0; palette < kSystemPaletteCount; ++palette)
    for (int n : recorded) EXPECT_TRUE(IndexedReductionNeeded(System(palette), n)) << palette << " " << n;
}

// What a document records once converted, for each of the thirteen choices.
TEST(IndexedColors, RecordedCountOfEachChoice) {
  const int optimized[kOptimizedCountChoices] = {8, 16, 32, 64, 128, 256};
  for (int choice = 0; choice < kOptimizedCountChoices; ++choice)
    for (bool diffusion : {true, false}) EXPECT_EQ(IndexedColorCount(Optimized(choice, diffusion)), optimized[choice]);
  const int system[kSystemPaletteCount] = {2, 2, 4, 16, 256, 20, 256};
  for (int palette = 0; palette < kSystemPaletteCount; ++palette)
    EXPECT_EQ(IndexedColorCount(System(palette)), system[palette]) << palette;
}

// Each choice converts the whole picture as its kernels run on a copy do.
TEST(IndexedColors, EachChoiceIsItsKernels) {
  const TBitmap photo = RandomBitmap(96, 64, 21);
  const TRect all = GetBitmapRect(photo);
  // Each row pairs a parameter set with the kernel sequence that must give the same picture on a
  // separate copy.
  const struct {
    TIndexedColorParams params;
    std::function<void(TBitmap&)> kernels;
  } rows[] = {
      {Optimized(0), [](TBitmap& b) { ReduceBitmapColors(b, 8, rcDither); }},
      {Optimized(2, false), [](TBitmap& b) { ReduceBitmapColors(b, 32, 0); }},
      {Optimized(5), [](TBitmap& b) { ReduceBitmapColors(b, 256, rcDither | rcKeepTransparentEntries); }},
      {Optimized(5, false), [](TBitmap& b) { ReduceBitmapColors(b, 256, rcKeepTransparentEntries); }},
      {System(spMonochrome), [&](TBitmap& b) { ThresholdRect(b, 128, clBlack, clWhite, all); }},
      {System(spMonochromeDithered),
       [&](TBitmap& b) {
         // First dithers to black and white, then thresholds at 128.
         DitherBlackWhiteRect(b, all);
         ThresholdRect(b, 128, clBlack, clWhite, all);
       }},
      {System(spGray4), [](TBitmap& b) { ReduceBitmapColors(b, 4, 17); }},
      {System(spGray16),
       [&](TBitmap& b) {
         GrayscaleRect(b, all);
         ReduceBitmapColors(b, 16, 1);
       }},
      {System(spGray256),
       [&](TBitmap& b) {
         GrayscaleRect(b, all);
         // Merging two grey levels leaves 254, which the ramp check below confirms.
         ReplaceColorRect(b, 0x020202, 0x030303, 0, all);
         ReplaceColorRect(b, 0xFCFCFC, 0xFDFDFD, 0, all);
         ReduceBitmapColors(b, 256, 65);
       }},
      {System(spWindows20), [](TBitmap& b) { ReduceBitmapColors(b, 20, 9); }},
      {System(spWeb216), [](TBitmap& b) { ReduceBitmapColors(b, 256, 97); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.params.Kind << " " << row.params.Optimized << " " << row.params.System);
    TBitmap ours = photo.Clone(), kernels = photo.Clone();
    ReduceToIndexedColors(ours, row.params);
    row.kernels(kernels);
    EXPECT_TRUE(SameBitmaps(ours, kernels));
    // A converted picture never holds more colours than its choice records.
    EXPECT_LE(CountBitmapColors(ours), IndexedColorCount(row.params));
  }
  // The greys keep every level but 2 and 252, each merged into the next.
  TBitmap ramp(256, 1);
  // Builds one pixel for each of the 256 grey levels.
  for (int v = 0; v < 256; ++v) ramp.SetPixel(v, 0, RGB(v, v, v));
  ReduceToIndexedColors(ramp, System(spGray256));
  EXPECT_EQ(CountBitmapColors(ramp), 254);
  EXPECT_EQ(ramp.GetPixel(2, 0), RGB(3, 3, 3));
  EXPECT_EQ(ramp.GetPixel(252, 0), RGB(253, 253, 253));
  // Values outside their ranges change nothing.
  for (TIndexedColorParams outside : {TIndexedColorParams{2, 5, true, 0}, TIndexedColorParams{ipSystem, 5, true, 7},
                                      TIndexedColorParams{ipOptimized, 6, true, 0}}) {
    TBitmap b = photo.Clone();
    ReduceToIndexedColors(b, outside);
    EXPECT_TRUE(SameBitmaps(b, photo));
  }
}
