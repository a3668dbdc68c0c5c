/*
 * Carries out the size changes of a document's background for the size and canvas dialogs.
 * RunWholeImageChange wraps an operation as one whole-image undo step through RunLayerChange. The
 * operations ResizeBackground and EnlargeDocumentCanvas rebuild run.Layer from run.Source, carry
 * the background's mask along, and scale or move the other layers. RefuseScaledLayers and
 * UsesFilter are checks made around a resize; the size dialog calls RefuseScaledLayers before any
 * step starts. CanvasBackgroundColor picks the colour a canvas grows in from the kind of
 * background.
 */
#include "dialogs/imagesize/ImageSizeOps.h"

#include <cmath>
#include <new>

#include "document/LayerItem.h"
#include "document/LayerOps.h"
#include "document/LayeredImage.h"
#include "document/Undo.h"
#include "pixel/ColorReduce.h"
#include "pixel/ImgUtils.h"
#include "pixel/PixelFormat.h"
#include "platform/core/Messages.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/DialogHost.h"

namespace qm {

// Runs operation through RunLayerChange as a whole-image step with Restrict off, resetting the
// window only when resized; the layer navigator is refreshed only after a change that succeeded.
bool RunWholeImageChange(TDialogHost& host, const std::string& caption, const TLayerOperation& operation,
                         bool resized) {
  TLayerChangeOptions options;
  options.Kind = ukWholeImage;
  options.Caption = caption;
  options.Restrict = false;
  options.ResetWindow = resized;
  if (!RunLayerChange(host, options, operation)) return false;
  host.RefreshLayerNavigator();
  return true;
}

bool RefuseScaledLayers(const TLayeredImage& image, int width, int height) {
  // With no layer or an empty background there is no scale to take, so nothing is refused.
  if (image.GetLayerCount() == 0 || image.Layers[0].Image.Empty()) return false;
  // The factors come from the background alone: a 200-wide background resized to 300 gives sx 1.5,
  // so a 4000-wide layer is checked at 6000.
  const double sx = double(width) / image.Layers[0].Image.Width();
  const double sy = double(height) / image.Layers[0].Image.Height();
  // Starts at 1: layer 0 is the background, whose own new size the caller checks apart.
  for (int i = 1; i < image.GetLayerCount(); ++i) {
    const TLayerItem& l = image.Layers[i];
    if (l.LayerType != ltBitmap || l.Image.Empty()) continue;
    // SizeRefusal gives an empty text when the scaled size is allowed; the first non-empty reason
    // is shown and ends the loop.
    const std::string why = SizeRefusal(std::llround(l.Image.Width() * sx), std::llround(l.Image.Height() * sy));
    if (why.empty()) continue;
    ShowMessageDialog(why, mtWarning, mbOK);
    return true;
  }
  return false;
}

bool UsesFilter(const TBitmap& background, const TResizeRequest& request) {
  // A keyed background never takes the filter; with MinimumForFilter both target sides must be 3
  // or more, so a 2x100 result goes the nearest-pixel way.
  return request.Filtered && !background.Transparent &&
         (!request.MinimumForFilter || (request.Width >= 3 && request.Height >= 3));
}

void ResizeBackground(TLayerHost& host, TLayerRun& run, const TResizeRequest& request,
                      const std::function<void(const std::string&)>& statusText) {
  TLayeredImage* image = host.ActiveImage();
  if (!image) return;
  // The sides are clamped first; the bitmaps and the layer scaling below both use the clamped
  // size.
  const int w = ClampImageSide(request.Width), h = ClampImageSide(request.Height);
  // Taken before anything changes, for the position ratios at the end.
  const int oldWidth = run.Source.Width(), oldHeight = run.Source.Height();
  // Done only when all layers follow, and before their positions are scaled below.
  if (request.AllLayers) SaveLayersForUndo(host);
  // Only the background layer's own mask goes along; null when there is no item or it has no mask.
  TBitmap* mask = run.Item && !run.Item->Mask.Empty() ? &run.Item->Mask : nullptr;
  if (UsesFilter(run.Source, request)) {
    // A picture of few colours comes back to its own colours, all of them and only
    // them, near ones kept apart, rather than to a palette made again from the
    // resampled picture; only the blends the resampling made are dithered. Holding
    // more than 256, it is true colour whatever its count says. Its blends are taken to
    // the nearest level: two colours one level apart keep their shapes.
    const TPalette own =
        image->ColorCount > 0 && image->ColorCount < 257 ? BitmapColorsUpTo(run.Source, 256) : TPalette();
    // The library fails only for want of memory: the change's barrier says so.
    if (!Resample(run.Source, w, h, request.Filter, run.Layer, !own.empty())) throw std::bad_alloc();
    // The mask is resampled in place with a triangle filter, whatever filter the picture uses.
    if (mask && !Resample(*mask, w, h, TResampleFilter::Triangle, *mask)) throw std::bad_alloc();
    if (!own.empty()) {
      // The status text changes only around the colour reduction, going back to the processing
      // text afterwards.
      if (statusText) statusText(Tr(TextId::GetTrStaPreparingColor));
      ReduceToOwnColors(run.Layer, own);
      if (statusText) statusText(Tr(TextId::GetTrStaProcessing));
    }
  } else {
    // Nearest-pixel way: the picture is stretched from the source, the mask resized in place.
    StretchBitmapTo(w, h, run.Source, run.Layer);
    if (mask) ResizeBitmap(w, h, *mask);
  }
  // Skipped when the source had a zero side, which would divide by zero; 400x300 to 200x150 scales
  // every position by 0.5.
  if (request.AllLayers && oldWidth > 0 && oldHeight > 0)
    ScaleLayerPositions(host, double(w) / oldWidth, double(h) / oldHeight);
}

TColor CanvasBackgroundColor(const TLayeredImage& image, TColor chosen) {
  // A document without layers keeps the chosen colour.
  if (image.GetLayerCount() == 0) return chosen;
  const TLayerItem& layer = image.Layers[0];
  const TBitmap& bg = layer.Image;
  // The cases are tried in order: a transparent key wins over a mask, a mask over a palette pixel.
  if (bg.Transparent) return bg.EffectiveTransparentColor();
  if (!layer.Mask.Empty()) return clWhite;
  // Below 257 colours the top-left pixel is the fill; an empty bitmap has no pixel to read, so it
  // falls through to chosen.
  if (image.ColorCount < 257 && !bg.Empty()) return bg.GetPixel(0, 0);
  return chosen;
}

TRect EnlargeDocumentCanvas(TLayerHost& host, TLayerRun& run, const TCanvasRequest& request) {
  const int w = ClampImageSide(request.Width), h = ClampImageSide(request.Height);
  // The key is passed only with a pattern; without one it is clNone. landed is where the old image
  // sits in the new bitmap.
  const TRect landed = EnlargeCanvas(run.Source, run.Layer, w, h, request.Anchor, request.Color, request.Pattern,
                                     request.Pattern ? request.PatternKey : clNone);
  if (run.Item && !run.Item->Mask.Empty()) {
    TRect placed;
    // The mask grows in white at the same anchor as the image; where it was placed is not used.
    ResizeCanvas(run.Item->Mask, w, h, clWhite, request.Anchor, placed);
  }
  // The offset is written into the step only when there is one, so undo and redo can move the
  // layers back.
  if (run.Step) {
    SetUndoStepParam(*run.Step, upOffsetX, landed.Left);
    SetUndoStepParam(*run.Step, upOffsetY, landed.Top);
  }
  // Every layer moves by the old image's offset so that they stay over it.
  OffsetAllLayers(host, landed.Left, landed.Top, true);
  return landed;
}

}  // namespace qm
