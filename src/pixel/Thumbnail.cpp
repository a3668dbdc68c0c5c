#include "pixel/Thumbnail.h"

#include "pixel/ImgUtils.h"
#include "pixel/ImgZoom.h"
#include "pixel/RectUtils.h"
#include "pixel/Shadow.h"
#include "platform/core/Canvas.h"
#include "platform/core/Parallel.h"

#include <algorithm>
#include <vector>

namespace qm {

void DrawThumbnail(const TBitmap& source, TBitmap& target, TColor cellColor, int margin, int shadowWidth,
                   TColor surroundColor, bool smooth, TRect& imageRect) {
  imageRect = TRect{};
  TBitmapCanvas canvas(target);
  TRect cell{0, 0, target.Width(), target.Height()};
  if (shadowWidth > 0) {
    canvas.FillRect(cell, surroundColor);
    cell.Right -= shadowWidth;
    cell.Bottom -= shadowWidth;
    DrawCanvasShadow(canvas, cell, shadowWidth, 70, surroundColor, true, false);
  }
  canvas.FillRect(cell, cellColor);
  if (shadowWidth > 0) {
    // a one-pixel raised frame: light on the top and left, dark on the right and bottom
    const TColor light = 0xCCCCCC, dark = 0x555555;
    canvas.FillRect(TRect{cell.Left, cell.Top, cell.Right - 1, cell.Top + 1}, light);
    canvas.FillRect(TRect{cell.Left, cell.Top, cell.Left + 1, cell.Bottom - 1}, light);
    canvas.FillRect(TRect{cell.Right - 1, cell.Top, cell.Right, cell.Bottom}, dark);
    canvas.FillRect(TRect{cell.Left, cell.Bottom - 1, cell.Right, cell.Bottom}, dark);
    cell = TRect{cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1};
  }
  if (margin > 0) cell = TRect{cell.Left + margin, cell.Top + margin, cell.Right - margin, cell.Bottom - margin};
  TImageZoom zoom;
  zoom.SetAlignment(alCenter);
  zoom.SetBitmap(&source);
  zoom.SetTarget(&canvas);
  zoom.SetViewRect(cell);
  zoom.SetFitMode(fmFitWhole);
  if (zoom.Zoom() > 1.0) zoom.SetFitMode(fmActualSize);
  zoom.Halftone = smooth;
  zoom.DrawTo(false, imageRect);
}

namespace {

// The averages (a + c / 2) / c of a reduction, for counts c up to kExactCounts, as
// (a + c / 2) * m >> 32 with m the reciprocal of c rounded up to 32 fractional bits:
// exact whenever (a + c / 2) * c stays below 2^32, and an average of levels below 256
// is at most 256 c. Integer divisions, three per pixel, were most of the reduction.
constexpr uint64_t kExactCounts = 4096;

class TAverager {
 public:
  explicit TAverager(uint64_t most) : magic_(size_t(std::min(most, kExactCounts) + 1)) {
    for (uint64_t c = 1; c < magic_.size(); ++c) magic_[c] = ((uint64_t(1) << 32) + c - 1) / c;
  }
  // The multiplier of count c, 0 when c is beyond the table (then divide).
  uint64_t Magic(uint64_t c) const { return c < magic_.size() ? magic_[c] : 0; }
  static uint8_t Average(uint64_t sum, uint64_t c, uint64_t magic) {
    const uint64_t a = sum + c / 2;
    return uint8_t(magic ? (a * magic) >> 32 : a / c);
  }

 private:
  std::vector<uint64_t> magic_;
};

}  // namespace

void ReduceForThumbnail(const TBitmap& src, TRect srcRect, TBitmap& dst, int rowsPerPixel, TColor key,
                        TBitmap* keyMask) {
  if (src.PixelFormat() != pf24bit || dst.PixelFormat() != pf24bit || dst.Empty()) return;
  ClipRectToBitmap(srcRect, src);
  const int W = srcRect.Width(), H = srcRect.Height(), w = dst.Width(), h = dst.Height();
  if (w > W || h > H || rowsPerPixel < 1) return;
  const bool keyed = key != clNone;
  if (keyed && keyMask) *keyMask = TBitmap(w, h, pf24bit, clBlack);
  std::vector<int> edge(size_t(w) + 1);
  for (int i = 0; i <= w; ++i) edge[size_t(i)] = srcRect.Left + int(int64_t(i) * W / w);
  const TColor k = ColorToRGB(key);
  const uint8_t kb = GetBValue(k), kg = GetGValue(k), kr = GetRValue(k);
  int block = 1;
  for (int i = 0; i < w; ++i) block = std::max(block, edge[size_t(i) + 1] - edge[size_t(i)]);
  // a pixel reads at most rows x block pixels: the rows of a band are at most ceil(H / h)
  const TAverager averager(uint64_t(std::min<int64_t>(rowsPerPixel, (H + h - 1) / h)) * uint64_t(block));
  // Destination pixel i of a row from its sums over `read` pixels, c of them counted.
  auto put = [&](uint8_t* d, uint8_t* m, int i, uint64_t read, uint64_t c, uint64_t b, uint64_t g, uint64_t r) {
    if (c == 0) {
      d[3 * i] = kb, d[3 * i + 1] = kg, d[3 * i + 2] = kr;
    } else {
      const uint64_t magic = averager.Magic(c);
      d[3 * i] = TAverager::Average(b, c, magic);
      d[3 * i + 1] = TAverager::Average(g, c, magic);
      d[3 * i + 2] = TAverager::Average(r, c, magic);
    }
    if (m) m[3 * i] = m[3 * i + 1] = m[3 * i + 2] = TAverager::Average(255 * (read - c), read, averager.Magic(read));
  };
  // The sums of block i of row s, and how many pixels they count: with a key, its
  // pixels are left out.
  auto sumBlock = [&](const uint8_t* s, int i, uint32_t& b, uint32_t& g, uint32_t& rr, uint32_t& c) {
    const uint8_t* p = s + ptrdiff_t(edge[size_t(i)]) * 3;
    const uint8_t* end = s + ptrdiff_t(edge[size_t(i) + 1]) * 3;
    b = g = rr = c = 0;
    if (!keyed) {
      for (; p < end; p += 3) b += p[0], g += p[1], rr += p[2];
      c = uint32_t(edge[size_t(i) + 1] - edge[size_t(i)]);
    } else {
      for (; p < end; p += 3) {
        const bool other = p[0] != kb || p[1] != kg || p[2] != kr;
        b += other ? p[0] : 0, g += other ? p[1] : 0, rr += other ? p[2] : 0, c += other;
      }
    }
  };
  // Without a key, a row read once gives each pixel the average of its block straight
  // away, by the multiplier of the block's width.
  std::vector<uint64_t> widthMagic;
  if (!keyed && uint64_t(block) <= kExactCounts) {
    widthMagic.resize(size_t(w));
    for (int i = 0; i < w; ++i) widthMagic[size_t(i)] = averager.Magic(uint64_t(edge[size_t(i) + 1] - edge[size_t(i)]));
  }
  const int64_t work = int64_t(h) * std::min(rowsPerPixel, H / h + 1) * W;
  ParallelRows(0, h, work, [&](int y0, int y1) {
    // per destination column: channel sums and how many pixels counted, over the rows
    // read (64 bits: a block may span a whole side of the largest bitmap on many rows)
    std::vector<uint64_t> sum, counted;
    for (int y = y0; y < y1; ++y) {
      const int top = int(int64_t(y) * H / h), band = int(int64_t(y + 1) * H / h) - top;
      const int n = std::min(rowsPerPixel, band);
      uint8_t* d = dst.ScanLine(y);
      uint8_t* m = keyed && keyMask ? keyMask->ScanLine(y) : nullptr;
      if (n == 1 && !widthMagic.empty()) {
        const uint8_t* s = src.ScanLine(srcRect.Top + top + band / 2);
        const int* e = edge.data();
        const uint64_t* magic = widthMagic.data();
        for (int i = 0; i < w; ++i, d += 3) {
          uint64_t sb = 0, sg = 0, sr = 0;
          for (const uint8_t *p = s + ptrdiff_t(e[i]) * 3, *end = s + ptrdiff_t(e[i + 1]) * 3; p < end; p += 3)
            sb += p[0], sg += p[1], sr += p[2];
          const uint64_t half = uint64_t(e[i + 1] - e[i]) / 2;
          d[0] = uint8_t(((sb + half) * magic[i]) >> 32);
          d[1] = uint8_t(((sg + half) * magic[i]) >> 32);
          d[2] = uint8_t(((sr + half) * magic[i]) >> 32);
        }
        continue;
      }
      sum.assign(size_t(w) * 3, 0);
      counted.assign(size_t(w), 0);
      for (int r = 0; r < n; ++r) {
        const uint8_t* s = src.ScanLine(srcRect.Top + top + int((int64_t(2 * r + 1) * band) / (2 * n)));
        for (int i = 0; i < w; ++i) {
          uint32_t b, g, rr, c;
          sumBlock(s, i, b, g, rr, c);
          sum[size_t(i) * 3] += b, sum[size_t(i) * 3 + 1] += g, sum[size_t(i) * 3 + 2] += rr;
          counted[size_t(i)] += c;
        }
      }
      for (int i = 0; i < w; ++i)
        put(d, m, i, uint64_t(n) * uint64_t(edge[size_t(i) + 1] - edge[size_t(i)]), counted[size_t(i)],
            sum[size_t(i) * 3], sum[size_t(i) * 3 + 1], sum[size_t(i) * 3 + 2]);
    }
  });
}

}  // namespace qm
