#pragma once
// The bytes of a 24-bit row taken apart by channel: one channel as a plane of a byte a
// pixel, and a plane put back into the three bytes of each pixel. Grey masks keep their
// value in the first byte of a pixel and write all three; the kernels that work on such
// masks a row at a time go through a plane, where their arithmetic is plain byte
// arithmetic that vectorises. Where the machine has AVX-512 VBMI these run 64 pixels at
// a time through byte permutes; elsewhere (and for the last pixels of a row) one by one.
#include <cstdint>
#include <cstring>

#include "platform/core/Bitmap.h"
#include "platform/core/Types.h"

#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
#include <immintrin.h>
#define QM_PLANES_VBMI 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics start from an undefined vector it then warns about, in
// every file that inlines them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace qm {

#if QM_PLANES_VBMI
// Tables of byte permutes over 64 pixels (192 bytes, three registers a, b, c).
// Gathering channel k, pixel j's byte 3j + k is picked from (a, b) below 128 and from
// (b, c) from 128 on; spreading, byte j of register r belongs to pixel (64r + j) / 3.
struct TPermuteTables {
  alignas(64) uint8_t fromAB[3][64];
  alignas(64) uint8_t fromBC[3][64];
  uint64_t useBC[3];
  alignas(64) uint8_t spread[3][64];
};

constexpr TPermuteTables MakePermuteTables() {
  TPermuteTables t{};
  for (int k = 0; k < 3; ++k) {
    t.useBC[k] = 0;
    for (int j = 0; j < 64; ++j) {
      const int at = 3 * j + k;
      t.fromAB[k][j] = uint8_t(at & 127);
      t.fromBC[k][j] = uint8_t((at - 64) & 127);
      if (at >= 128) t.useBC[k] |= uint64_t(1) << j;
    }
    for (int j = 0; j < 64; ++j) t.spread[k][j] = uint8_t((64 * k + j) / 3);
  }
  return t;
}
inline constexpr TPermuteTables kPermuteTables = MakePermuteTables();

// Channel k of the 64 pixels at px.
inline __m512i Plane64(const uint8_t* px, int k) {
  const __m512i a = _mm512_loadu_si512(px), b = _mm512_loadu_si512(px + 64), c = _mm512_loadu_si512(px + 128);
  const __m512i lo = _mm512_permutex2var_epi8(a, _mm512_load_si512(kPermuteTables.fromAB[k]), b);
  const __m512i hi = _mm512_permutex2var_epi8(b, _mm512_load_si512(kPermuteTables.fromBC[k]), c);
  return _mm512_mask_blend_epi8(kPermuteTables.useBC[k], lo, hi);
}
// Register r (0, 1, 2) of the 192 bytes that repeat each of the 64 values three times.
inline __m512i Spread64(__m512i v, int r) {
  return _mm512_permutexvar_epi8(_mm512_load_si512(kPermuteTables.spread[r]), v);
}

// A 256-entry byte table in four registers; a look-up of 64 bytes is two two-register
// permutes (each covers 128 entries through the low seven bits of the index) and a
// blend on the top bit.
struct TByteTable {
  __m512i q0, q1, q2, q3;
  explicit TByteTable(const uint8_t* t)
      : q0(_mm512_loadu_si512(t)), q1(_mm512_loadu_si512(t + 64)), q2(_mm512_loadu_si512(t + 128)),
        q3(_mm512_loadu_si512(t + 192)) {}
  __m512i operator()(__m512i x) const {
    const __m512i lo = _mm512_permutex2var_epi8(q0, x, q1), hi = _mm512_permutex2var_epi8(q2, x, q3);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
  }
};
#endif

// out[i] = px[3 * i + channel] for i < n (channel 0, 1 or 2).
void ChannelPlane(const uint8_t* px, int n, int channel, uint8_t* out);
// px[3 * i], px[3 * i + 1] and px[3 * i + 2] = v[i] for i < n.
void SpreadPlane(const uint8_t* v, int n, uint8_t* px);
// The same for pixels nothing reads again soon (a large picture's last pass): where the
// machine has AVX-512 VBMI, the whole 64-byte lines go past the caches, so that the
// lines need not be read in first. A thread calls StreamingFence before other threads
// read what it wrote so.
void SpreadPlaneStreaming(const uint8_t* v, int n, uint8_t* px);
inline void StreamingFence() {
#if QM_PLANES_VBMI
  _mm_sfence();
#endif
}
// The same with one value, only for the pixels whose flag is not 0; the other pixels
// keep their bytes.
void SpreadValueWhere(const uint8_t* flags, int n, uint8_t value, uint8_t* px);
// True when every one of the n pixels has three equal bytes.
bool IsGreyRow(const uint8_t* px, int n);
// The same for every pixel of a rect of a 24-bit bitmap (clipped already, not empty),
// the rows shared among the threads; stops at the first pixel that is not grey.
bool IsGreyRect(const TBitmap& bmp, const TRect& rect);

// The levels of a grey picture a row at a time, wherever they are kept: in the first
// byte of each pixel of a 24-bit bitmap (a write goes to all three), or in an 8-bit
// plane, a byte a pixel (its palette plays no part). A chain of kernels that takes
// either keeps one plane from its first step to its last and writes the three bytes of
// each pixel once, where each step on the bitmap would gather and spread them again.
class TGreyRows {
 public:
  explicit TGreyRows(TBitmap& bmp) : bmp_(&bmp), plane_(bmp.PixelFormat() == pf8bit) {}
  bool IsPlane() const { return plane_; }
  // Bytes a pixel: 1 in a plane, 3 in a bitmap.
  int PixelBytes() const { return plane_ ? 1 : 3; }
  // Where row y's pixel x lies.
  uint8_t* At(int y, int x) const { return bmp_->ScanLine(y) + ptrdiff_t(x) * PixelBytes(); }
  // The n levels of row y from pixel x: the plane's own bytes, or gathered into
  // scratch (n bytes).
  const uint8_t* Read(int y, int x, int n, uint8_t* scratch) const {
    const uint8_t* p = At(y, x);
    if (plane_) return p;
    ChannelPlane(p, n, 0, scratch);
    return scratch;
  }
  // Where the levels of row y from pixel x are best made before Write: the plane's own
  // bytes, or scratch.
  uint8_t* Place(int y, int x, uint8_t* scratch) const { return plane_ ? At(y, x) : scratch; }
  // Row y from pixel x takes the n levels (nothing to move when v is the row's place).
  void Write(int y, int x, int n, const uint8_t* v) const {
    uint8_t* p = At(y, x);
    if (!plane_) SpreadPlane(v, n, p);
    else if (v != p) std::memcpy(p, v, size_t(n));
  }
  // The same with one value, only where the flag is not 0.
  void WriteWhere(int y, int x, int n, const uint8_t* flags, uint8_t value) const;

 private:
  TBitmap* bmp_;
  bool plane_;
};

}  // namespace qm
