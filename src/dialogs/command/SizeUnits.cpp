/*
 * Converts between the pixels of a side and its value in percent, centimetres or inches, clamps
 * sides to what a document may have, maps the unit preference and the unit list's indices to
 * units, and describes the new image presets. The conversions keep no state: the reference side
 * and the resolution come with each call. The preset table is read by both NewImagePreset, for the
 * size, unit and resolution, and NewImagePresetText, for the list's wording.
 */
#include "dialogs/command/SizeUnits.h"

#include <algorithm>
#include <charconv>

#include "imagefiles/PictureLimit.h"
#include "pixel/ImgUtils.h"
#include "platform/core/Numeric.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"

namespace qm {

// Percent scales the reference side: 50 % of an 800-pixel side gives 400. Centimetres go to inches
// and then through the resolution, and the result is rounded half to even, so 2.5 gives 2.
int UnitToPixels(double value, TSizeUnit unit, int oldSide, double ppi) {
  double pixels = value;
  switch (unit) {
    case suPercent: pixels = value * oldSide / 100; break;
    case suCentimeters: pixels = value * ppi / kCmPerInch; break;
    case suInches: pixels = value * ppi; break;
    default: break;
  }
  // far beyond any side, yet an int: a huge value at a high resolution stays a size
  constexpr double kLimit = 1 << 30;
  if (!(pixels > -kLimit)) pixels = -kLimit;  // NaN too
  if (pixels > kLimit) pixels = kLimit;
  return RoundHalfEven(pixels);
}

double PixelsToUnit(int pixels, TSizeUnit unit, int oldSide, double ppi) {
  // A resolution or a side of 0 never reaches a division: the fields read through their
  // ranges, and an empty image shows its pixels.
  switch (unit) {
    // 400 pixels of an 800-pixel reference give 50 %; the pixel count is returned unchanged for
    // suPixels and any other unit.
    case suPercent: return oldSide > 0 ? pixels * 100.0 / oldSide : 0;
    case suCentimeters: return ppi > 0 ? pixels / ppi * kCmPerInch : 0;
    case suInches: return ppi > 0 ? pixels / ppi : 0;
    default: return pixels;
  }
}

int ClampImageSide(int pixels) { return std::clamp(pixels, kMinImageSide, kMaxImageSide); }

// The shape is kept only when asked, when the larger side passes kMaxImageSide, and when both
// sides are positive. Both sides are then scaled by kMaxImageSide / larger and clamped. Otherwise
// each side is clamped on its own.
TImageSize ClampImageSize(int width, int height, bool keepRatio) {
  const int larger = std::max(width, height);
  if (keepRatio && larger > kMaxImageSide && width > 0 && height > 0) {
    const double scale = double(kMaxImageSide) / larger;
    return {ClampImageSide(RoundHalfEven(width * scale)), ClampImageSide(RoundHalfEven(height * scale))};
  }
  return {ClampImageSide(width), ClampImageSide(height)};
}

// A resolution per centimetre becomes pixels per inch by multiplying by kCmPerInch;
// ResolutionInUnit divides it back.
double PixelsPerInch(double value, bool perCentimetre) { return perCentimetre ? value * kCmPerInch : value; }
double ResolutionInUnit(double ppi, bool perCentimetre) { return perCentimetre ? ppi / kCmPerInch : ppi; }

// Preference 1 is centimetres, 2 inches, any other value pixels.
TSizeUnit UnitFromPreference(int preference) {
  return preference == 1 ? suCentimeters : preference == 2 ? suInches : suPixels;
}

// With percent, the list index is the unit's enum value. Without it the list is pixels,
// centimetres, inches, so percent falls to index 0.
int UnitIndex(TSizeUnit unit, bool withPercent) {
  if (withPercent) return int(unit);
  return unit == suCentimeters ? 1 : unit == suInches ? 2 : 0;
}

TSizeUnit UnitAt(int index, bool withPercent) {
  // An index outside the list gives pixels.
  if (withPercent) return index >= 0 && index <= 3 ? TSizeUnit(index) : suPixels;
  return index == 1 ? suCentimeters : index == 2 ? suInches : suPixels;
}

// Lanczos when both sides shrink. B-spline when either side grows more than twice: 100 to 250 is
// 2.5, so B-spline, while 100 to 200 is exactly 2 and stays Lanczos. A zero old side skips the
// ratio test.
TResampleFilter AutomaticFilter(int oldWidth, int oldHeight, int newWidth, int newHeight) {
  if (newWidth < oldWidth && newHeight < oldHeight) return TResampleFilter::Lanczos;
  if (oldWidth > 0 && oldHeight > 0 &&
      (double(newWidth) / oldWidth > 2.0 || double(newHeight) / oldHeight > 2.0))
    return TResampleFilter::BSpline;
  return TResampleFilter::Lanczos;
}

TImageSize FitImageSize(int oldWidth, int oldHeight, int maxWidth, int maxHeight, bool deform) {
  // Deforming takes the box as it is; otherwise FitSizeProportional adjusts the old size to the
  // box.
  if (deform) return {maxWidth, maxHeight};
  int w = oldWidth, h = oldHeight;
  FitSizeProportional(w, h, maxWidth, maxHeight);
  return {w, h};
}

// Returns where the old image lands inside the new canvas, placed by the anchor.
TRect AnchorPlacement(int oldWidth, int oldHeight, int newWidth, int newHeight, TAlignment anchor) {
  TRect r{0, 0, oldWidth, oldHeight};
  AlignRectInRect(r, TRect{0, 0, newWidth, newHeight}, anchor);
  return r;
}

namespace {

// Only spaces are trimmed; the rest must be the whole number, so an empty or partly numeric text
// fails.
bool ReadInt(std::string_view s, int& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// "640 x 480 pixels": 'x' is at 4, the width reads the text before the character preceding 'x'
// ("640"), and the height reads after the spaces up to the next space ("480"). No 'x', or 'x'
// first, fails.
bool ParsePresetSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos || x == 0) return false;
  std::string_view after = text.substr(x + 1);
  // " 480 pixels": the number is what precedes the next word
  while (!after.empty() && after.front() == ' ') after.remove_prefix(1);
  after = after.substr(0, after.find(' '));
  return ReadInt(text.substr(0, x - 1), width) && ReadInt(after, height);
}

namespace {

// Width and Height are pixels when Pixels is set, centimetres otherwise; Resolution is in pixels
// per inch. An Entry of TextId::Count means the row has no translated entry, only its prefix.
struct TPresetRow {
  TextId Entry;    // the entry a translation fills
  TextId Design;   // the text shown until then
  const char* Prefix;  // "A4 - " before the entry's text
  double Width, Height;
  bool Pixels;
  int Resolution;
};

// Screen and video sizes are in pixels at 72 pixels per inch; paper, photo and disc
// sizes in centimetres.
constexpr TPresetRow kPresets[kNewImagePresetCount] = {
    {TextId::GetTrLblCustomSize, TextId::TrFixCustomSize, "", 0, 0, true, 72},
    {TextId::Count, TextId::Count, "640 x 480", 640, 480, true, 72},
    {TextId::Count, TextId::Count, "800 x 600", 800, 600, true, 72},
    {TextId::Count, TextId::Count, "1024 x 768", 1024, 768, true, 72},
    {TextId::Count, TextId::Count, "1280 x 1024", 1280, 1024, true, 72},
    {TextId::Count, TextId::Count, "1600 x 1200", 1600, 1200, true, 72},
    {TextId::GetTrLblPortrait, TextId::TrFixPortrait, "A4 - ", 21.0, 29.7, false, 200},
    {TextId::GetTrLblLandscape, TextId::TrFixLandscape, "A4 - ", 29.7, 21.0, false, 200},
    {TextId::GetTrLblPortrait, TextId::TrFixPortrait, "B5 - ", 18.2, 25.7, false, 200},
    {TextId::GetTrLblLandscape, TextId::TrFixLandscape, "B5 - ", 25.7, 18.2, false, 200},
    {TextId::GetTrLblPhoto, TextId::TrFixPhoto, "", 15.0, 10.0, false, 300},
    {TextId::GetTrLblDigitalPhoto, TextId::TrFixDigitalPhoto, "", 15.0, 11.0, false, 300},
    {TextId::GetTrLblPostcard, TextId::TrFixPostcard, "", 14.8, 10.9, false, 300},
    {TextId::GetTrLblJacketCD1, TextId::TrFixJacketCD1, "", 12.0, 12.0, false, 200},
    {TextId::GetTrLblJacketCD2, TextId::TrFixJacketCD2, "", 13.8, 11.8, false, 200},
    {TextId::GetTrLblJacketDVD, TextId::TrFixJacketDVD, "", 27.3, 18.3, false, 200},
    {TextId::Count, TextId::Count, "DVD - NTSC (720x480)", 720, 480, true, 72},
    {TextId::Count, TextId::Count, "DVD - PAL/SECAM (720x576)", 720, 576, true, 72},
};

}  // namespace

bool NewImagePreset(int index, int printUnit, TSizePreset& preset) {
  // Index 0 is the custom size, which has no preset to apply.
  if (index < 1 || index >= kNewImagePresetCount) return false;
  const TPresetRow& row = kPresets[index];
  if (row.Pixels) {
    preset = {row.Width, row.Height, suPixels, double(row.Resolution)};
  } else if (printUnit == 1) {
    preset = {row.Width / kCmPerInch, row.Height / kCmPerInch, suInches, double(row.Resolution)};
  } else {
    preset = {row.Width, row.Height, suCentimeters, double(row.Resolution)};
  }
  return true;
}

std::string NewImagePresetText(int index) {
  // Index 0 is shown here as the custom size label.
  if (index < 0 || index >= kNewImagePresetCount) return {};
  const TPresetRow& row = kPresets[index];
  if (row.Entry == TextId::Count) {
    // the screen sizes read "640 x 480 pixels"
    std::string text = row.Prefix;
    // Rows 1 to 5 are the screen sizes; the video rows already carry their size in the prefix.
    if (index >= 1 && index <= 5) text += " " + CaptionOr(TextId::GetTrLblPixels, "pixels");
    return text;
  }
  return row.Prefix + CaptionOr(row.Entry, Tr(row.Design));
}

}  // namespace qm
