/*
 * Reads the print resolution stored in image files of several formats, chosen by extension, and
 * writes a new one back. Each reader probes a fixed header, or walks a format's segments or chunks
 * through ReadAt, and returns 0 when nothing usable is found. GetFileResolution rounds that raw
 * value and falls back to 72. Writers patch BMP, JPEG, TIFF and the layered file in place at
 * offsets they check first. PNG is instead rewritten whole through an atomic stream carrying a
 * fresh pHYs chunk. The file also holds the extension tests and the choice of JPEG preview scale.
 */
#include "imagefiles/FormatProbes.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagefiles/LayeredFile.h"
#include "imagefiles/Metadata.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Numeric.h"
#include "platform/core/Stream.h"

#include <tiffio.h>

namespace qm {

namespace {

// --- Byte helpers ----------------------------------------------------------------------

uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Numbers of a TIFF structure in its byte order.
struct TiffOrder {
  bool big = false;
  // 'II' files store the low byte first; 'MM' files are big-endian.
  uint16_t U16(const uint8_t* p) const { return big ? Be16(p) : uint16_t(p[0] | (p[1] << 8)); }
  uint32_t U32(const uint8_t* p) const { return big ? Be32(p) : Le32(p); }
  void Put16(uint8_t* p, uint16_t v) const {
    if (big) PutBe16(p, v);
    else p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
  }
  void Put32(uint8_t* p, uint32_t v) const {
    if (big) PutBe32(p, v);
    else PutLe32(p, v);
  }
};

bool ReadAt(TStream& f, int64_t at, void* buf, size_t n) {
  // Refuses any read that would run past the end, so a truncated header fails instead of leaving
  // stale bytes. Size() - at is compared rather than at + n, which cannot overflow.
  if (at < 0 || at > f.Size() || int64_t(n) > f.Size() - at) return false;
  f.Seek(at);
  return f.Read(buf, n) == n;
}

void WriteAt(TStream& f, int64_t at, const void* buf, size_t n) {
  f.Seek(at);
  f.Write(buf, n);
}

constexpr double kCmPerInch = 2.54;
// Example: 3780 dots per metre gives 96.012, which GetFileResolution rounds to 96.0.
double DpiFromDotsPerMetre(double v) { return v / 100.0 * kCmPerInch; }

// --- Readers of the raw value (0: none) ---------------------------------------------------

double BmpResolution(TStream& f) {
  uint8_t h[46];
  // Bytes 14..17 hold the info header size, which must be at least 40 for the resolution fields to
  // exist. The horizontal pixels per metre sit at offset 38 and are read signed, so a negative
  // value ends up as the 72 default.
  if (!ReadAt(f, 0, h, sizeof h) || h[0] != 'B' || h[1] != 'M' || Le32(h + 14) < 40) return 0;
  return DpiFromDotsPerMetre(double(int32_t(Le32(h + 38))));
}

// XResolution (tag 282) and ResolutionUnit (296) of the first directory of the TIFF
// structure inside an EXIF segment.
double ExifResolution(const uint8_t* t, size_t n) {
  if (n < 8) return 0;
  TiffOrder o;
  // The TIFF header is a byte order mark, the number 42 and the offset of the first directory, all
  // relative to t.
  if (t[0] == 'M' && t[1] == 'M') o.big = true;
  else if (!(t[0] == 'I' && t[1] == 'I')) return 0;
  if (o.U16(t + 2) != 42) return 0;
  const uint32_t ifd = o.U32(t + 4);
  if (ifd > n || n - ifd < 2) return 0;
  // A directory is a 16-bit entry count followed by 12-byte entries: tag, type, count, and a
  // 4-byte value or offset. Entries past the buffer end stop the loop.
  const uint32_t count = o.U16(t + ifd);
  double value = 0;
  int unit = -1;
  bool haveValue = false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = size_t(ifd) + 2 + size_t(i) * 12;
    if (e + 12 > n) break;
    const uint16_t tag = o.U16(t + e), type = o.U16(t + e + 2);
    // Type 5 is a rational stored out of line, with numerator and denominator at the offset in the
    // value field. A zero denominator counts as 0.
    if (tag == 282 && type == 5) {
      const uint32_t at = o.U32(t + e + 8);
      if (at <= n && n - at >= 8) {
        const uint32_t num = o.U32(t + at), den = o.U32(t + at + 4);
        value = den == 0 ? 0.0 : double(num) / double(den);
        haveValue = true;
      }
    } else if (tag == 296 && type == 3) {
      // Type 3 is a short, kept inline in the value field.
      unit = o.U16(t + e + 8);
    }
  }
  if (!haveValue) return 0;
  // Unit 2 is inches and 3 centimetres. Without a unit entry, or with another unit, the result is
  // 0.
  if (unit == 2) return value;
  if (unit == 3) return value * kCmPerInch;
  return 0;
}

// The resolution of the EXIF segment among the application segments that follow the
// one at `at` (itself included), up to the first other marker; 0 without one.
double JpegExifResolution(TStream& f, int64_t at) {
  // Cameras and editors put a handful of application segments first: a few are walked.
  for (int k = 0; k < 16; ++k) {
    uint8_t m[4];
    // Only APP0..APP15 markers are walked. The 16-bit length counts itself but not the two marker
    // bytes, so the next segment starts at at + 2 + n.
    if (!ReadAt(f, at, m, sizeof m) || m[0] != 0xFF || m[1] < 0xE0 || m[1] > 0xEF) return 0;
    const size_t n = Be16(m + 2);
    if (n < 2) return 0;
    if (m[1] == 0xE1 && n >= 2 + 6) {
      std::vector<uint8_t> seg(n - 2);
      if (!ReadAt(f, at + 4, seg.data(), seg.size())) return 0;
      // The TIFF structure starts right after the six-byte "Exif" identifier.
      if (std::memcmp(seg.data(), "Exif\0\0", 6) == 0) return ExifResolution(seg.data() + 6, seg.size() - 6);
    }
    at += 2 + int64_t(n);
  }
  return 0;
}

double JpegResolution(TStream& f) {
  uint8_t h[18];
  // The SOI marker FF D8 must come first, and the next marker decides the path. APP0 is examined
  // as JFIF; APP1 is a possible EXIF segment at offset 2.
  if (!ReadAt(f, 0, h, 4) || h[0] != 0xFF || h[1] != 0xD8 || h[2] != 0xFF) return 0;
  if (h[3] == 0xE0) {
    if (!ReadAt(f, 0, h, sizeof h) || std::memcmp(h + 6, "JFIF", 5) != 0) return 0;
    // In the JFIF header, byte 13 is the unit and bytes 14..15 the horizontal density. An APP0 of
    // length 16 puts the next segment at 4 + 16 = 20.
    const int units = h[13];
    const double density = Be16(h + 14);
    if (units == 1) return density;
    if (units == 2) return density * kCmPerInch;
    // No unit, an aspect ratio only (libjpeg's default, what many cameras and libraries
    // write before their EXIF block): the EXIF resolution is the picture's.
    return JpegExifResolution(f, 4 + int64_t(Be16(h + 4)));
  }
  if (h[3] == 0xE1) return JpegExifResolution(f, 2);
  return 0;
}

int SilentTiffHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

double TiffResolution(const std::string& fileName) {
  // The open options route libtiff's errors and warnings to a handler that drops them, so a bad
  // file quietly yields 0. The 'm' mode letter turns off memory mapping.
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return 0;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, SilentTiffHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, SilentTiffHandler, nullptr);
  TIFF* tif = TIFFOpenExt(fileName.c_str(), "rm", opts);
  TIFFOpenOptionsFree(opts);
  if (!tif) return 0;
  float x = 0;
  uint16_t unit = RESUNIT_INCH;
  double value = 0;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) == 1 && std::isfinite(x)) {
    // The unit falls back to libtiff's default of inches when the file has none. Any other unit
    // gives 0.
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH) value = x;
    else if (unit == RESUNIT_CENTIMETER) value = double(x) * kCmPerInch;
  }
  TIFFClose(tif);
  return value;
}

double PcxResolution(TStream& f) {
  uint8_t h[16];
  // A PCX header begins with 0x0A, and bytes 12..13 hold the horizontal dots per inch,
  // little-endian.
  if (!ReadAt(f, 0, h, sizeof h) || h[0] != 0x0A) return 0;
  return double(h[12] | (h[13] << 8));
}

// Paint Shop Pro: the general image attributes block comes first; its resolution (a
// double) and metric byte sit at the same file offsets in every version.
double PspResolution(TStream& f) {
  static constexpr char kSig[] = "Paint Shop Pro Image File\n\x1a";
  uint8_t h[67];
  if (!ReadAt(f, 0, h, sizeof h) || std::memcmp(h, kSig, sizeof kSig - 1) != 0) return 0;
  // After the signature, the block marker "~BK\0" at 36 and a zero block id at 40..41 identify the
  // general attributes block.
  if (std::memcmp(h + 36, "~BK\0", 4) != 0 || (h[40] | (h[41] << 8)) != 0) return 0;
  uint64_t u = 0;
  // The eight bytes at 58 are little-endian. They are assembled into an integer, then copied
  // bitwise into the double.
  for (int i = 7; i >= 0; --i) u = (u << 8) | h[58 + i];
  double res;
  std::memcpy(&res, &u, 8);
  if (!std::isfinite(res)) return 0;
  // Metric byte 1 means per inch and 2 per centimetre; any other value gives 0.
  if (h[66] == 1) return res;
  if (h[66] == 2) return res * kCmPerInch;
  return 0;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

double PngResolution(TStream& f) {
  uint8_t sig[8];
  if (!ReadAt(f, 0, sig, 8) || std::memcmp(sig, kPngSignature, 8) != 0) return 0;
  int64_t at = 8;
  uint8_t c[17];
  // A chunk is length, type, data and a 4-byte CRC, hence the step of 12 + len. The walk ends at
  // the first IDAT or at a header that cannot be read.
  while (ReadAt(f, at, c, 8)) {
    const uint32_t len = Be32(c);
    if (std::memcmp(c + 4, "pHYs", 4) == 0) {
      if (len < 9 || !ReadAt(f, at + 8, c + 8, 9)) return 0;
      // pHYs data holds x and y pixels per unit, then a unit byte where 1 means metre. Any other
      // unit gives 0.
      return c[16] == 1 ? DpiFromDotsPerMetre(double(Be32(c + 8))) : 0;
    }
    if (std::memcmp(c + 4, "IDAT", 4) == 0) return 0;
    at += 12 + int64_t(len);
  }
  return 0;
}

double QxiResolution(TStream& f) {
  uint8_t h[kLayeredResolutionOffset + 4];
  if (!ReadAt(f, 0, h, sizeof h) || std::memcmp(h, kLayeredFileMagic, kLayeredFileMagicSize) != 0) return 0;
  // Stored in thousandths of a dot per inch, signed and little-endian, so 300000 reads as 300.0.
  return int32_t(Le32(h + kLayeredResolutionOffset)) / 1000.0;
}

template <class Probe>
double Probe1(const std::string& fileName, Probe probe) {
  // Any exception from opening or reading, such as a missing file, becomes 0, which
  // GetFileResolution turns into 72.
  try {
    TFileStream f(fileName, fmOpenRead);
    return probe(f);
  } catch (...) {
    return 0;
  }
}

// --- Writers --------------------------------------------------------------------------

bool PatchBmp(const std::string& fileName, double dpi) {
  TFileStream f(fileName, fmOpenReadWrite);
  uint8_t h[46];
  if (!ReadAt(f, 0, h, sizeof h) || h[0] != 'B' || h[1] != 'M' || Le32(h + 14) < 40) return false;
  uint8_t v[8];
  // Truncated, not rounded: 96 dpi is 3779.53 dots per metre and is written as 3779. The same
  // value goes into both the horizontal and vertical fields, at 38 and 42.
  const uint32_t ppm = uint32_t(Trunc(dpi * 100.0 / kCmPerInch));
  PutLe32(v, ppm);
  PutLe32(v + 4, ppm);
  WriteAt(f, 38, v, 8);
  f.Close();
  return true;
}

bool PatchJpeg(const std::string& fileName, double dpi) {
  TFileStream f(fileName, fmOpenReadWrite);
  uint8_t h[18];
  // Only a file whose first segment is a JFIF APP0 is patched. Byte 13 becomes 1 (dots per inch),
  // followed by equal X and Y densities.
  if (!ReadAt(f, 0, h, sizeof h) || h[0] != 0xFF || h[1] != 0xD8 || h[2] != 0xFF || h[3] != 0xE0 ||
      std::memcmp(h + 6, "JFIF", 5) != 0)
    return false;
  // The density field is 16 bits, so 0.4 dpi rounds to 0 and is raised to 1, and 100000 is cut to
  // 65535.
  const uint16_t d = uint16_t(std::clamp(RoundHalfEven(dpi), 1, 65535));
  uint8_t v[5] = {1};
  PutBe16(v + 1, d);
  PutBe16(v + 3, d);
  WriteAt(f, 13, v, 5);
  f.Close();
  return true;
}

bool PatchTiff(const std::string& fileName, double dpi) {
  TFileStream f(fileName, fmOpenReadWrite);
  uint8_t h[8];
  if (!ReadAt(f, 0, h, 8)) return false;
  TiffOrder o;
  if (h[0] == 'M' && h[1] == 'M') o.big = true;
  else if (!(h[0] == 'I' && h[1] == 'I')) return false;
  if (o.U16(h + 2) != 42) return false;
  // Only the first directory is examined, and all its 12-byte entries are read at once.
  const int64_t ifd = o.U32(h + 4);
  uint8_t cnt[2];
  if (!ReadAt(f, ifd, cnt, 2)) return false;
  const uint32_t count = o.U16(cnt);
  std::vector<uint8_t> entries(size_t(count) * 12);
  if (!ReadAt(f, ifd + 2, entries.data(), entries.size())) return false;
  int64_t xAt = -1, yAt = -1, unitAt = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + size_t(i) * 12;
    const uint16_t tag = o.U16(e), type = o.U16(e + 2);
    const uint32_t n = o.U32(e + 4);
    // X and Y resolution must each be a single rational whose 8 bytes lie inside the file. Without
    // both, nothing is written.
    if ((tag == 282 || tag == 283) && type == 5 && n == 1) {
      const int64_t at = o.U32(e + 8);
      if (at + 8 > f.Size()) return false;
      (tag == 282 ? xAt : yAt) = at;
    } else if (tag == 296 && type == 3 && n == 1) {
      // The file offset of the unit entry's inline value, which is overwritten with 2 (inch). A
      // file without such an entry keeps none, and the TIFF default of inches applies.
      unitAt = ifd + 2 + int64_t(i) * 12 + 8;
    }
  }
  if (xAt < 0 || yAt < 0) return false;
  uint8_t r[8];
  // Written as dpi x 100 over 100, which keeps two decimals: 300 dpi becomes 30000/100. The
  // numerator is at least 1.
  o.Put32(r, uint32_t(std::max(RoundHalfEven(dpi * 100.0), 1)));
  o.Put32(r + 4, 100);
  WriteAt(f, xAt, r, 8);
  WriteAt(f, yAt, r, 8);
  if (unitAt >= 0) {
    uint8_t u[2];
    o.Put16(u, 2);
    WriteAt(f, unitAt, u, 2);
  }
  f.Close();
  return true;
}

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  // Built once, on first use: the reflected CRC-32 table for polynomial 0xEDB88320, the checksum
  // PNG puts after each chunk.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Inverting before and after gives the standard value for crc = 0. It also lets an earlier
  // result be passed in to continue over more bytes.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Copies n bytes from the source's position to the target's.
bool CopyBytes(TStream& from, TStream& to, int64_t n, std::vector<uint8_t>& buf) {
  while (n > 0) {
    const size_t k = size_t(std::min<int64_t>(n, int64_t(buf.size())));
    // A short read, as when the source ends early, fails the copy. buf's size bounds each step.
    if (from.Read(buf.data(), k) != k) return false;
    to.Write(buf.data(), k);
    n -= int64_t(k);
  }
  return true;
}

bool PatchPng(const std::string& fileName, double dpi) {
  TFileStream src(fileName, fmOpenRead);
  uint8_t head[8 + 8 + 13 + 4];
  // Requires the signature followed by a 13-byte IHDR chunk. Those 33 bytes are copied unchanged,
  // so the new pHYs sits right after IHDR.
  if (!ReadAt(src, 0, head, sizeof head) || std::memcmp(head, kPngSignature, 8) != 0 || Be32(head + 8) != 13 ||
      std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  TAtomicFileStream dst(fileName);
  dst.Write(head, sizeof head);
  uint8_t phys[21];
  PutBe32(phys, 9);
  std::memcpy(phys + 4, "pHYs", 4);
  // 300 dpi gives 11811.02 dots per metre, written as 11811 for both axes with unit byte 1
  // (metre).
  const uint32_t ppm = uint32_t(std::max(RoundHalfEven(dpi * 100.0 / kCmPerInch), 0));
  PutBe32(phys + 8, ppm);
  PutBe32(phys + 12, ppm);
  phys[16] = 1;
  // The CRC covers the chunk type and its 9 data bytes, 13 bytes from offset 4.
  PutBe32(phys + 17, Crc32(phys + 4, 13));
  dst.Write(phys, sizeof phys);
  // The other chunks in order, without any pHYs of their own; what no longer walks
  // as chunks (a damaged tail) is copied as it is.
  std::vector<uint8_t> buf(1 << 16);
  int64_t at = sizeof head;
  const int64_t size = src.Size();
  while (at < size) {
    uint8_t c[8];
    src.Seek(at);
    // A chunk header that cannot be read, or a length reaching past the end, sends the rest of the
    // file through unchanged.
    const int64_t whole = ReadAt(src, at, c, 8) ? 12 + int64_t(Be32(c)) : -1;
    if (whole < 0 || whole > size - at) {
      src.Seek(at);
      if (!CopyBytes(src, dst, size - at, buf)) return false;
      break;
    }
    // Every pHYs met while walking chunks is left out.
    if (std::memcmp(c + 4, "pHYs", 4) != 0) {
      src.Seek(at);
      if (!CopyBytes(src, dst, whole, buf)) return false;
    }
    at += whole;
  }
  src.Close();
  // Commit is reached only after every chunk was copied and the source closed.
  dst.Commit();
  return true;
}

bool PatchQxi(const std::string& fileName, double dpi) {
  TFileStream f(fileName, fmOpenReadWrite);
  uint8_t h[kLayeredFileMagicSize];
  if (!ReadAt(f, 0, h, sizeof h) || std::memcmp(h, kLayeredFileMagic, kLayeredFileMagicSize) != 0 ||
      f.Size() < kLayeredResolutionOffset + 8)
    return false;
  uint8_t v[8];
  // Stored in thousandths, once per axis, so 72.5 dpi becomes 72500. The file must extend 8 bytes
  // past the resolution offset.
  const uint32_t stored = uint32_t(RoundHalfEven(dpi * 1000.0));
  PutLe32(v, stored);
  PutLe32(v + 4, stored);
  WriteAt(f, kLayeredResolutionOffset, v, 8);
  f.Close();
  return true;
}

}  // namespace

// --- Extension tests -----------------------------------------------------------------

std::string LowerExt(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of('/');
  // A dot before the last slash belongs to a folder name, so "photos.v2/scan" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = fileName.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

namespace {
bool ExtIn(const std::string& fileName, std::initializer_list<const char*> exts) {
  const std::string e = LowerExt(fileName);
  // The whole extension, dot included, must equal one of the list after lowering.
  for (const char* x : exts)
    if (e == x) return true;
  return false;
}
}  // namespace

bool IsBmpExt(const std::string& f) { return ExtIn(f, {".bmp", ".dib"}); }
bool IsRleExt(const std::string& f) { return ExtIn(f, {".rle"}); }
bool IsTiffExt(const std::string& f) { return ExtIn(f, {".tif", ".tiff"}); }
bool IsPngExt(const std::string& f) { return ExtIn(f, {".png"}); }
bool IsQxiExt(const std::string& f) { return ExtIn(f, {".qxi"}); }
bool IsPcxExt(const std::string& f) { return ExtIn(f, {".pcx", ".pcc", ".scr"}); }
bool IsPspExt(const std::string& f) { return ExtIn(f, {".psp"}); }
bool IsJpegExt(const std::string& f) { return ExtIn(f, {".jpg", ".jpeg", ".jpe", ".jfif"}); }

// --- Resolution ----------------------------------------------------------------------

double GetFileResolution(const std::string& fileName) {
  double raw = 0;
  // RLE files share the BMP header and its reader. PCX and PSP are read here, but
  // SetFileResolution has no writer for them.
  if (IsBmpExt(fileName) || IsRleExt(fileName)) raw = Probe1(fileName, BmpResolution);
  else if (IsJpegExt(fileName)) raw = Probe1(fileName, JpegResolution);
  else if (IsTiffExt(fileName)) raw = TiffResolution(fileName);
  else if (IsPcxExt(fileName)) raw = Probe1(fileName, PcxResolution);
  else if (IsPspExt(fileName)) raw = Probe1(fileName, PspResolution);
  else if (IsPngExt(fileName)) raw = Probe1(fileName, PngResolution);
  else if (IsQxiExt(fileName)) raw = Probe1(fileName, QxiResolution);
  // A value that rounds to 0 is no resolution either: callers divide by it.
  const double rounded = raw > 0 ? RoundHalfEven(raw * 10.0) / 10.0 : 0.0;
  // 96.012 becomes 96.0. A raw 0.04 rounds to 0.0 and, like a negative or missing value, yields
  // 72.
  return rounded > 0 ? rounded : 72;
}

bool SetFileResolution(const std::string& fileName, double dpi, int* systemError) {
  if (systemError) *systemError = 0;
  // !(dpi > 0) also rejects NaN, which compares false; infinity is rejected separately.
  if (!(dpi > 0) || !std::isfinite(dpi)) return false;
  try {
    if (IsBmpExt(fileName) || IsRleExt(fileName)) return PatchBmp(fileName, dpi);
    if (IsJpegExt(fileName)) {
      // Readers that find EXIF data take its resolution: it follows the JFIF one.
      const bool exif = SetExifResolution(fileName, dpi);
      // exif is computed first so the JFIF patch runs whatever the EXIF write did. Either success
      // counts as a change.
      return PatchJpeg(fileName, dpi) || exif;
    }
    if (IsTiffExt(fileName)) return PatchTiff(fileName, dpi);
    if (IsPngExt(fileName)) return PatchPng(fileName, dpi);
    if (IsQxiExt(fileName)) return PatchQxi(fileName, dpi);
  } catch (const EStreamError& e) {
    // A stream error without a system code is reported as EIO. Any other exception gives false
    // with systemError left at 0.
    if (systemError) *systemError = e.Code ? e.Code : EIO;
  } catch (...) {
  }
  return false;
}

// --- JPEG ----------------------------------------------------------------------------

int JpegScaleForSize(int width, int height, int target) {
  if (width < 1 || height < 1 || target < 1) return 0;
  // Integer division by the larger side: 4000 x 3000 aimed at 500 gives 8, an eighth; 1600 x 1200
  // gives 3, a half.
  const int r = std::max(width, height) / target;
  if (r < 2) return 0;
  if (r < 4) return 1;
  if (r < 8) return 2;
  return 3;
}

}  // namespace qm
