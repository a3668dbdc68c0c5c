#pragma once
// A smooth reduction of a whole bitmap at the view's zoom, kept between paints: a
// repaint below 100 % copies from it instead of averaging the full image again, and a
// change of the image reduces again only the part it touched. Each reduced pixel is the
// average of its own area of the whole image, so the reduction stays put while the view
// scrolls (a reduction of the visible part alone would shift by a fraction of a pixel
// with the scroll position); it is made only where it is shown, the first time it is
// shown, so that a new zoom costs the part of the picture in view rather than all of it.
#include <cstddef>
#include <cstdint>

#include "platform/core/Bitmap.h"
#include "platform/core/Canvas.h"
#include "platform/core/Types.h"

namespace qm {

class TZoomCache {
 public:
  // Draws bmp zoomed to zw x zh with its top-left at (left, top), inside viewRect and
  // the canvas's clip: the area average of the engine's smooth reduction.
  void Draw(const TBitmap& bmp, TCanvas& canvas, const TRect& viewRect, int left, int top, int zw, int zh);
  // The same pixels written as 32-bit words 0xFFRRGGBB into dst, which holds the view
  // (height rows of width words, stride bytes apart), inside clip only; returns the
  // rect written (DrawBitmapZoomedToXrgb's destination).
  TRect DrawToXrgb(const TBitmap& bmp, uint32_t* dst, ptrdiff_t stride, int width, int height, int left, int top,
                   int zw, int zh, TRect clip);
  // Pixels of the image changed (image coordinates).
  void Invalidate(const TRect& imageRect);
  // Everything changed (another image, or its size).
  void Reset() { source_ = nullptr; }

 private:
  // Makes the reduction to zw x zh where the view shows it (shown: in the view's
  // coordinates, the image's top-left at left, top); false when there is none.
  bool Prepare(const TBitmap& bmp, const TRect& shown, int left, int top, int zw, int zh);
  void Reduce(const TBitmap& bmp, const TRect& part);

  TBitmap reduced_;
  const TBitmap* source_ = nullptr;
  int sourceW_ = 0, sourceH_ = 0;
  TRect dirty_{};
  TRect valid_{};  // the part of reduced_ made so far
};

}  // namespace qm
