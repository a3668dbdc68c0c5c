/*
 * Bridges the program's bitmaps and Qt's drawing in both directions. BitmapAsQImage wraps a
 * bitmap's pixel rows in a QImage without copying when Qt has a matching format, and falls back to
 * a per-pixel copy otherwise. CopyBitmapToRGB32 and CopyBitmapToXrgb convert 24-bit rows into
 * 32-bit surface words for painting. TQtCanvas draws through a borrowed QPainter and counts its
 * own save calls so that RestoreClip only undoes clips it added.
 */
#include "platform/qt/QtBitmap.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// A bitmap with no palette of its own is shown with the default palette of its pixel format, so an
// indexed view always has a colour table.
QList<QRgb> ColorTable(const TBitmap& bmp) {
  QList<QRgb> table;
  const auto& pal = bmp.Palette().empty() ? DefaultPalette(bmp.PixelFormat()) : bmp.Palette();
  table.reserve(qsizetype(pal.size()));
  for (TColor c : pal) table.push_back(ColorToQRgb(c));
  return table;
}

QImage::Format QtFormat(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return QImage::Format_Mono;
    case pf8bit: return QImage::Format_Indexed8;
    case pf24bit: return QImage::Format_BGR888;
    case pf32bit: return QImage::Format_ARGB32;
    default: return QImage::Format_Invalid;
  }
}

// Used only for formats that QtFormat cannot map. It reads each pixel through GetPixel, so its
// cost grows with the whole area.
QImage ConvertedCopy(const TBitmap& bmp) {
  QImage img(bmp.Width(), bmp.Height(), QImage::Format_RGB32);
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < bmp.Width(); ++x) line[x] = ColorToQRgb(bmp.GetPixel(x, y));
  }
  return img;
}

}  // namespace

QImage BitmapAsQImage(TBitmap& bmp) {
  if (bmp.Empty()) return QImage();
  QImage::Format f = QtFormat(bmp.PixelFormat());
  if (f == QImage::Format_Invalid) return ConvertedCopy(bmp);
  QImage img(bmp.Bits(), bmp.Width(), bmp.Height(), qsizetype(bmp.Stride()), f);
  // Only pf1bit and pf8bit get here, because other formats up to pf8bit have no Qt format and have
  // already taken the converted copy. Indexed QImages need a colour table to show anything.
  if (bmp.PixelFormat() <= pf8bit) img.setColorTable(ColorTable(bmp));
  return img;
}

QImage BitmapAsQImage(const TBitmap& bmp) {
  // QImage over const data copies on its first write, so this view never changes bmp
  if (bmp.Empty()) return QImage();
  QImage::Format f = QtFormat(bmp.PixelFormat());
  if (f == QImage::Format_Invalid) return ConvertedCopy(bmp);
  QImage img(static_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(), qsizetype(bmp.Stride()), f);
  if (bmp.PixelFormat() <= pf8bit) img.setColorTable(ColorTable(bmp));
  return img;
}

TBitmap BitmapFromQImage(const QImage& img, bool withAlpha) {
  if (img.isNull()) return TBitmap();
  const bool alpha = withAlpha && img.hasAlphaChannel();
  // The conversion fixes the byte order so that each row can be copied as it is. BGR888 gives
  // three bytes per pixel and ARGB32 four.
  QImage src = img.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
  TBitmap out(src.width(), src.height(), alpha ? pf32bit : pf24bit, clBlack);
  // Only the pixel bytes of each row are copied, because QImage rows and bitmap rows may be padded
  // differently. For example, a 5-pixel 24-bit image copies 15 bytes per row, and the clBlack fill
  // is overwritten everywhere.
  const size_t n = size_t(src.width()) * (alpha ? 4 : 3);
  for (int y = 0; y < src.height(); ++y) std::memcpy(out.ScanLine(y), src.constScanLine(y), n);
  return out;
}

void CopyBitmapToRGB32(const TBitmap& src, QImage& dst, TRect r) {
  if (src.PixelFormat() != pf24bit || dst.format() != QImage::Format_RGB32) return;
  // This clips r to the destination, and CopyBitmapToXrgb then clips it to the bitmap, which gives
  // the "clipped to both" rule.
  r = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, dst.width()), std::min(r.Bottom, dst.height())};
  CopyBitmapToXrgb(src, reinterpret_cast<uint32_t*>(dst.bits()), dst.bytesPerLine(), r);
}

void CopyBitmapToXrgb(const TBitmap& src, uint32_t* dst, ptrdiff_t stride, TRect r) {
  if (src.PixelFormat() != pf24bit) return;
  r = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, src.Width()), std::min(r.Bottom, src.Height())};
  if (r.IsEmpty()) return;
  const int w = r.Width();
  auto* bits = reinterpret_cast<uint8_t*>(dst);
  // One pass over at most a viewport, on the calling thread: waking the engine's
  // sleeping threads for it cost more than they saved (a full-HD view of a 24 MP photo
  // at 25 % repainted in 0.75 ms alone, 1.3 ms on eight threads).
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* s = src.ScanLine(y) + ptrdiff_t(r.Left) * 3;
    // dst addresses the bitmap's (0, 0), so row y lies stride times y bytes in and column r.Left
    // is indexed in 32-bit words.
    auto* d = reinterpret_cast<uint32_t*>(bits + stride * y) + r.Left;
    // A row that repeats the one above (a magnified view repeats every image row) is
    // the row already converted, copied.
    if (y > r.Top && std::memcmp(s, src.ScanLine(y - 1) + ptrdiff_t(r.Left) * 3, size_t(w) * 3) == 0) {
      std::memcpy(d, reinterpret_cast<const uint32_t*>(bits + stride * (y - 1)) + r.Left, size_t(w) * 4);
      continue;
    }
    Row24ToXrgb(s, d, w);
  }
}

TQtCanvas::TQtCanvas(QPainter& painter) : painter_(painter) {}

// QRect's right() and bottom() are inclusive, so the exclusive edges are built from width and
// height instead. A painter with no clipping and no device gives the empty rectangle.
TRect TQtCanvas::ClipRect() const {
  QRect r;
  if (painter_.hasClipping()) r = painter_.clipBoundingRect().toAlignedRect();
  else if (painter_.device()) r = QRect(0, 0, painter_.device()->width(), painter_.device()->height());
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TQtCanvas::IntersectClip(const TRect& r) {
  painter_.save();
  // Only saves made here are counted, so an extra RestoreClip cannot pop painter state that the
  // caller saved. Each IntersectClip must be matched by one RestoreClip, in reverse order.
  ++saves_;
  painter_.setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::IntersectClip);
}

void TQtCanvas::RestoreClip() {
  if (saves_ == 0) return;
  --saves_;
  painter_.restore();
}

void TQtCanvas::FillRect(const TRect& r, TColor c) {
  if (r.IsEmpty()) return;
  painter_.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), QColor(ColorToQRgb(c)));
}

void TQtCanvas::DrawBitmap(int x, int y, const TBitmap& bmp, const TRect& src, TColor key) {
  if (bmp.Empty() || src.IsEmpty()) return;
  QImage img = BitmapAsQImage(bmp);
  if (key != clNone) {
    // the key colour becomes transparent
    img = img.convertToFormat(QImage::Format_ARGB32);
    // Only the RGB bits are compared, so a pixel matches whatever its alpha. A match becomes fully
    // transparent (0). The conversion works on a copy, so bmp is not changed. The whole image is
    // scanned even when src covers only part of it.
    const QRgb k = ColorToQRgb(key) & 0xFFFFFF;
    for (int yy = 0; yy < img.height(); ++yy) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
      for (int xx = 0; xx < img.width(); ++xx)
        if ((line[xx] & 0xFFFFFF) == k) line[xx] = 0;
    }
  }
  painter_.drawImage(QPoint(x, y), img, QRect(src.Left, src.Top, src.Width(), src.Height()));
}

}  // namespace qm
