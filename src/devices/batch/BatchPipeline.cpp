#include "devices/batch/BatchPipeline.h"

#include <cmath>
#include <new>

#include "dialogs/command/SizeUnits.h"
#include "imagefiles/PictureLimit.h"
#include "pixel/Blend.h"
#include "pixel/ColorAdjust.h"
#include "pixel/Composite.h"
#include "pixel/Convolution.h"
#include "pixel/ImgUtils.h"
#include "pixel/PixelFormat.h"
#include "pixel/RectUtils.h"
#include "pixel/Rotation.h"
#include "pixel/Shadow.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"

namespace qm {
namespace {

constexpr TRect kWhole = UnboundedRect;

// The convolution presets of the fixed filters.
constexpr int kSoftenPreset = 1, kSharpenPreset = 2, kReliefPreset = 6;
constexpr int kNoiseAmount = 15;
constexpr int kScanlinePercent = 40;
constexpr int kShadowOpacity = 70;
constexpr int kThresholdLevel = 128;

// An adjustment at its neutral value is skipped. The others run in the order gamma, saturation,
// brightness, contrast, and stop is asked after each one that runs. Its answer is left in stopped
// so that RunBatchChain can end the chain.
void AdjustColors(TBitmap& bmp, const TBatchSettings& s, const TBatchStop& stop, bool& stopped) {
  int r = 0, g = 0, b = 0;
  if (s.Gamma != kBatchNeutralGamma) {
    double gr = 1, gg = 1, gb = 1;
    // Gamma is held in tenths: a setting of 15 is split as 1.5.
    SplitByChannelFloat(gr, gg, gb, s.GammaChannel, s.Gamma / 10.0);
    GammaChannelsRect(bmp, kWhole, gr, gg, gb);
    if ((stopped = stop())) return;
  }
  if (s.Saturation != 0) {
    SplitByChannel(r, g, b, s.SaturationChannel, s.Saturation);
    SaturationChannelsRect(bmp, r, g, b, kWhole);
    if ((stopped = stop())) return;
  }
  if (s.Brightness != 0) {
    SplitByChannel(r, g, b, s.BrightnessChannel, s.Brightness);
    LightenDarkenChannelsRect(bmp, r, g, b, kWhole);
    if ((stopped = stop())) return;
  }
  if (s.Contrast != 0) {
    SplitByChannel(r, g, b, s.ContrastChannel, s.Contrast);
    ContrastChannelsRect(bmp, r, g, b, kWhole);
    if ((stopped = stop())) return;
  }
}

// Rows 0, 2, 4... darkened: the first row alone, then one band of every two from row 2.
void DarkenScanlines(TBitmap& bmp) {
  TintRect(bmp, clBlack, kScanlinePercent, TRect{kWhole.Left, 0, kWhole.Right, 1});
  TintRectStripes(bmp, 1, 1, clBlack, kScanlinePercent, TRect{kWhole.Left, 1, kWhole.Right, kWhole.Bottom});
}

// The image on a canvas of the settings' size (a side below 10 is the image's own plus
// the shadow), placed by the position, over the colour and the pattern, with its
// shadow. Nothing when the canvas is the image's size already.
void PlaceOnCanvas(TBitmap& bmp, const TBatchSettings& s, const TBatchPattern& pattern) {
  // The shadow widens the space the image needs on both axes. For example, a 200×100 image with an
  // 8-pixel shadow and a canvas width of 5 gets a canvas width of 208.
  const int shadow = s.Shadow ? s.ShadowWidth : 0;
  int cw = s.CanvasWidth, ch = s.CanvasHeight;
  if (cw < kBatchCanvasOwnSide) cw = bmp.Width() + shadow;
  if (ch < kBatchCanvasOwnSide) ch = bmp.Height() + shadow;
  // With no shadow and both sides below kBatchCanvasOwnSide, the canvas would equal the image, so
  // nothing is made.
  if (cw == bmp.Width() && ch == bmp.Height()) return;
  TBitmap canvas(cw, ch, pf24bit, s.CanvasColor);
  TRect r{0, 0, bmp.Width() + shadow, bmp.Height() + shadow};
  // The image-plus-shadow rectangle is aligned inside the canvas by Position, clamped to the nine
  // values 0 to 8.
  AlignRectInRect(r, TRect{0, 0, cw, ch}, TAlignment(std::clamp(s.Position, 0, 8)));
  // The pattern is laid over the whole canvas before the image is copied, so the image covers it.
  if (!pattern.Bitmap.Empty()) FillRectWithPattern(pattern.Bitmap, canvas, 0, 0, kWhole, 100, pattern.Key, 0);
  CopyBitmap24At(bmp, canvas, r.Left, r.Top);
  if (shadow > 0) {
    // The shadow is cast from the image's own rectangle, shrunk back by the shadow's width, and
    // drawn after the copy.
    r.Right -= shadow;
    r.Bottom -= shadow;
    DrawBitmapShadow(canvas, r, shadow, kShadowOpacity, true);
  }
  // The image becomes the 24-bit canvas.
  bmp = std::move(canvas);
}

}  // namespace

std::string GetOutputExtension(int format) {
  static const char* const kExtensions[kBatchFormatCount] = {".jpg", ".bmp", ".gif", ".tga", ".png", ".tif"};
  // A format out of range falls back to the first entry, ".jpg".
  return format >= 0 && format < kBatchFormatCount ? kExtensions[format] : kExtensions[0];
}

std::string BatchOutputName(const TBatchSettings& s, const std::string& listedName, int index) {
  const std::string ext = GetOutputExtension(s.OutputFormat);
  // The index is written with at least three digits: "img" and 7 give "img007" plus the extension,
  // and 1234 stays four digits.
  if (s.Sequence) return Format("%s%.3d", {s.SequenceName, index}) + ext;
  // Only the text after the last dot is replaced: "a.b.png" becomes "a.b" plus the extension. A
  // name with no dot keeps all of its text.
  const size_t dot = listedName.rfind('.');
  return (dot == std::string::npos ? listedName : listedName.substr(0, dot)) + ext;
}

TResampleFilter ChooseResampleFilter(int w, int h, int W, int H) { return AutomaticFilter(w, h, W, H); }

TBatchSize BatchTargetSize(const TBatchSettings& s, int w, int h) {
  TBatchSize size{w, h};
  if (s.Percent) {
    // Each side is converted in percent of the image's own side.
    size.Width = UnitToPixels(s.Width, suPercent, w, kDefaultResolution);
    size.Height = UnitToPixels(s.Height, suPercent, h, kDefaultResolution);
  } else if (s.KeepProportions) {
    // The size starts as the image's own and is fitted into the truncated Width by Height box.
    FitSizeProportional(size.Width, size.Height, int(std::trunc(s.Width)), int(std::trunc(s.Height)));
  } else {
    // Fractions are dropped: 99.9 gives 99.
    size.Width = int(std::trunc(s.Width));
    size.Height = int(std::trunc(s.Height));
  }
  // 10 % of 4 pixels rounds to nothing: the image keeps one.
  size.Width = std::max(size.Width, 1);
  size.Height = std::max(size.Height, 1);
  return size;
}

bool RunBatchChain(TBitmap& bmp, const TBatchSettings& s, const TBatchPattern& pattern, const TBatchStop& stop) {
  // A step that is off returns false. Otherwise it runs and returns stop's answer. Chained with
  // ||, the first true ends the chain, so no later step runs.
  const auto step = [&stop](bool run, const auto& op) {
    if (!run) return false;
    op();
    return stop();
  };
  if (step(s.Resize, [&] {
        const TBatchSize size = BatchTargetSize(s, bmp.Width(), bmp.Height());
        // A size larger than a picture may be fails the file before anything is made.
        TPictureLimit().Check(size.Width, size.Height);
        // Sides of 2 pixels or fewer always take the plain resize.
        if (s.Optimize && size.Width > 2 && size.Height > 2) {
          const TResampleFilter filter = ChooseResampleFilter(bmp.Width(), bmp.Height(), size.Width, size.Height);
          // A resampling stopped on its way (the run's stop) is no failure of the file.
          if (!Resample(bmp, size.Width, size.Height, filter, bmp) && !stop()) throw std::bad_alloc();
        } else {
          ResizeBitmap(size.Width, size.Height, bmp);
        }
      }))
    return false;
  bool stopped = false;
  AdjustColors(bmp, s, stop, stopped);
  if (stopped) return false;
  // With FilterInvert set, the opacity is negated.
  if (step(s.ColorFilter, [&] { TintRect(bmp, s.FilterColor, s.FilterInvert ? -s.FilterOpacity : s.FilterOpacity, kWhole); }) ||
      step(s.Soften, [&] { ApplyConvolutionPresetInPlace(bmp, kSoftenPreset, kWhole); }) ||
      step(s.Sharpen, [&] { ApplyConvolutionPresetInPlace(bmp, kSharpenPreset, kWhole); }) ||
      step(s.Blur, [&] { BoxBlur3x3Rect(bmp, kWhole); }) ||
      step(s.Relief, [&] { ApplyConvolutionPresetInPlace(bmp, kReliefPreset, kWhole); }) ||
      step(s.Noise, [&] { AddMonoNoiseRect(bmp, kNoiseAmount, kWhole); }) ||
      step(s.Scanlines, [&] { DarkenScanlines(bmp); }) ||
      step(s.InnerBlur, [&] { BlurThroughMask(bmp, bmp.Clone(), kWhole); }) ||
      step(s.SharpEdges, [&] { FilterSharpEdges(bmp, bmp.Clone(), kWhole); }) ||
      step(s.Negative, [&] { InvertRect(bmp, kWhole); }) ||
      step(s.Frame, [&] { AddImageBorder(bmp, s.FrameWidth, s.FrameColor, s.FrameOutside); }) ||
      step(s.Canvas, [&] { PlaceOnCanvas(bmp, s, pattern); }) ||
      step(s.Rotate, [&] {
        // A half turn is a 180° rotation. Otherwise the image turns 90°, clockwise only for
        // brClockwise.
        if (s.Rotation == brHalfTurn) RotateBitmap180(bmp);
        else RotateBitmap90(bmp, s.Rotation == brClockwise);
      }) ||
      step(s.Flip, [&] {
        if (s.FlipMode == bfVertical) FlipBitmapVertical(bmp);
        else FlipBitmapHorizontal(bmp);
      }))
    return false;
  return true;
}

void FinishBatchImage(TBitmap& bmp, const TBatchSettings& s, const TBatchStamp& stamp) {
  // The stamp is drawn only with stamp settings and non-empty text. It is drawn before the colour
  // reduction, so it is reduced with the image.
  if (stamp.Settings && !stamp.Settings->Text.empty())
    DrawCopyrightStamp(*stamp.Settings, bmp, nullptr, stamp.FileName, stamp.Date);
  // JPEG output keeps full colour whatever ColorCount says.
  if (s.OutputFormat == bfJpeg) return;
  switch (s.ColorCount) {
    case bc256: ConvertBitmapToIndexed(bmp, 256, true, true); break;
    case bc16: ConvertBitmapToIndexed(bmp, 16, true, true); break;
    case bcBlackWhite:
    // Dithered falls through to the black-and-white path after dithering. The threshold at 128
    // maps every pixel to black or white, then the image is indexed to 2 colours.
    case bcDithered:
      if (s.ColorCount == bcDithered) DitherBlackWhiteRect(bmp, kWhole);
      ThresholdRect(bmp, kThresholdLevel, clBlack, clWhite, kWhole);
      ConvertBitmapToIndexed(bmp, 2, false, false);
      break;
    default: break;
  }
}

uint32_t BatchNoiseSeed(int index) {
  // A step of a 32-bit mix (the golden ratio's multiplier) spreads neighbouring indices
  // far apart in the generator's sequence.
  uint32_t x = uint32_t(index) * 0x9E3779B9u + 0x2545F491u;
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  return x;
}

}  // namespace qm
