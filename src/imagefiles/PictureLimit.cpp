/*
 * Decides whether a picture of a given size may be held in memory, and words the refusal when it
 * may not. PictureBytes computes the bytes of a bitmap whose rows are padded to 32 bits. Check
 * passes that figure to CheckWorkingMemory, which compares it with the side and pixel caps and
 * with MaxBytes. SizeRefusal runs a default TPictureLimit and uses BeyondSize to choose between
 * the size message and the memory message. DefaultPictureBytes is a quarter of physical memory,
 * measured once.
 */
#include "imagefiles/PictureLimit.h"

#include <unistd.h>

#include <algorithm>

#include "platform/core/Bitmap.h"
#include "platform/texts/Format.h"
#include "platform/texts/UiTexts.h"

namespace qm {

namespace {

std::string SizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

uint64_t PictureBytes(int64_t width, int64_t height, int bitsPerPixel) {
  if (width <= 0 || height <= 0) return 0;
  // Each row is rounded up to a multiple of 4 bytes: a width of 3 at 24 bits gives 72 bits,
  // (72+31)/32 = 3 words, which is 12 bytes.
  const uint64_t row = (uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32 * 4;
  return row * uint64_t(height);
}

EPictureTooLarge::EPictureTooLarge(int64_t width, int64_t height, uint64_t bytes, uint64_t limit)
    : EInvalidGraphic("picture too large: " + SizeText(width, height) + " pixels take " + std::to_string(bytes) +
                      " bytes, more than the " + std::to_string(limit) + " a picture may take"),
      Width(width),
      Height(height),
      Bytes(bytes),
      Limit(limit) {}

// BeyondSize is true only when the bytes fit the limit; a picture over both limits gets the memory
// message.
bool EPictureTooLarge::BeyondSize() const {
  // A picture that would not fit the memory either is told that.
  return Bytes <= Limit && (Width > kMaxBitmapSide || Height > kMaxBitmapSide ||
                            uint64_t(Width) * uint64_t(Height) > kMaxPicturePixels);
}

uint64_t DefaultPictureBytes() {
  static const uint64_t bytes = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    // Without an answer, a machine of 4 GB.
    const uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(4) << 30;
    // With the 4 GB fallback this gives 1 GB. The static lambda runs only once.
    return physical / 4;
  }();
  return bytes;
}

void TPictureLimit::Check(int64_t width, int64_t height, int bitsPerPixel) const {
  CheckWorkingMemory(width, height, PictureBytes(width, height, bitsPerPixel));
}

void TPictureLimit::CheckWorkingMemory(int64_t width, int64_t height, uint64_t bytes) const {
  // A zero or negative side raises plain EInvalidGraphic rather than EPictureTooLarge.
  if (width < 1 || height < 1) throw EInvalidGraphic("no picture: " + SizeText(width, height) + " pixels");
  if (width > kMaxBitmapSide || height > kMaxBitmapSide || uint64_t(width) * uint64_t(height) > kMaxPicturePixels ||
      bytes > MaxBytes)
    throw EPictureTooLarge(width, height, bytes, MaxBytes);
}

std::string SizeRefusal(int64_t width, int64_t height) {
  try {
    TPictureLimit().Check(width, height);
  } catch (const EPictureTooLarge& e) {
    // Integer division truncates the limit shown, so a limit of 1.5 MB is shown as 1.
    constexpr uint64_t MB = uint64_t(1) << 20;
    if (e.BeyondSize())
      return Format(TextId::TrFixFmtSizeBeyond, {width, height, kMaxBitmapSide, int64_t(kMaxPicturePixels)});
    return Format(TextId::TrFixFmtSizeTooLarge, {width, height, int64_t(e.Limit / MB)});
  } catch (const std::exception&) {
  }
  // A size that passes the check, or any other std::exception, gives an empty text.
  return {};
}

}  // namespace qm
