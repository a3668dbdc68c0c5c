#include "pixel/Convolution.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pixel/AreaChassis.h"
#include "pixel/ImgUtils.h"
#include "pixel/Planes.h"
#include "platform/core/Parallel.h"

#if defined(__AVX512BW__) || defined(__AVX2__)
#include <immintrin.h>
#define QM_CONVOLVE_PAIRS 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics start from an undefined vector it then warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace qm {

const TConvolutionMatrix kConvolutionPresets[kConvolutionPresetCount] = {
    {{0, 0, 0, 0, 1, 1, 0, 1, 1}, 4, 0, 0},
    {{1, 2, 1, 2, 20, 2, 1, 2, 1}, 32, 0, 0},
    {{-1, -2, -1, -2, 28, -2, -1, -2, -1}, 16, 0, 0},
    {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0, 0},
    {{-5, -5, -5, -5, 42, -5, -5, -5, -5}, 2, 0, 0},
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0, 0},
    {{0, 1, 0, 1, 1, -1, 0, -1, 0}, 1, 0, 0},
    {{0, 2, 0, 2, 1, -2, 0, -2, 0}, 1, 0, 0},
    {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1, 0, 1},
    {{5, 5, 5, 5, -41, 5, 5, 5, 5}, 1, 1, 1},
    {{0, -3, -3, 0, 6, 0, 0, 0, 0}, 1, 1, 1},
    {{0, 2, 0, 2, 7, -2, 0, -2, 0}, 7, 0, 0},
    {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, 0},
};

namespace {

// The three source rows of one output row, each at the rect's left edge.
struct Rows {
  const uint8_t* above;
  const uint8_t* row;
  const uint8_t* below;
};

// What a row needs to know of the matrix, worked out once per call.
struct Plan {
  int32_t w[9];
  int32_t divisor;
  bool grey, invert;
  int n;           // pixels in a row of the rect
  int shift;       // divisor = 1 << shift, or -1
  int64_t bound;   // the largest |sum| a matrix can reach: 255 * sum of |weights|
  // Every weight fits a signed byte: the 16-bit sums may be made by byte pairs.
  bool byteWeights;
};

inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

inline uint8_t Finish(int32_t v, bool invert) {
  const int u = v < 0 ? 0 : (v > 255 ? 255 : v);
  return uint8_t(invert ? 255 - u : u);
}

// The divided (not yet clamped) values of pixel x, its neighbours outside the rect
// replaced by the edge. 32-bit signed arithmetic that wraps, as the stored matrices of
// custom filters may overflow it.
void ExactValues(const Plan& p, const Rows& r, int x, int32_t v[3]) {
  const int xs[3] = {x > 0 ? x - 1 : x, x, x + 1 < p.n ? x + 1 : x};
  const uint8_t* rows[3] = {r.above, r.row, r.below};
  for (int c = 0; c < 3; ++c) {
    int64_t s = 0;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) s += int64_t(p.w[3 * i + k]) * rows[i][3 * xs[k] + c];
    v[c] = Wrap32(int64_t(Wrap32(s)) / p.divisor);
  }
}

void FinishPixel(const Plan& p, int32_t v[3], uint8_t* out) {
  if (p.grey) v[0] = v[1] = v[2] = int32_t((int64_t(v[0]) + v[1] + v[2]) / 3);
  for (int c = 0; c < 3; ++c) out[c] = Finish(v[c], p.invert);
}

void ExactPixel(const Plan& p, const Rows& r, int x, uint8_t* out) {
  int32_t v[3];
  ExactValues(p, r, x, v);
  FinishPixel(p, v, out + 3 * x);
}

// Divisions that vectorise. A power of two shifts (rounding toward zero like the
// integer division); any other divisor goes through float, which truncates exactly
// for sums below 2^24: the quotient's rounding error stays below its distance to the
// next integer.
struct DivNone {
  template <class T>
  T operator()(T s) const { return s; }
};
struct DivShift {
  int k;
  template <class T>
  T operator()(T s) const {
    const T bias = T((s < 0 ? (T(1) << k) - 1 : 0));
    return T((s + bias) >> k);
  }
};
struct DivFloat {
  float d;
  int32_t operator()(int32_t s) const { return int32_t(float(s) / d); }
};

// The interior bytes of a row (pixels 1 .. n - 2), T wide enough for every sum. The
// loop over bytes treats the three channels alike: a neighbour is 3 bytes away.
template <class T, class Div, class Store>
void Interior(const Plan& p, const Rows& r, Div div, Store store) {
  const int32_t w0 = p.w[0], w1 = p.w[1], w2 = p.w[2], w3 = p.w[3], w4 = p.w[4], w5 = p.w[5], w6 = p.w[6],
                w7 = p.w[7], w8 = p.w[8];
  const uint8_t* a = r.above;
  const uint8_t* c = r.row;
  const uint8_t* b = r.below;
  const int end = 3 * (p.n - 1);
  for (int i = 3; i < end; ++i) {
    const T s = T(w0 * a[i - 3] + w1 * a[i] + w2 * a[i + 3] + w3 * c[i - 3] + w4 * c[i] + w5 * c[i + 3] +
                  w6 * b[i - 3] + w7 * b[i] + w8 * b[i + 3]);
    store(i, div(s));
  }
}

// FinishPixel over the interior pixels 1 .. n - 2 of a row, their divided values in
// scratch (3n values, then room for n levels): the grey levels (below 2^24 each, their
// sum fits 32 bits) gathered, then spread over the pixels.
void GreyInterior(const int32_t* __restrict scratch, int n, bool invert, uint8_t* __restrict out) {
  uint8_t* __restrict levels = reinterpret_cast<uint8_t*>(const_cast<int32_t*>(scratch) + 3 * size_t(n));
  const int flip = invert ? 255 : 0;
  for (int x = 1; x + 1 < n; ++x) {
    const int32_t v = (scratch[3 * x] + scratch[3 * x + 1] + scratch[3 * x + 2]) / 3;
    const int u = v < 0 ? 0 : (v > 255 ? 255 : v);
    levels[x] = uint8_t(u ^ flip);  // 255 - u for 0 <= u <= 255
  }
  SpreadPlane(levels + 1, n - 2, out + 3);
}

// The scratch a grey row needs, in 32-bit values.
size_t GreyScratch(int n) { return size_t(n) * 3 + size_t(n) / 4 + 1; }

#if QM_CONVOLVE_PAIRS
// The interior of a row in 16-bit sums made by pairs of bytes: a multiply-add of
// unsigned bytes by signed byte weights sums two products into each 16-bit lane, so
// the nine taps take five (the ninth paired with a weight of 0). The two rows of a
// pair are interleaved byte by byte, which the saturating pack back to bytes undoes
// (both work within 128-bit lanes), and that pack is the clamp to 0..255. No pair and
// no partial sum leaves 16 bits when 255 * sum of |weights| stays below 32768, so the
// lanes hold the exact sums, and a divisor that is a power of two is a shift. Widening
// every byte to 16 bits and multiplying it took twice the instructions: on this
// machine (Zen 4) 40 rows of 2000 pixels in the first level cache took 45 us that
// way, 26 us by pairs.
#if defined(__AVX512BW__)
struct PairLanes {
  using V = __m512i;
  static constexpr int kBytes = 64;
  static V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
  static V Splat(int16_t v) { return _mm512_set1_epi16(v); }
  static V Lo(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
  static V Hi(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
  static V MulAdd(V bytes, V weights) { return _mm512_maddubs_epi16(bytes, weights); }
  static V Add(V a, V b) { return _mm512_add_epi16(a, b); }
  static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  static V ShiftRight(V a, __m128i k) { return _mm512_sra_epi16(a, k); }
  static V Pack(V lo, V hi) { return _mm512_packus_epi16(lo, hi); }
};
#else
struct PairLanes {
  using V = __m256i;
  static constexpr int kBytes = 32;
  static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V Splat(int16_t v) { return _mm256_set1_epi16(v); }
  static V Lo(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V Hi(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V MulAdd(V bytes, V weights) { return _mm256_maddubs_epi16(bytes, weights); }
  static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V ShiftRight(V a, __m128i k) { return _mm256_sra_epi16(a, k); }
  static V Pack(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
};
#endif

// Two byte weights as the 16-bit lane a multiply-add reads: the first for the byte of
// the first row of the pair (the low byte of each interleaved pair).
inline int16_t WeightPair(int32_t first, int32_t second) {
  return int16_t(uint16_t(uint8_t(int8_t(first)) | uint16_t(uint8_t(int8_t(second))) << 8));
}

// False when the interior is narrower than a block: the caller's loop makes it.
bool PairInterior(const Plan& p, const Rows& r, uint8_t* out) {
  using L = PairLanes;
  constexpr int K = L::kBytes;
  const int end = 3 * (p.n - 1);  // interior bytes 3 .. end - 1
  if (end - 3 < K) return false;
  const L::V w01 = L::Splat(WeightPair(p.w[0], p.w[1])), w23 = L::Splat(WeightPair(p.w[2], p.w[3])),
             w45 = L::Splat(WeightPair(p.w[4], p.w[5])), w67 = L::Splat(WeightPair(p.w[6], p.w[7])),
             w8 = L::Splat(WeightPair(p.w[8], 0));
  // A negative sum gives 0 however its quotient is rounded, and a shift past 15 gives
  // 0 or -1: the shift alone divides.
  const int shift = p.shift;
  const __m128i count = _mm_cvtsi32_si128(shift);
  const L::V flip = L::Splat(p.invert ? int16_t(-1) : int16_t(0));
  const uint8_t* a = r.above;
  const uint8_t* c = r.row;
  const uint8_t* b = r.below;
  auto block = [&](int i) {
    const L::V a0 = L::Load(a + i - 3), a1 = L::Load(a + i), a2 = L::Load(a + i + 3);
    const L::V c0 = L::Load(c + i - 3), c1 = L::Load(c + i), c2 = L::Load(c + i + 3);
    const L::V b0 = L::Load(b + i - 3), b1 = L::Load(b + i), b2 = L::Load(b + i + 3);
    L::V lo = L::MulAdd(L::Lo(a0, a1), w01), hi = L::MulAdd(L::Hi(a0, a1), w01);
    lo = L::Add(lo, L::MulAdd(L::Lo(a2, c0), w23));
    hi = L::Add(hi, L::MulAdd(L::Hi(a2, c0), w23));
    lo = L::Add(lo, L::MulAdd(L::Lo(c1, c2), w45));
    hi = L::Add(hi, L::MulAdd(L::Hi(c1, c2), w45));
    lo = L::Add(lo, L::MulAdd(L::Lo(b0, b1), w67));
    hi = L::Add(hi, L::MulAdd(L::Hi(b0, b1), w67));
    lo = L::Add(lo, L::MulAdd(L::Lo(b2, b2), w8));
    hi = L::Add(hi, L::MulAdd(L::Hi(b2, b2), w8));
    if (shift > 0) {
      lo = L::ShiftRight(lo, count);
      hi = L::ShiftRight(hi, count);
    }
    L::Store(out + i, L::Xor(L::Pack(lo, hi), flip));  // 255 - v for 0 <= v <= 255
  };
  int i = 3;
  for (; i + K <= end; i += K) block(i);
  if (i < end) block(end - K);  // the last block overlaps the one before: same bytes again
  return true;
}
#endif

template <class T, class Div>
void FastRow(const Plan& p, const Rows& r, uint8_t* out, int32_t* scratch, Div div) {
  if (p.n >= 3) {
    if (p.grey) {
      Interior<T>(p, r, div, [scratch](int i, T v) { scratch[i] = v; });
      GreyInterior(scratch, p.n, p.invert, out);
    } else if (p.invert) {
      Interior<T>(p, r, div, [out](int i, T v) { out[i] = uint8_t(255 - (v < 0 ? 0 : (v > 255 ? 255 : v))); });
    } else {
      Interior<T>(p, r, div, [out](int i, T v) { out[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); });
    }
  }
  ExactPixel(p, r, 0, out);
  if (p.n > 1) ExactPixel(p, r, p.n - 1, out);
}

void ConvolveRow(const Plan& p, const Rows& r, uint8_t* out, int32_t* scratch) {
  // Narrow lanes when no sum can leave 16 bits, wide ones below 2^24, and the plain
  // arithmetic for anything larger.
  if (p.shift >= 0 && p.bound < 32768) {
#if QM_CONVOLVE_PAIRS
    if (p.byteWeights && !p.grey && PairInterior(p, r, out)) {
      ExactPixel(p, r, 0, out);
      ExactPixel(p, r, p.n - 1, out);
      return;
    }
#endif
    if (p.shift == 0) FastRow<int16_t>(p, r, out, scratch, DivNone{});
    else FastRow<int16_t>(p, r, out, scratch, DivShift{p.shift});
  } else if (p.bound < (int64_t(1) << 24)) {
    if (p.shift == 0) FastRow<int32_t>(p, r, out, scratch, DivNone{});
    else if (p.shift > 0) FastRow<int32_t>(p, r, out, scratch, DivShift{p.shift});
    else FastRow<int32_t>(p, r, out, scratch, DivFloat{float(p.divisor)});
  } else {
    for (int x = 0; x < p.n; ++x) ExactPixel(p, r, x, out);
  }
}

Plan MakePlan(const TConvolutionMatrix& m, int n) {
  Plan p{};
  int64_t sum = 0;
  p.byteWeights = true;
  for (int i = 0; i < 9; ++i) {
    p.w[i] = m.C[i];
    sum += std::abs(int64_t(m.C[i]));
    p.byteWeights = p.byteWeights && m.C[i] >= -128 && m.C[i] <= 127;
  }
  p.divisor = m.Divisor == 0 ? 1 : m.Divisor;
  p.grey = m.Grey != 0;
  p.invert = m.Invert != 0;
  p.n = n;
  p.bound = sum * 255;
  p.shift = -1;
  for (int k = 0; k < 31; ++k)
    if (p.divisor == (int32_t(1) << k)) p.shift = k;
  return p;
}

void ForceBitmap24(TBitmap& b) {
  if (b.PixelFormat() != pf24bit) b.SetPixelFormat(pf24bit);
}

}  // namespace

void Convolve3x3(TBitmap& dst, TBitmap& src, const TConvolutionMatrix& m, TRect rect) {
  if (&dst == &src) {
    Convolve3x3InPlace(dst, m, rect);
    return;
  }
  ForceBitmap24(src);
  ForceBitmap24(dst);
  if (dst.Width() != src.Width() || dst.Height() != src.Height()) dst.SetSize(src.Width(), src.Height());
  ClipRectToBitmap(rect, src);
  if (rect.IsEmpty()) return;
  const Plan p = MakePlan(m, rect.Width());
  const ptrdiff_t left = ptrdiff_t(rect.Left) * 3;
  ParallelRows(rect.Top, rect.Bottom, int64_t(rect.Width()) * rect.Height(), [&](int y0, int y1) {
    std::vector<int32_t> scratch(p.grey ? GreyScratch(p.n) : 0);
    for (int y = y0; y < y1; ++y) {
      const Rows r{src.ScanLine(y > rect.Top ? y - 1 : y) + left, src.ScanLine(y) + left,
                   src.ScanLine(y + 1 < rect.Bottom ? y + 1 : y) + left};
      ConvolveRow(p, r, dst.ScanLine(y) + left, scratch.data());
    }
  });
}

void Convolve3x3InPlace(TBitmap& bmp, const TConvolutionMatrix& m, TRect rect) {
  ForceBitmap24(bmp);
  ClipRectToBitmap(rect, bmp);
  if (rect.IsEmpty()) return;
  const Plan p = MakePlan(m, rect.Width());
  ForEachRowInPlace3(bmp, rect, p.grey ? GreyScratch(p.n) * sizeof(int32_t) : 0,
                     [&](const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, int,
                         uint8_t* scratch) {
                       const Rows r{above ? above : row, row, below ? below : row};
                       ConvolveRow(p, r, out, reinterpret_cast<int32_t*>(scratch));
                     });
}

void ApplyConvolutionPreset(TBitmap& dst, TBitmap& src, int index, TRect rect) {
  if (index < 0 || index >= kConvolutionPresetCount) return;
  Convolve3x3(dst, src, kConvolutionPresets[index], rect);
}

void ApplyConvolutionPresetInPlace(TBitmap& bmp, int index, TRect rect) {
  if (index < 0 || index >= kConvolutionPresetCount) return;
  Convolve3x3InPlace(bmp, kConvolutionPresets[index], rect);
}

TConvolutionMatrix CustomMatrix(const TCustomFilterParams& p) {
  return {{p.M0, p.M1, p.M2, p.M3, p.M4, p.M5, p.M6, p.M7, p.M8}, p.Divisor == 0 ? 1 : p.Divisor, 0, 0};
}

void CustomFilter(TBitmap& layer, TBitmap& source, const TCustomFilterParams& params, TRect rect) {
  if (InHardRange(params)) Convolve3x3(layer, source, CustomMatrix(params), rect);
}

}  // namespace qm
