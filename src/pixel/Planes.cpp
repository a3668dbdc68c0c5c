/*
 * Gathers one byte of each 3-byte pixel into a plane, and spreads a plane (or one value under
 * flags) back to all three bytes. Where AVX-512 VBMI is present, a 64-pixel vector loop runs first
 * and a scalar loop finishes the remaining pixels; otherwise the scalar loop does them all. The
 * grey tests compare the three bytes of each pixel, and a rectangle's rows are split among threads
 * that share one flag.
 */
#include "pixel/Planes.h"

#include <atomic>

#include "platform/core/Parallel.h"

namespace qm {

void ChannelPlane(const uint8_t* px, int n, int channel, uint8_t* out) {
  int i = 0;
#if QM_PLANES_VBMI
  for (; i + 64 <= n; i += 64) _mm512_storeu_si512(out + i, Plane64(px + 3 * i, channel));
#endif
  for (; i < n; ++i) out[i] = px[3 * i + channel];
}

void SpreadPlane(const uint8_t* v, int n, uint8_t* px) {
  int i = 0;
#if QM_PLANES_VBMI
  for (; i + 64 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(v + i);
    uint8_t* p = px + 3 * i;
    for (int r = 0; r < 3; ++r) _mm512_storeu_si512(p + 64 * r, Spread64(x, r));
  }
#endif
  for (; i < n; ++i) px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = v[i];
}

void SpreadPlaneStreaming(const uint8_t* v, int n, uint8_t* px) {
  int i = 0;
#if QM_PLANES_VBMI
  // Plain stores up to the first pixel whose bytes start a 64-byte line (3 * lead = -px
  // modulo 64; 43 is the inverse of 3), then whole lines past the caches.
  const int lead = int(((64 - (reinterpret_cast<uintptr_t>(px) & 63)) * 43) & 63);
  // With px 10 bytes past a line start, lead = (54 * 43) & 63 = 18, and 3 * 18 = 54 bytes reach
  // the next line; an aligned px gives lead 0. The loop also stops at n for short rows.
  for (; i < lead && i < n; ++i) px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = v[i];
  for (; i + 64 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(v + i);
    uint8_t* p = px + 3 * i;
    for (int r = 0; r < 3; ++r) _mm512_stream_si512(reinterpret_cast<__m512i*>(p + 64 * r), Spread64(x, r));
  }
#endif
  for (; i < n; ++i) px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = v[i];
}

void SpreadValueWhere(const uint8_t* flags, int n, uint8_t value, uint8_t* px) {
  int i = 0;
#if QM_PLANES_VBMI
  const __m512i fill = _mm512_set1_epi8(char(value));
  for (; i + 64 <= n; i += 64) {
    const __m512i f = _mm512_loadu_si512(flags + i);
    // m has a bit for each nonzero flag, and a block of 64 pixels with no flag set is skipped
    // without touching px. Each set bit becomes a 0xFF byte and is spread to its pixel's three
    // bytes; the top bits then form the store mask, so unflagged bytes are never written.
    const __mmask64 m = _mm512_test_epi8_mask(f, f);
    if (!m) continue;
    const __m512i on = _mm512_movm_epi8(m);
    uint8_t* p = px + 3 * i;
    for (int r = 0; r < 3; ++r)
      _mm512_mask_storeu_epi8(p + 64 * r, _mm512_movepi8_mask(Spread64(on, r)), fill);
  }
#endif
  for (; i < n; ++i)
    if (flags[i]) px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = value;
}

void TGreyRows::WriteWhere(int y, int x, int n, const uint8_t* __restrict flags, uint8_t value) const {
  // A 24-bit row goes through the three-byte spread; a plane takes a per-byte select, which leaves
  // unflagged levels as they were.
  if (!plane_) return SpreadValueWhere(flags, n, value, At(y, x));
  uint8_t* __restrict p = At(y, x);
  for (int i = 0; i < n; ++i) p[i] = flags[i] ? value : p[i];
}

bool IsGreyRow(const uint8_t* px, int n) {
  int i = 0;
#if QM_PLANES_VBMI
  for (; i + 64 <= n; i += 64) {
    const uint8_t* p = px + 3 * i;
    const __m512i b = Plane64(p, 0), g = Plane64(p, 1), r = Plane64(p, 2);
    // A pixel is grey when blue equals green and blue equals red; any mismatch among the 64 pixels
    // ends the test.
    if (_mm512_cmpneq_epi8_mask(b, g) | _mm512_cmpneq_epi8_mask(b, r)) return false;
  }
#endif
  for (; i < n; ++i)
    if (px[3 * i] != px[3 * i + 1] || px[3 * i] != px[3 * i + 2]) return false;
  return true;
}

bool IsGreyRect(const TBitmap& bmp, const TRect& r) {
  std::atomic<bool> grey{true};
  ParallelPieces(r.Top, r.Bottom, 64, int64_t(r.Width()) * r.Height(), [&](int y0, int y1) {
    // Each worker checks the shared flag before each row, so once any thread finds a pixel that is
    // not grey, the others stop at their next row. Relaxed order is enough because the flag only
    // goes from true to false.
    for (int y = y0; y < y1 && grey.load(std::memory_order_relaxed); ++y)
      if (!IsGreyRow(bmp.ScanLine(y) + ptrdiff_t(r.Left) * 3, r.Width())) grey.store(false, std::memory_order_relaxed);
  });
  return grey.load();
}

}  // namespace qm
