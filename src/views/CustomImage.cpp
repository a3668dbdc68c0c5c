/*
 * Shows a bitmap zoomed inside a scroll area with a margin around it, and converts between
 * viewport and image coordinates. Scroll-bar values and marge_ fix the image's origin, and
 * SyncViewport must run before coordinates or drawing are used, so viewport_ has the current
 * bitmap, origin and smoothing. Painting composes the background, frame and shadow in back_. An
 * opaque image can be written straight into 32-bit screen memory, then the grid, PaintOver,
 * overlays and OnPaint draw on top. Overlays are painted in the order added and are offered mouse
 * and key events last-added first; a press one takes makes it the grabber until the buttons are
 * released.
 */
#include "views/CustomImage.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixel/Shadow.h"
#include "platform/core/Numeric.h"
#include "platform/qt/QtBitmap.h"

namespace qm {
namespace {

// A quotient of screen pixels by the zoom, truncated, where a quotient that is a whole
// number up to rounding error counts as that number (3 / 0.1 is 29.999...).
int32_t TruncDiv(int64_t d, double z) {
  // The tolerance scales with the quotient, so large coordinates get a proportionally wider margin
  // than 1e-9 alone.
  const double q = double(d) / z;
  const double r = std::nearbyint(q);
  if (std::fabs(q - r) <= 1e-9 * std::max(1.0, std::fabs(q))) return int32_t(ClampToInt32Range(r));
  return Trunc(q);
}

// The first screen pixel at or after image coordinate v, with the same tolerance.
int32_t CeilMul(int64_t v, double z) {
  const double q = double(v) * z;
  const double r = std::nearbyint(q);
  if (std::fabs(q - r) <= 1e-9 * std::max(1.0, std::fabs(q))) return int32_t(ClampToInt32Range(r));
  // A product a hair above a whole number gives that number, not the next one, so an image pixel
  // starts where a full repaint puts it.
  return Ceil(q);
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
TRect FromQRect(const QRect& r) { return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The checkerboard of n x n squares, square (0, 0) at the origin in the colour, the
// others alternating with white.
void FillChecker(TBitmap& b, const TRect& area, TPoint origin, TColor color, int n) {
  // An empty area returns before the row buffers are sized.
  if (area.IsEmpty()) return;
  uint8_t cpx[3], wpx[3];
  ColorToPixel24(color, cpx);
  ColorToPixel24(clWhite, wpx);
  const int w = area.Width();
  // one row of each parity, copied into every row
  std::vector<uint8_t> rows[2];
  for (int k = 0; k < 2; ++k) {
    rows[k].resize(size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
      // DivFloor keeps the squares alternating left of the origin too. With n = 4 and origin X 10,
      // x 10..13 is square 0 and x 6 is square −1.
      const int64_t cx = DivFloor(int64_t(area.Left + x) - origin.X, n);
      const uint8_t* px = ((cx + k) & 1) == 0 ? cpx : wpx;
      std::memcpy(&rows[k][size_t(x) * 3], px, 3);
    }
  }
  for (int y = area.Top; y < area.Bottom; ++y) {
    const int64_t cy = DivFloor(int64_t(y) - origin.Y, n);
    // Each row copies the prepared row of its parity, so the colours swap from one row of squares
    // to the next.
    std::memcpy(b.ScanLine(y) + ptrdiff_t(area.Left) * 3, rows[cy & 1].data(), size_t(w) * 3);
  }
}

}  // namespace

TMyCustomImage::TMyCustomImage(QWidget* parent) : QAbstractScrollArea(parent) {
  // The viewport is marked opaque with no system background because RenderViewport fills every
  // dirty pixel itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  // Tracking makes moves without a button arrive, so hover cursors and overlays follow the
  // pointer.
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  horizontalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setSingleStep(16);
  viewport_.SetZoom(1.0);
  viewport_.SetImageLeft(marge_);
  viewport_.SetImageTop(marge_);
}

TMyCustomImage::~TMyCustomImage() = default;

void TMyCustomImage::PictureChanged() {
  // The cached reduction belongs to the old picture, so it is dropped before SyncViewport reads
  // the new size.
  reduction_.Reset();
  SyncViewport();
  viewport()->update();
}

// --- Look ------------------------------------------------------------------------------

void TMyCustomImage::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  viewport()->update();
}

void TMyCustomImage::SetMarge(int m) {
  // A negative margin becomes 0. A changed margin moves the origin and the scroll ranges, so
  // overlays are told and the view is repainted.
  m = std::max(0, m);
  if (m == marge_) return;
  marge_ = m;
  UpdateScrollRanges();
  ViewChanged(0, 0);
}

void TMyCustomImage::SetOptimizeMode(TOptimizeMode m) {
  if (m == optimizeMode_) return;
  optimizeMode_ = m;
  viewport()->update();
}

void TMyCustomImage::SetBorderColor(TColor c) {
  if (c == borderColor_) return;
  borderColor_ = c;
  viewport()->update();
}

void TMyCustomImage::SetShadowSize(int s) {
  // Sizes outside 0..7 mean no shadow: 9 becomes 0.
  if (s < 0 || s > 7) s = 0;
  if (s == shadowSize_) return;
  shadowSize_ = s;
  viewport()->update();
}

void TMyCustomImage::SetDefaultCursor(const QCursor& c) {
  defaultCursor_ = c;
  RefreshCursor();
}

void TMyCustomImage::SetImgCursor(const QCursor& c) {
  imgCursor_ = c;
  RefreshCursor();
}

void TMyCustomImage::SetShowGrid(bool on) {
  if (on == grid_.Show) return;
  grid_.Show = on;
  viewport()->update();
}

void TMyCustomImage::SetGridWidth(int w) {
  if (w == grid_.Width) return;
  grid_.Width = w;
  // Width and colour are stored even with the grid hidden. They take effect when it is shown.
  if (grid_.Show) viewport()->update();
}

void TMyCustomImage::SetGridColor(TColor c) {
  if (c == grid_.Color) return;
  grid_.Color = c;
  if (grid_.Show) viewport()->update();
}

// --- Zoom and scrolling ----------------------------------------------------------------

void TMyCustomImage::SyncViewport() {
  const TBitmap* bmp = DisplayBitmap();
  viewport_.SetBitmap(bmp);
  const int w = bmp ? bmp->Width() : 0, h = bmp ? bmp->Height() : 0;
  // Scroll ranges, overlays and the cursor are refreshed only when the shown size changes. The
  // origin below is recomputed on every call.
  if (w != shownWidth_ || h != shownHeight_) {
    shownWidth_ = w;
    shownHeight_ = h;
    viewport_.Update();
    UpdateScrollRanges();
    for (TViewOverlay* o : overlays_) o->ViewChanged();
    RefreshCursor();
  }
  const TPoint o = Origin();
  viewport_.SetImageLeft(o.X);
  viewport_.SetImageTop(o.Y);
  // Smoothing is on for omSystem at any zoom, and for omReduction only below 100 %: at 0.5 it
  // smooths, at 2.0 it shows plain pixels.
  viewport_.Halftone = optimizeMode_ == omSystem || (optimizeMode_ == omReduction && viewport_.Zoom() < 1.0);
  // Whole source pixels on the screen grid when magnifying: every partial repaint
  // then draws exactly the pixels a full one does.
  viewport_.SnapToPixels = true;
}

// Example: an 800-pixel-wide picture at 0.5 with a margin of 10 needs 420 pixels.
int TMyCustomImage::HorzRange() const { return viewport_.ZoomedWidth() + 2 * marge_; }
int TMyCustomImage::VertRange() const { return viewport_.ZoomedHeight() + 2 * marge_; }

void TMyCustomImage::UpdateScrollRanges() {
  // The bars' own room is not the picture's: a picture that fits the view without
  // them needs none, though bars shown a moment ago (the view was narrower) still
  // narrow the viewport.
  const QSize full = maximumViewportSize();
  const bool fits = HorzRange() <= full.width() && VertRange() <= full.height();
  const QSize vs = fits ? full : viewport()->size();
  QScrollBar* hb = horizontalScrollBar();
  QScrollBar* vb = verticalScrollBar();
  // Range = content − view, never below 0: 420 pixels of content in a 400-pixel view scroll over
  // 0..20.
  hb->setRange(0, std::max(0, HorzRange() - vs.width()));
  hb->setPageStep(std::max(1, vs.width()));
  vb->setRange(0, std::max(0, VertRange() - vs.height()));
  vb->setPageStep(std::max(1, vs.height()));
}

void TMyCustomImage::SetZoom(double z) {
  // SyncViewport reshapes only on a bitmap size change, so the ranges are recomputed here for the
  // new zoomed size before overlays and the repaint follow.
  viewport_.SetZoom(z);
  SyncViewport();
  UpdateScrollRanges();
  ViewChanged(0, 0);
}

void TMyCustomImage::ZoomToFitSize(int w, int h) {
  SyncViewport();
  // The margin is kept on both sides, so the fit is for the room inside it.
  const TRect room{0, 0, w - 2 * marge_, h - 2 * marge_};
  const double z = TImageZoom::ComputeFitZoom(DisplayBitmap(), room, fmFitWhole);
  // A fit zoom of 0 or less leaves the zoom unchanged.
  if (z > 0) SetZoom(z);
}

void TMyCustomImage::ZoomToFitWindow() {
  // The ranges are emptied before measuring, so the fit uses the whole view with no room left for
  // bars.
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  const QSize s = maximumViewportSize();
  ZoomToFitSize(s.width(), s.height());
}

void TMyCustomImage::SettleScrollBars() {
  QEvent request(QEvent::LayoutRequest);
  // Sending the request synchronously makes the scroll area lay out its bars now instead of at the
  // next event-loop turn.
  QCoreApplication::sendEvent(this, &request);
}

void TMyCustomImage::ScrollImageBy(int dx, int dy) {
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
  verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void TMyCustomImage::ScrollToShowRect(const TRect& imageRect) {
  const TRect c = ImageToClientRect(imageRect);
  const QSize vs = viewport()->size();
  // Scrolls so the rectangle's centre lands in the viewport's centre. Example: a centre at (700,
  // 300) in a 400×300 view scrolls by (500, 150). The bars clamp what lies past their range.
  ScrollImageBy((c.Left + c.Right) / 2 - vs.width() / 2, (c.Top + c.Bottom) / 2 - vs.height() / 2);
}

void TMyCustomImage::scrollContentsBy(int dx, int dy) {
  // Called by the scroll area after a bar moved. The origin is re-read from the bar values before
  // overlays and the repaint use it.
  SyncViewport();
  ViewChanged(dx, dy);
}

void TMyCustomImage::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollRanges();
  SyncViewport();
  for (TViewOverlay* o : overlays_) o->ViewChanged();
}

void TMyCustomImage::ViewChanged(int dx, int dy) {
  for (TViewOverlay* o : overlays_) o->ViewChanged();
  ViewMoved(dx, dy);
  RefreshCursor();
  viewport()->update();
}

void TMyCustomImage::EndUpdate() {
  // Each lock needs one EndUpdate. The last one repaints the whole viewport, since invalidations
  // made under the lock were not forwarded. An EndUpdate without a lock does nothing.
  if (updateLock_ > 0 && --updateLock_ == 0) viewport()->update();
}

// --- Coordinates -------------------------------------------------------------------------

TPoint TMyCustomImage::Origin() const {
  // Margin minus scroll: with a margin of 10 and a bar at 30, the image starts at −20.
  return TPoint{marge_ - horizontalScrollBar()->value(), marge_ - verticalScrollBar()->value()};
}

TRect TMyCustomImage::GetImageScreenRect() const {
  const TPoint o = Origin();
  return Bounds(o.X, o.Y, viewport_.ZoomedWidth(), viewport_.ZoomedHeight());
}

TRect TMyCustomImage::GetVisibleImageRect() const {
  return IntersectRect(GetImageScreenRect(), FromQRect(viewport()->rect()));
}

bool TMyCustomImage::IsPointOnImage(TPoint p) const { return PtInRect(GetImageScreenRect(), p); }

TPoint TMyCustomImage::ClientToImagePoint(TPoint p) const {
  const TPoint o = Origin();
  const double z = viewport_.Zoom();
  const int zw = viewport_.ZoomedWidth(), zh = viewport_.ZoomedHeight();
  const int w = shownWidth_, h = shownHeight_;
  const int64_t dx = int64_t(p.X) - o.X, dy = int64_t(p.Y) - o.Y;
  // The image's last screen pixel always maps to its last pixel, whatever the rounding. Elsewhere
  // the offset is truncated: at zoom 2, offset 5 is pixel 2.
  return TPoint{zw > 0 && dx == zw - 1 ? w - 1 : TruncDiv(dx, z), zh > 0 && dy == zh - 1 ? h - 1 : TruncDiv(dy, z)};
}

TPoint TMyCustomImage::ImageToClientPoint(TPoint p) const {
  const TPoint o = Origin();
  const double z = viewport_.Zoom();
  const int zw = viewport_.ZoomedWidth(), zh = viewport_.ZoomedHeight();
  auto axis = [z](int32_t v, int n, int zn) -> int64_t {
    if (v == 0 || n <= 0) return CeilMul(v, z);
    // The last pixel goes to the last screen pixel, matching ClientToImagePoint, so the two
    // conversions agree at the image's far edge.
    if (v == n - 1) return zn - 1;
    const int64_t c = CeilMul(v, z);
    // a pixel of the image is never placed past the image's last screen pixel
    return v > 0 && v < n ? std::min<int64_t>(c, zn - 1) : c;
  };
  return TPoint{int32_t(ClampToInt32Range(double(axis(p.X, shownWidth_, zw) + o.X))),
                int32_t(ClampToInt32Range(double(axis(p.Y, shownHeight_, zh) + o.Y)))};
}

TRect TMyCustomImage::ClientToImageRect(const TRect& r) const {
  const TPoint o = Origin();
  const double z = viewport_.Zoom();
  const int zw = viewport_.ZoomedWidth(), zh = viewport_.ZoomedHeight();
  // An edge at the image's zoomed width maps to its full width, so a rectangle covering the image
  // on screen covers it whole.
  auto side = [z](int64_t d, int zn, int n) { return d == zn ? n : TruncDiv(d, z); };
  return TRect{side(int64_t(r.Left) - o.X, zw, shownWidth_), side(int64_t(r.Top) - o.Y, zh, shownHeight_),
               side(int64_t(r.Right) - o.X, zw, shownWidth_), side(int64_t(r.Bottom) - o.Y, zh, shownHeight_)};
}

TRect TMyCustomImage::ImageToClientRect(const TRect& r) const {
  const TPoint o = Origin();
  const double z = viewport_.Zoom();
  const int zw = viewport_.ZoomedWidth(), zh = viewport_.ZoomedHeight();
  auto side = [z](int32_t v, int n, int zn, int32_t org) {
    // The image's far edge maps to its zoomed width exactly, the inverse of ClientToImageRect's
    // rule.
    const int64_t c = v == n ? zn : CeilMul(v, z);
    return int32_t(ClampToInt32Range(double(c + org)));
  };
  return TRect{side(r.Left, shownWidth_, zw, o.X), side(r.Top, shownHeight_, zh, o.Y),
               side(r.Right, shownWidth_, zw, o.X), side(r.Bottom, shownHeight_, zh, o.Y)};
}

TRect TMyCustomImage::SnapRectToGrid(const TRect& r) const {
  TRect s = ClientToImageRect(r);
  if (grid_.Align && grid_.Width >= 1) {
    const double g = grid_.Width;
    // Ties round to even: with a grid of 8, left 12 (1.5) becomes 16 and left 4 (0.5) becomes 0.
    s.Left = RoundHalfEven(s.Left / g) * grid_.Width;
    s.Top = RoundHalfEven(s.Top / g) * grid_.Width;
    s.Right = RoundHalfEven(s.Right / g) * grid_.Width;
    s.Bottom = RoundHalfEven(s.Bottom / g) * grid_.Width;
  }
  return s;
}

// --- Invalidation ----------------------------------------------------------------------

void TMyCustomImage::InvalidateImageRect(const TRect& imageRect) {
  // The cache is invalidated even under a lock, so the repaint at EndUpdate does not reuse stale
  // reductions.
  reduction_.Invalidate(imageRect);
  if (updateLock_ > 0 || imageRect.IsEmpty()) return;
  // The repaint reaches three image pixels beyond the change on each side, clipped to the image's
  // screen rectangle.
  const TRect grown{imageRect.Left - 3, imageRect.Top - 3, imageRect.Right + 3, imageRect.Bottom + 3};
  const TRect c = IntersectRect(ImageToClientRect(grown), GetImageScreenRect());
  if (!c.IsEmpty()) InvalidateClientRect(ToQRect(c));
}

void TMyCustomImage::InvalidateClientRect(const QRect& r) {
  const QRect v = r & viewport()->rect();
  if (v.isEmpty()) return;
  // fullDirty_ marks this region as needing a full redraw, so RenderViewport will not treat it as
  // an ant step.
  fullDirty_ += v;
  viewport()->update(v);
}

void TMyCustomImage::InvalidateAntsBand(const QRegion& band) {
  const QRegion v = band & viewport()->rect();
  if (v.isEmpty() || updateLock_ > 0) return;
  // An ant step only redraws the outline. RenderViewport keeps the picture beneath when nothing
  // else overlaps.
  antsOnly_ += v;
  viewport()->update(v);
}

TBitmap TMyCustomImage::CreateCheckerTile(TColor color, int n) {
  n = std::max(1, n);
  // A tile of 2n by 2n with the colour in its top-left and bottom-right squares. An n below 1
  // becomes 1.
  TBitmap t(2 * n, 2 * n, pf24bit, clWhite);
  t.FillRect(TRect{0, 0, n, n}, color);
  t.FillRect(TRect{n, n, 2 * n, 2 * n}, color);
  return t;
}

// --- Overlays --------------------------------------------------------------------------

void TMyCustomImage::AddOverlay(TViewOverlay* overlay) {
  // Null and an overlay already listed are ignored. The list order is paint order, and input goes
  // in reverse.
  if (!overlay || std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end()) return;
  overlays_.push_back(overlay);
}

void TMyCustomImage::RemoveOverlay(TViewOverlay* overlay) {
  // A removed overlay stops receiving the rest of a drag.
  if (grabber_ == overlay) grabber_ = nullptr;
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), overlay), overlays_.end());
}

TViewOverlay* TMyCustomImage::DraggingOverlay() const {
  for (TViewOverlay* o : overlays_)
    if (o->IsShown() && o->IsDragging()) return o;
  return nullptr;
}

// --- Painting --------------------------------------------------------------------------

void TMyCustomImage::DrawBackground(TBitmap& buffer, const TRect& clip) {
  TBitmapCanvas canvas(buffer);
  canvas.IntersectClip(clip);
  const TRect img = GetImageScreenRect();
  TRect outer = img;
  if (borderColor_ != clNone) {
    // A one-pixel frame around the image. The four strips never touch the image's own rectangle.
    outer = TRect{img.Left - 1, img.Top - 1, img.Right + 1, img.Bottom + 1};
    canvas.FillRect(TRect{outer.Left, outer.Top, outer.Right, img.Top}, borderColor_);
    canvas.FillRect(TRect{outer.Left, img.Bottom, outer.Right, outer.Bottom}, borderColor_);
    canvas.FillRect(TRect{outer.Left, img.Top, img.Left, img.Bottom}, borderColor_);
    canvas.FillRect(TRect{img.Right, img.Top, outer.Right, img.Bottom}, borderColor_);
  }
  // The shadow is drawn only for an image larger than 7 pixels each way. It extends the outer
  // rectangle right and down so the fill below leaves it alone.
  if (shadowSize_ > 0 && img.Width() > 7 && img.Height() > 7) {
    DrawCanvasShadow(canvas, outer, shadowSize_, 77, color_, false, true);
    outer.Right += shadowSize_;
    outer.Bottom += shadowSize_;
  }
  const TRect all{0, 0, buffer.Width(), buffer.Height()};
  // The background fills the four bands outside the frame and shadow, so pixels of the image are
  // never overwritten.
  if (outer.Top > all.Top) canvas.FillRect(TRect{all.Left, all.Top, all.Right, outer.Top}, color_);
  if (outer.Bottom < all.Bottom) canvas.FillRect(TRect{all.Left, outer.Bottom, all.Right, all.Bottom}, color_);
  if (outer.Left > all.Left) canvas.FillRect(TRect{all.Left, outer.Top, outer.Left, outer.Bottom}, color_);
  if (outer.Right < all.Right) canvas.FillRect(TRect{outer.Right, outer.Top, all.Right, outer.Bottom}, color_);
}

void TMyCustomImage::DrawZoomed(const TBitmap& bmp, TZoomCache& cache, TBitmap& buffer, const TRect& clip) {
  TBitmapCanvas canvas(buffer);
  canvas.IntersectClip(clip);
  const TRect view{0, 0, buffer.Width(), buffer.Height()};
  // Below 100 % an opaque smoothed image is drawn from the reduction cache. Transparent images and
  // magnification take the general routine.
  if (viewport_.Halftone && viewport_.Zoom() < 1.0 && !bmp.Transparent) {
    cache.Draw(bmp, canvas, view, viewport_.ImageLeft(), viewport_.ImageTop(), viewport_.ZoomedWidth(),
               viewport_.ZoomedHeight());
    return;
  }
  TRect drawn;
  DrawBitmapZoomed(&bmp, &canvas, view, viewport_.ImageLeft(), viewport_.ImageTop(), viewport_.Zoom(), false,
                   viewport_.Halftone, viewport_.SnapToPixels, false, drawn);
}

void TMyCustomImage::PaintImage(TBitmap& buffer, const TRect& clip) {
  const TBitmap* bmp = DisplayBitmap();
  // The checker squares of 4 are aligned to the image's origin, so they scroll with the picture.
  // They are laid only under the image, and the image is then drawn over them.
  if (bmp->Transparent) FillChecker(buffer, IntersectRect(GetImageScreenRect(), clip), Origin(), color_, 4);
  DrawZoomed(*bmp, reduction_, buffer, clip);
}

bool TMyCustomImage::ImagePaintedPlain() {
  const TBitmap* bmp = DisplayBitmap();
  // These are the conditions of the straight path in RenderViewport: an opaque 24-bit image,
  // either without smoothing or smoothed below 100 %.
  return bmp && !bmp->Empty() && !bmp->Transparent && bmp->PixelFormat() == pf24bit &&
         (!viewport_.Halftone || viewport_.Zoom() < 1.0);
}

void TMyCustomImage::DrawGrid(QPainter& painter, const QRect& bounds) {
  const int gw = grid_.Width;
  // A grid whose lines would fall under 2 screen pixels apart is skipped: width 1 shows from zoom
  // 2 up.
  if (!grid_.Show || gw < 1 || viewport_.Zoom() * gw < 2) return;
  const TRect img = GetImageScreenRect();
  const TRect area = IntersectRect(img, FromQRect(bounds));
  if (area.IsEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor::fromRgb(ColorToQRgb(grid_.Color)), 0));
  // only the lines that cross the area
  const TRect ia = ClientToImageRect(area);
  // Starts at the grid line at or before the area's left edge and stops past its right edge or the
  // image's width.
  for (int64_t x = int64_t(std::max(0, ia.Left / gw)) * gw; x < shownWidth_ && x <= ia.Right; x += gw) {
    const int cx = ImageToClientPoint(TPoint{int32_t(x), 0}).X;
    painter.drawLine(cx, area.Top, cx, area.Bottom - 1);
  }
  for (int64_t y = int64_t(std::max(0, ia.Top / gw)) * gw; y < shownHeight_ && y <= ia.Bottom; y += gw) {
    const int cy = ImageToClientPoint(TPoint{0, int32_t(y)}).Y;
    painter.drawLine(area.Left, cy, area.Right - 1, cy);
  }
  painter.restore();
}

namespace {

// The image a raster painter writes into, when its pixels are 32-bit words that take
// 0xFFRRGGBB as it is, it maps the viewport onto them by a whole-pixel shift alone
// (returned in at) and the whole viewport lies inside it; null otherwise.
QImage* PlainDeviceImage(QPainter& painter, const QRect& viewport, QPoint& at) {
  QPaintEngine* engine = painter.paintEngine();
  // Only a raster engine writing into a QImage exposes memory this code can write to.
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  // a shared image would be copied by bits(), away from the painter
  if (!image->isDetached() || image->devicePixelRatio() != 1.0 ||
      (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied))
    return nullptr;
  const QTransform m = painter.deviceTransform();
  // Only a whole-pixel translation keeps viewport pixels one-to-one with image pixels.
  if (m.type() > QTransform::TxTranslate || m.dx() != std::trunc(m.dx()) || m.dy() != std::trunc(m.dy()))
    return nullptr;
  at = QPoint(int(m.dx()), int(m.dy()));
  // The viewport shifted into the device must lie inside the image, or writes would leave its
  // buffer.
  if (!image->rect().contains(viewport.translated(at))) return nullptr;
  return image;
}

// Whether a rectangle of the device lies inside what the painter may paint there.
bool ReachesOnly(QPainter& painter, const QRect& deviceRect) {
  const QRegion system = painter.paintEngine()->systemClip();
  // An empty system clip puts no limit on the painter.
  return system.isEmpty() || (QRegion(deviceRect) - system).isEmpty();
}

}  // namespace

void TMyCustomImage::RenderViewport(QPainter& painter, const QRegion& region) {
  // Under a lock nothing is drawn. EndUpdate repaints everything afterwards.
  if (updateLock_ > 0) return;
  SyncViewport();
  const QRect vr = viewport()->rect();
  const QRegion dirty = region & vr;
  if (dirty.isEmpty()) return;
  // Ant steps alone draw over what is shown: the outline covers the same pixels in
  // either phase.
  const bool antsOnly = !antsOnly_.isEmpty() && (dirty - antsOnly_).isEmpty() && (fullDirty_ & dirty).isEmpty() &&
                        back_.Width() == vr.width() && back_.Height() == vr.height();
  // Both regions are consumed by this paint, so the next one starts from new invalidations.
  antsOnly_ = QRegion();
  fullDirty_ = QRegion();
  painter.save();
  painter.setClipRegion(dirty);
  if (!antsOnly) {
    if (back_.Width() != vr.width() || back_.Height() != vr.height()) {
      // A new buffer starts in the background colour and with nothing recorded as drawn.
      back_ = TBitmap(vr.width(), vr.height(), pf24bit, color_);
      backgroundDrawn_ = QRegion();
    }
    // The image is drawn inside its rectangle only, the background outside it only:
    // the background of a repaint stays as it was drawn before.
    const TBackgroundKey background{GetImageScreenRect(), color_, borderColor_, shadowSize_};
    // A moved image rectangle, a new colour, frame or shadow makes all drawn background stale.
    if (!(background == backgroundKey_)) {
      backgroundKey_ = background;
      backgroundDrawn_ = QRegion();
    }
    // Many small rectangles are drawn as their bounding rectangle: the engine's cost
    // is per call as much as per pixel.
    std::vector<QRect> parts(dirty.begin(), dirty.end());
    // More than 8 parts are drawn as one rectangle. The clip set above keeps the painter inside
    // the dirty region.
    if (parts.size() > 8) parts = {dirty.boundingRect()};
    const TBitmap* bmp = DisplayBitmap();
    // An opaque image shown by nearest pixel, or by its smooth reduction below 100 %,
    // goes straight into the screen's format; the frame and the background around it
    // are drawn, then converted.
    const bool straight = bmp && !bmp->Empty() && ImagePaintedPlain();
    for (const QRect& q : parts) {
      const TRect r = FromQRect(q);
      // Without a picture the part is filled plain. The drawn record is reset, so the first
      // picture gets its background drawn.
      if (!bmp || bmp->Empty()) {
        back_.FillRect(r, color_);
        backgroundDrawn_ = QRegion();
        continue;
      }
      // The background is drawn only where it is not yet recorded. Repaints of a still view redraw
      // just the image.
      if (!(QRegion(q) - backgroundDrawn_).isEmpty()) {
        DrawBackground(back_, r);
        backgroundDrawn_ += q;
      }
      // On the straight path the image is written later into 32-bit memory instead of into back_.
      if (!straight) PaintImage(back_, IntersectRect(r, GetImageScreenRect()));
    }
    // The screen's own format: the painter blits it without converting.
    if (shown_.size() != vr.size()) shown_ = QImage(vr.size(), QImage::Format_RGB32);
    // Where the painter writes straight into 32-bit memory (a window's backing store,
    // an image), the image lands there without a copy of the viewport in between.
    QImage* device = nullptr;
    QPoint at;
    if (straight) device = PlainDeviceImage(painter, vr, at);
    for (const QRect& q : parts) {
      TRect drawn{};
      bool direct = false;
      const TRect onImage = straight ? IntersectRect(FromQRect(q), GetImageScreenRect()) : TRect{};
      if (!onImage.IsEmpty()) {
        // a bounding rectangle of several parts reaches past them: drawn through the clip
        direct = device && (QRegion(q) - dirty).isEmpty() && ReachesOnly(painter, q.translated(at));
        QImage& into = direct ? *device : shown_;
        const QPoint o = direct ? at : QPoint();
        // Points to the viewport's top-left pixel in the target, so the drawing routines can
        // address it in viewport coordinates.
        uchar* origin = into.bits() + into.bytesPerLine() * o.y() + qsizetype(o.x()) * 4;
        auto* words = reinterpret_cast<uint32_t*>(origin);
        // Halftone here means a reduction below 100 %, since ImagePaintedPlain refuses smoothing
        // above it.
        if (viewport_.Halftone)  // below 100 %: the smooth reduction, from its cache
          drawn = reduction_.DrawToXrgb(*bmp, words, into.bytesPerLine(), vr.width(), vr.height(),
                                        viewport_.ImageLeft(), viewport_.ImageTop(), viewport_.ZoomedWidth(),
                                        viewport_.ZoomedHeight(), onImage);
        else
          drawn = DrawBitmapZoomedToXrgb(*bmp, words, into.bytesPerLine(), vr.width(), vr.height(),
                                         viewport_.ImageLeft(), viewport_.ImageTop(), viewport_.Zoom(),
                                         viewport_.SnapToPixels, onImage);
      }
      // What the image did not cover comes from the buffer: through the screen copy, or
      // straight into the window's pixels beside the image written there.
      const QRegion rest = QRegion(q) - QRegion(ToQRect(drawn));
      if (!direct) {
        for (const QRect& around : rest) CopyBitmapToRGB32(back_, shown_, FromQRect(around));
        // Copies only part q of the screen copy. The clip keeps it inside the dirty region.
        painter.drawImage(q.topLeft(), shown_, q);
        continue;
      }
      // Wraps the device memory at the viewport's position as an RGB32 image, so the buffer is
      // copied beside the image without an intermediate copy.
      QImage window(device->bits() + device->bytesPerLine() * at.y() + qsizetype(at.x()) * 4, vr.width(),
                    vr.height(), device->bytesPerLine(), QImage::Format_RGB32);
      for (const QRect& around : rest) CopyBitmapToRGB32(back_, window, FromQRect(around));
    }
    // Grid and PaintOver go on top of the picture, before overlays. An ant step skips them, since
    // what they drew is still on screen.
    DrawGrid(painter, dirty.boundingRect());
    PaintOver(painter, dirty);
  }
  for (TViewOverlay* o : overlays_) {
    if (!o->IsShown()) continue;
    // An ant step repaints only the outline's phase over what is already shown.
    if (antsOnly) o->PaintAntsStep(painter, dirty);
    else o->Paint(painter, dirty);
  }
  if (OnPaint) OnPaint(painter, dirty);
  painter.restore();
}

void TMyCustomImage::paintEvent(QPaintEvent* e) {
  QPainter painter(viewport());
  RenderViewport(painter, e->region());
}

// --- Pointer and keys ----------------------------------------------------------------------

QCursor TMyCustomImage::ImageCursorAt(TPoint p) const {
  return IsPointOnImage(p) ? imgCursor_ : defaultCursor_;
}

void TMyCustomImage::RefreshCursor() {
  // While an overlay drags, its cursor stays.
  if (DraggingOverlay()) return;
  const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
  QCursor c = ImageCursorAt(TPoint{p.x(), p.y()});
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if ((*it)->IsShown() && (*it)->CursorAt(p, c)) break;
  viewport()->setCursor(c);
}

void TMyCustomImage::mousePressEvent(QMouseEvent* e) {
  if (!ImageBusy()) {
    // Topmost first. The first overlay that takes the press grabs the following moves. While
    // ImageBusy, overlays are not asked.
    for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
      if ((*it)->IsShown() && (*it)->MousePress(e)) {
        grabber_ = *it;
        return;
      }
  }
  grabber_ = nullptr;
  // The image keeps receiving moves while a button is held, even over overlays.
  imageGrab_ = true;
  ImageMousePress(e);
  if (OnMouseDown) OnMouseDown(e);
}

void TMyCustomImage::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // Moves go to the grabber while a button is held. Hover moves are offered to overlays top-down
  // and fall back to the image.
  if (grabber_ && e->buttons() != Qt::NoButton) {
    grabber_->MouseMove(e);
  } else if ((imageGrab_ && e->buttons() != Qt::NoButton) || ImageBusy()) {
    ImageMouseMove(e);
  } else {
    bool taken = false;
    for (auto it = overlays_.rbegin(); it != overlays_.rend() && !taken; ++it)
      taken = (*it)->IsShown() && (*it)->MouseMove(e);
    if (!taken) ImageMouseMove(e);
  }
  if (OnMouseMove) OnMouseMove(e);
  if (DraggingOverlay()) return;
  QCursor c = ImageCursorAt(TPoint{p.x(), p.y()});
  if (!ImageBusy())
    for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
      if ((*it)->IsShown() && (*it)->CursorAt(p, c)) break;
  viewport()->setCursor(c);
}

void TMyCustomImage::mouseReleaseEvent(QMouseEvent* e) {
  TViewOverlay* g = grabber_;
  // The grab ends only when every button is up. A release of one of two buttons keeps it.
  if (e->buttons() == Qt::NoButton) {
    grabber_ = nullptr;
    imageGrab_ = false;
  }
  // A grabber removed during the drag is no longer listed, so the release goes to the image
  // instead.
  if (g && std::find(overlays_.begin(), overlays_.end(), g) != overlays_.end()) {
    g->MouseRelease(e);
    return;
  }
  ImageMouseRelease(e);
  if (OnMouseUp) OnMouseUp(e);
}

void TMyCustomImage::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!ImageBusy()) {
    // A double-click is routed like a press, without OnMouseDown.
    for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
      if ((*it)->IsShown() && (*it)->MousePress(e)) {
        grabber_ = *it;
        return;
      }
  }
  grabber_ = nullptr;
  imageGrab_ = true;
  ImageMouseDoubleClick(e);
}

void TMyCustomImage::keyPressEvent(QKeyEvent* e) {
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if ((*it)->IsShown() && (*it)->KeyPress(e)) return;
  // Keys nobody takes fall to the scroll area's own handling.
  if (!ImageKeyPress(e)) QAbstractScrollArea::keyPressEvent(e);
}

void TMyCustomImage::keyReleaseEvent(QKeyEvent* e) {
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if ((*it)->IsShown() && (*it)->KeyRelease(e)) return;
  if (!ImageKeyRelease(e)) QAbstractScrollArea::keyReleaseEvent(e);
}

}  // namespace qm
