/*
 * Helpers of the TWAIN driver: a pointer list that grows its capacity in steps of ten, fixed-point
 * conversion, locating the manager library beside the executable, and turning memory-transfer
 * strips and native DIB blocks into TBitmap rows. AssembleTwainStrip is called once per strip of a
 * page, and the row flags it fills carry over from call to call; ClearUnwrittenRows then takes the
 * same flags after the page's last strip. The size checks multiply sides in 64 bits, so large
 * sides cannot wrap.
 */
#include "devices/VornelTwainUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "imagefiles/PictureLimit.h"
#include "platform/texts/Format.h"

namespace qm {

using namespace twain;

void TPointerList::SetCapacity(int capacity) {
  // Requests below one or below the current count are ignored, so the capacity never drops under
  // the number of items held.
  if (capacity < 1 || capacity < Count()) return;
  capacity_ = capacity;
  items_.reserve(size_t(capacity));
}

void TPointerList::Add(void* p) {
  // When the list is full, the capacity grows by the step: the eleventh Add moves it from 10 to
  // 20.
  if (Count() == capacity_) SetCapacity(capacity_ + growth_);
  items_.push_back(p);
}

void* TPointerList::Get(int index) const { return index >= 0 && index < Count() ? items_[size_t(index)] : nullptr; }

void TPointerList::Put(int index, void* p) {
  if (index >= 0 && index < Count()) items_[size_t(index)] = p;
}

void TPointerList::Clear() {
  items_.clear();
  capacity_ = growth_;
}

// Whole carries the sign and Frac is always added: Whole 72 with Frac 32768 gives 72.5, and Whole
// -1 with Frac 32768 gives -0.5.
double Fix32ToFloat(const TW_FIX32& v) { return double(v.Whole) + double(v.Frac) / 65536.0; }

std::string Fix32ToText(const TW_FIX32& v) { return Format("%g", {Fix32ToFloat(v)}); }

bool TwainFileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  return std::filesystem::exists(path, ec);
}

const char* const kTwainManagerFileName = "twain_32.so";

std::string DefaultTwainLibraryFolder() {
  char exe[4096];
  // readlink does not terminate what it writes, so one byte is kept for the zero set below;
  // failure or an empty result gives an empty folder.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  exe[n] = 0;
  const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
  // Example: an executable at <prefix>/bin/app with no manager beside it gives
  // <prefix>/lib/quillomatic.
  if (TwainFileExists((dir / kTwainManagerFileName).string())) return dir.string();
  return (dir.parent_path() / "lib" / "quillomatic").string();
}

bool TwainImageFits(const TW_IMAGEINFO& info) {
  // Sides are widened to 64 bits so the area product below cannot overflow.
  const int64_t w = info.ImageWidth, h = info.ImageLength;
  const int bpp = info.BitsPerPixel;
  const bool depth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
  return w >= 1 && h >= 1 && w <= kMaxBitmapSide && h <= kMaxBitmapSide &&
         uint64_t(w) * uint64_t(h) <= kMaxPicturePixels && depth && (info.PixelType != TWPT_RGB || bpp == 24) &&
         info.Compression == TWCP_NONE;
}

void CopySwapRedBlue(uint8_t* dst, const uint8_t* src, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    // All three bytes of a pixel are read before any is written, so dst may be the same buffer as
    // src.
    const uint8_t r = src[3 * i], g = src[3 * i + 1], b = src[3 * i + 2];
    dst[3 * i] = b;
    dst[3 * i + 1] = g;
    dst[3 * i + 2] = r;
  }
}

int AssembleTwainStrip(TBitmap& bmp, const TW_IMAGEMEMXFER& strip, const uint8_t* buffer, size_t bufferSize,
                       int nextRow, bool swapRedBlue, std::vector<uint8_t>& rowsWritten) {
  if (bmp.Empty() || !buffer) return nextRow;
  // The flags are reset to zero whenever their count differs from the bitmap's height, as when a
  // new page starts.
  if (rowsWritten.size() != size_t(bmp.Height())) rowsWritten.assign(size_t(bmp.Height()), 0);
  const int bpp = int(bmp.PixelFormat());
  // Example: 10 pixels make 2 bytes at 1 bit and 30 bytes at 24 bits.
  const size_t rowBytes = (size_t(bmp.Width()) * size_t(bpp) + 7) / 8;
  // Never reads past the buffer, even when the source reports more bytes than it holds.
  const size_t written = std::min<size_t>(strip.BytesWritten, bufferSize);
  size_t pitch = strip.BytesPerRow;
  size_t firstRow = strip.YOffset;
  size_t xByte = 0, spanBytes = rowBytes;
  if (pitch == 0 || pitch == TWON_DONTCARE32) {
    // No geometry: whole rows of the bitmap's stride, in arrival order.
    pitch = size_t(bmp.Stride());
    firstRow = size_t(std::max(nextRow, 0));
  } else {
    if (strip.XOffset != TWON_DONTCARE32 && strip.XOffset != 0) {
      // Example: at 1 bit, XOffset 3 starts inside a byte and the strip is dropped, while XOffset
      // 16 gives xByte 2; at 24 bits, XOffset 4 gives xByte 12.
      if ((uint64_t(strip.XOffset) * bpp) % 8 != 0) return nextRow;  // columns that start inside a byte
      xByte = size_t(uint64_t(strip.XOffset) * bpp / 8);
      if (xByte >= rowBytes) return nextRow;
    }
    spanBytes = rowBytes - xByte;
    if (strip.Columns != TWON_DONTCARE32 && strip.Columns != 0)
      spanBytes = std::min(spanBytes, size_t((uint64_t(strip.Columns) * bpp + 7) / 8));
    if (firstRow == TWON_DONTCARE32) firstRow = size_t(std::max(nextRow, 0));
  }
  // Example: 3000 bytes at a pitch of 1024 make 2 whole rows; the partial row at the end is
  // dropped.
  size_t rows = written / pitch;
  if (strip.BytesPerRow != 0 && strip.BytesPerRow != TWON_DONTCARE32 && strip.Rows != TWON_DONTCARE32)
    rows = std::min<size_t>(rows, strip.Rows);
  // A span wider than the pitch would read into the buffer's next row.
  spanBytes = std::min(spanBytes, pitch);
  if (firstRow >= size_t(bmp.Height())) return nextRow;
  rows = std::min(rows, size_t(bmp.Height()) - firstRow);
  // Red and blue are swapped only when the span starts on a whole 3-byte pixel.
  const bool swap = swapRedBlue && bpp == 24 && xByte % 3 == 0;
  // The bits of the last byte beyond the image stay clear.
  const unsigned tailBits = unsigned(size_t(bmp.Width()) * size_t(bpp) % 8);
  // Example: width 10 at 1 bit leaves tailBits 2, and the mask 0xC0 keeps only the two leading
  // bits of the last byte. The mask is applied only when the span reaches the end of the row.
  const bool maskTail = tailBits != 0 && xByte + spanBytes == rowBytes;
  const bool partial = xByte != 0 || xByte + spanBytes < rowBytes;
  const size_t stride = size_t(bmp.Stride());
  for (size_t r = 0; r < rows; ++r) {
    uint8_t* row = bmp.ScanLine(int(firstRow + r));
    if (!rowsWritten[firstRow + r]) {
      // A row's first write: what it does not cover is cleared, padding included.
      if (partial)
        std::memset(row, 0, stride);
      else
        std::memset(row + rowBytes, 0, stride - rowBytes);
      rowsWritten[firstRow + r] = 1;
    }
    uint8_t* dst = row + xByte;
    const uint8_t* src = buffer + r * pitch;
    if (swap)
      CopySwapRedBlue(dst, src, spanBytes / 3);
    else
      std::memcpy(dst, src, spanBytes);
    if (maskTail) dst[spanBytes - 1] &= uint8_t(0xFF << (8 - tailBits));
  }
  // Strips placed by YOffset can arrive in any order, so the next row only ever moves forward.
  return rows ? std::max(nextRow, int(firstRow + rows)) : nextRow;
}

void ClearUnwrittenRows(TBitmap& bmp, const std::vector<uint8_t>& rowsWritten) {
  for (int y = 0; y < bmp.Height(); ++y)
    if (size_t(y) >= rowsWritten.size() || !rowsWritten[size_t(y)]) std::memset(bmp.ScanLine(y), 0, size_t(bmp.Stride()));
}

bool DibToBitmap(const uint8_t* dib, size_t size, TBitmap& out) {
  // Emptied first, so every false return leaves an empty bitmap.
  out = TBitmap();
  if (!dib || size < sizeof(TDibInfoHeader)) return false;
  TDibInfoHeader h;
  // The header is copied out rather than cast, since the block need not be aligned for it.
  std::memcpy(&h, dib, sizeof h);
  // biSize may be larger than the struct; the colour table and the rows start after the full
  // header.
  if (h.biSize < sizeof(TDibInfoHeader) || h.biSize > size || h.biCompression != 0) return false;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // A negative biHeight marks rows stored top-down.
  const int64_t width = h.biWidth, height = std::llabs(int64_t(h.biHeight));
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
      uint64_t(width) * uint64_t(height) > kMaxPicturePixels)
    return false;
  size_t colours = 0;
  // Example: 8 bits with biClrUsed 0 give 256 table entries; 24 bits give none.
  if (bpp <= 8) colours = h.biClrUsed ? h.biClrUsed : (size_t(1) << bpp);
  if (colours > 256) return false;
  // Rows are padded to 4 bytes: width 10 at 24 bits is 30 bytes, stored as 32.
  const size_t stride = size_t((width * bpp + 31) / 32) * 4;
  const size_t offset = h.biSize + colours * 4;
  // Dividing instead of multiplying keeps stride times height from overflowing.
  if (offset > size || (size - offset) / stride < size_t(height)) return false;
  const TPixelFormat pf = TPixelFormat(bpp);
  out = TBitmap(int(width), int(height), pf);
  if (colours) {
    std::vector<TColor> palette(colours);
    const uint8_t* table = dib + h.biSize;
    // Each table entry holds blue, green, red and a reserved byte.
    for (size_t i = 0; i < colours; ++i) palette[i] = RGB(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    out.SetPalette(std::move(palette));
  }
  // Copies no more than either row holds.
  const size_t rowBytes = std::min(stride, size_t(out.Stride()));
  const bool bottomUp = h.biHeight > 0;
  for (int y = 0; y < int(height); ++y) {
    // In a bottom-up DIB the last stored row is the image's top row.
    const uint8_t* src = dib + offset + size_t(bottomUp ? height - 1 - y : y) * stride;
    std::memcpy(out.ScanLine(y), src, rowBytes);
  }
  return true;
}

}  // namespace qm
