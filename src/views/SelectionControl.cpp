/*
 * Draws and drives the selection overlay on the image: its outline is painted on top of the
 * picture, with marching ants that a 333 ms timer flips between two phases, or an XOR style while
 * it is being dragged. dragState_ tracks the mouse: 0 idle, 1 pressed on a handle or the body but
 * not yet moved, 2 dragging. Mouse, key and setter calls all change SelRect (in image coordinates)
 * through SetSelectionRect, which repaints and reports through OnChange. Every drag is reported in
 * the same order: scBegin, then scMoving steps, then scChanged if the rectangle ended up
 * different, then scEnd.
 */
#include "views/SelectionControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/qt/ShapeDraw.h"
#include "platform/core/Canvas.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numeric.h"
#include "platform/qt/QtBitmap.h"

namespace qm {
namespace {

// TRect's Right and Bottom lie one past the last pixel, so they are Left plus width and Top plus
// height; QRect's own right() would be one less.
TRect FromQRect(const QRect& r) { return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Collects the one-pixel fills of a traced outline by colour: the outline is drawn
// pixel by pixel in two colours, so its pixels are kept once and drawn in the phase's
// colours at every step.
class TPixelCollector final : public TCanvas {
 public:
  // These colour values only tag which list a fill belongs to; they are never shown as colours.
  static constexpr TColor kPen = 1, kSecond = 2;
  std::vector<QPoint>& pen;
  std::vector<QPoint>& second;
  TPixelCollector(std::vector<QPoint>& p, std::vector<QPoint>& s) : pen(p), second(s) {}
  // The clip is unbounded so that no pixel of the outline is dropped when it is collected.
  TRect ClipRect() const override { return UnboundedRect; }
  void IntersectClip(const TRect&) override {}
  void RestoreClip() override {}
  // Any colour other than kPen goes to the second list.
  void FillRect(const TRect& r, TColor c) override {
    auto& out = c == kPen ? pen : second;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) out.emplace_back(x, y);
  }
  using TCanvas::FillRect;
  // Bitmaps are ignored; only the one-pixel fills of the outline are kept.
  void DrawBitmap(int, int, const TBitmap&, const TRect&, TColor) override {}
};

QColor Q(TColor c) { return QColor::fromRgb(ColorToQRgb(c)); }

}  // namespace

// The timer is only configured here; UpdateTimer decides when it runs.
TSelectionControl::TSelectionControl(TMyImage& image) : Image(image) {
  timer_.setInterval(333);
  QObject::connect(&timer_, &QTimer::timeout, [this] { AntsStep(); });
  Image.AddOverlay(this);
}

TSelectionControl::~TSelectionControl() { Image.RemoveOverlay(this); }

// OnChange may be unset, and then changes go unreported.
void TSelectionControl::Changed(TSelectionChange code) {
  if (OnChange) OnChange(*this, code);
}

// The ants stop while dragging because the outline is drawn in XOR then. An active timer is left
// alone, so its period does not restart with each call.
void TSelectionControl::UpdateTimer() {
  const bool run = AntsEnabled && Visible && outlineVisible_ && dragState_ != 2;
  if (run && !timer_.isActive()) timer_.start();
  if (!run) timer_.stop();
}

QRect TSelectionControl::ClientRect() const { return ToQRect(Image.ImageToClientRect(SelRect)); }

QRect TSelectionControl::OutlineRect() const {
  QRect r = ClientRect();
  // An inverted outline is drawn one pixel inside the rectangle.
  if (Inverted && outlineVisible_) r.adjust(1, 1, -1, -1);
  return r;
}

// The pixels an ant step changes: the frame of a rectangle, else the outline's
// rectangle; and the image's frame for an inverted selection.
QRegion TSelectionControl::AntsBand() const {
  auto frame = [](const QRect& r) {
    // A rectangle two pixels or less across has no inside, so the whole of it is the band.
    if (r.width() <= 2 || r.height() <= 2) return QRegion(r);
    return QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
  };
  const QRect o = OutlineRect();
  QRegion band = ShapeKind == ssRect ? frame(o) : QRegion(o);
  if (Inverted) band += frame(ToQRect(Image.GetImageScreenRect()));
  return band;
}

void TSelectionControl::Repaint(const QRect& before) {
  // Covers both the old and the new rectangle plus one pixel around them, so that no piece of the
  // old outline is left behind. An inverted selection also draws the image's frame, so the whole
  // image area is added.
  QRect r = before.united(ClientRect()).adjusted(-1, -1, 1, 1);
  if (Inverted) r = r.united(ToQRect(Image.GetImageScreenRect()));
  Image.InvalidateClientRect(r);
}

void TSelectionControl::Show() {
  // A repeated Show or Hide does nothing and sends nothing.
  if (Visible) return;
  Visible = true;
  tracedValid_ = false;
  Repaint(ClientRect());
  UpdateTimer();
  Changed(scShown);
}

void TSelectionControl::Hide() {
  if (!Visible) return;
  // An active drag is ended first, so listeners still get its scEnd before scShown.
  if (dragState_ == 2) EndDrag();
  Visible = false;
  dragState_ = 0;
  Repaint(ClientRect());
  UpdateTimer();
  Changed(scShown);
}

void TSelectionControl::SetShape(TMyShape kind) {
  const QRect before = ClientRect();
  TSelectionOverlay::SetShape(kind);
  tracedValid_ = false;
  if (Visible) Repaint(before);
}

// Copies the image's shape by saving it to a record and loading that record into Shape.
void TSelectionControl::SyncShape() {
  TShapeRecord rec;
  Image.Shape().SaveToRecord(rec);
  Shape.LoadFromRecord(rec);
  SetShape(Image.SelShape());
}

void TSelectionControl::SetSelectionRect(const TRect& r0) {
  // An empty rectangle, or one left empty after clipping to the picture, is ignored and sends no
  // change.
  if (r0.IsEmpty()) return;
  TRect r = r0;
  if (ClipToImage) {
    const TBitmap* b = Image.DisplayBitmap();
    r = IntersectRect(r, TRect{0, 0, b ? b->Width() : 0, b ? b->Height() : 0});
    if (r.IsEmpty()) return;
  }
  const QRect before = ClientRect();
  SelRect = r;
  tracedValid_ = false;
  if (Visible) Repaint(before);
  // Changes made during a drag are reported as scMoving; others are reported as scChanged.
  Changed(dragState_ == 2 ? scMoving : scChanged);
}

void TSelectionControl::SetOutlineInset(bool inverted) {
  // Like the setters that follow, this is ignored during a drag, so the look of the outline stays
  // fixed until the drag ends.
  if (dragState_ == 2) return;
  Inverted = inverted;
  tracedValid_ = false;
  if (Visible) Repaint(ToQRect(Image.GetImageScreenRect()));
}

void TSelectionControl::SetLocked(bool on) {
  if (dragState_ != 2) locked_ = on;
}

void TSelectionControl::SetOutlineVisible(bool on) {
  if (dragState_ == 2 || on == outlineVisible_) return;
  outlineVisible_ = on;
  if (Visible) Repaint(ClientRect());
  UpdateTimer();
}

void TSelectionControl::SetBoundsHitTest(bool on) {
  if (dragState_ == 2 || on == showBounds_) return;
  showBounds_ = on;
  if (Visible) Repaint(ClientRect());
}

// Only the traced-outline cache is dropped here; the next paint retraces it.
void TSelectionControl::UpdatePosition() { tracedValid_ = false; }

// Codes 0 and 1 swap triangles 1 and 3, or 2 and 4. Code 2 moves each triangle one step forward in
// the cycle 1→2→3→4→1, and code 3 moves it one step back. Code 4 moves it two steps, so 1 becomes
// 3. Polygons and point shapes pass the code to Shape.Transform. Other kinds keep their shape, but
// codes 2 and 3 still swap the rectangle's sides.
void TSelectionControl::TransformTriangle(int code) {
  static const TMyShape kTurnCw[4] = {ssTriangle2, ssTriangle3, ssTriangle4, ssTriangle1};
  static const TMyShape kTurnCcw[4] = {ssTriangle4, ssTriangle1, ssTriangle2, ssTriangle3};
  TMyShape k = ShapeKind;
  const bool triangle = k >= ssTriangle1 && k <= ssTriangle4;
  if (triangle) {
    const int i = k - ssTriangle1;
    switch (code) {
      case 0: if (k == ssTriangle1) k = ssTriangle3; else if (k == ssTriangle3) k = ssTriangle1; break;
      case 1: if (k == ssTriangle2) k = ssTriangle4; else if (k == ssTriangle4) k = ssTriangle2; break;
      case 2: k = kTurnCw[i]; break;
      case 3: k = kTurnCcw[i]; break;
      case 4: k = kTurnCw[(i + 1) % 4]; break;
      default: break;
    }
  } else if (k == ssPolygon || k == ssMultiPoints) {
    Shape.Transform(code);
  }
  const QRect before = ClientRect();
  ShapeKind = k;
  const bool turn = code == 2 || code == 3;
  if (turn) {
    // a quarter turn keeps the top-left corner and stays on the picture: a turned
    // selection that runs off it moves back first, so that it keeps its shape, and is
    // cut only where it is larger than the picture
    TRect turned = Bounds(SelRect.Left, SelRect.Top, SelRect.Height(), SelRect.Width());
    if (const TBitmap* b = Image.DisplayBitmap()) KeepRectInside(turned, TRect{0, 0, b->Width(), b->Height()}, true);
    if (!turned.IsEmpty()) SelRect = turned;
  }
  tracedValid_ = false;
  if (Visible) Repaint(before);
  // Only turns change SelRect here, so only they report scChanged.
  if (turn) Changed(scChanged);
}

// --- Hit testing ----------------------------------------------------------------------

bool TSelectionControl::HitTest(const QPoint& p) const {
  // A locked overlay, or a point off the picture, never hits.
  if (locked_ || !Image.IsPointOnImage(TPoint{p.x(), p.y()})) return false;
  const QRect r = ClientRect();
  // In bounds mode, and for rectangles, the whole client rectangle counts as a hit (except for
  // point shapes). Otherwise the shape itself decides.
  if ((showBounds_ && ShapeKind != ssMultiPoints) || ShapeKind == ssRect) return r.contains(p);
  return const_cast<TShapeManager&>(Shape).HitTest(FromQRect(r), TPoint{p.x(), p.y()}, ShapeKind);
}

int TSelectionControl::HandleAt(const QPoint& p) const {
  // Handles exist only for resizable, visible rectangles or for shapes shown with their bounds.
  // Otherwise the whole body is a move zone when Movable is set.
  const bool handles = Resizable && outlineVisible_ && (ShapeKind == ssRect || showBounds_);
  if (!handles) return Movable ? kMoveZone : kNoHandle;
  const QRect r = ClientRect();
  const int x = p.x() - r.left(), y = p.y() - r.top(), w = r.width(), h = r.height(), s = HandleSize;
  // Handles are numbered clockwise from the top-left corner: 0 to 7, corners even and sides odd.
  // With s=3 and a width of 20, x≤3 is the left band and x≥16 is the right band. Corners are
  // checked first, so they win where two bands meet.
  const bool top = y <= s, bottom = y >= h - s - 1, left = x <= s, right = x >= w - s - 1;
  if (top && left) return 0;
  if (top && right) return 2;
  if (bottom && right) return 4;
  if (bottom && left) return 6;
  if (top) return 1;
  if (right) return 3;
  if (bottom) return 5;
  if (left) return 7;
  return Movable ? kMoveZone : kNoHandle;
}

bool TSelectionControl::CursorAt(const QPoint& p, QCursor& cursor) const {
  if (dragState_ == 0 && !HitTest(p)) return false;
  // During a press or drag, the cursor keeps the handle grabbed at the press, wherever the pointer
  // now is.
  const int h = dragState_ != 0 ? activeHandle_ : HandleAt(p);
  switch (h) {
    case 0: case 4: cursor = QCursor(Qt::SizeFDiagCursor); break;
    case 1: case 5: cursor = QCursor(Qt::SizeVerCursor); break;
    case 2: case 6: cursor = QCursor(Qt::SizeBDiagCursor); break;
    case 3: case 7: cursor = QCursor(Qt::SizeHorCursor); break;
    case kMoveZone: cursor = MoveCursor; break;
    default: return false;
  }
  return true;
}

// --- Drawing ---------------------------------------------------------------------------

void TSelectionControl::PrepareTraced(const QRect& r) {
  // The trace is redone only when the cache has been dropped or the outline rectangle has changed.
  if (tracedValid_ && r == tracedRect_) return;
  tracedPen_.clear();
  tracedSecond_.clear();
  TPixelCollector collect(tracedPen_, tracedSecond_);
  TTraceStyle st;
  st.Pen = TPixelCollector::kPen;
  st.Second = TPixelCollector::kSecond;
  // The tracer is given inclusive right and bottom edges, hence the minus one.
  DrawTracedShape(Shape, collect, TRect{r.left(), r.top(), r.left() + r.width() - 1, r.top() + r.height() - 1}, st);
  tracedRect_ = r;
  tracedValid_ = true;
}

void TSelectionControl::DrawOutline(QPainter& painter, bool antsOnly) {
  if (!outlineVisible_) return;
  Shape.SetAntsColors(AntsColorA, AntsColorB);
  const bool xorStyle = dragState_ == 2;
  const QRect o = OutlineRect();
  const TRect ot = FromQRect(o);
  painter.save();
  painter.setClipRect(o, Qt::IntersectClip);
  // The dotted bounds are drawn only on a full paint, not on ant steps, and never for rectangles
  // or point shapes.
  if (!antsOnly && showBounds_ && ShapeKind != ssRect && ShapeKind != ssMultiPoints) Draw(Shape, painter, ot, 2, ssRect);
  if (ShapeKind == ssMultiPoints) {
    PrepareTraced(o);
    // the styles' pen and second colours: ants A on B or B on A, or the XOR style
    const TShapeStyle& s = Shape.Styles[xorStyle ? 0 : Shape.AntsPhase ? 3 : 2];
    if (xorStyle) painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Q(s.PenColor));
    painter.drawPoints(tracedPen_.data(), int(tracedPen_.size()));
    // A dotted style draws its second pixels in the back colour; otherwise both lists use the pen
    // colour.
    painter.setPen(Q(s.PenStyle == spsDot ? s.BackColor : s.PenColor));
    painter.drawPoints(tracedSecond_.data(), int(tracedSecond_.size()));
  } else {
    Draw(Shape, painter, ot, xorStyle ? 1 : 4, ShapeKind);
  }
  painter.restore();
  // An inverted selection also frames the whole image, outside the clip set above.
  if (Inverted) Draw(Shape, painter, Image.GetImageScreenRect(), xorStyle ? 1 : 4, ssRect);
}

void TSelectionControl::Paint(QPainter& painter, const QRegion&) { DrawOutline(painter, false); }

void TSelectionControl::PaintAntsStep(QPainter& painter, const QRegion&) {
  // The XOR outline of a drag must not be drawn again on an ant step.
  if (dragState_ != 2) DrawOutline(painter, true);
}

void TSelectionControl::AntsStep() {
  if (!Visible || !outlineVisible_) return;
  Shape.AntsPhase ^= 1;
  Image.InvalidateAntsBand(AntsBand());
}

// --- Dragging ---------------------------------------------------------------------------

void TSelectionControl::DragUpdate(const QPoint& global) {
  lastGlobal_ = global;
  // Each update measures from the press point and from startRect_, not from the previous step, so
  // rounding errors do not build up over a drag.
  int dx = global.x() - dragStart_.x(), dy = global.y() - dragStart_.y();
  const int h = activeHandle_;
  if (Constrain && h == kMoveZone) {
    // the axis that moved less stays; on a tie x stays fixed
    if (std::abs(dx) > std::abs(dy)) dy = 0;
    else dx = 0;
  }
  TRect r = Image.ImageToClientRect(startRect_);
  // The minimum size is in client pixels and is at least one zoomed image pixel, so a side can
  // never pass the one opposite it.
  const int minSize = std::max(TMyImage::kMinShapeSize, Ceil(Image.Zoom()));
  if (h == kMoveZone) {
    r = OffsetRect(r, dx, dy);
  } else {
    if (h <= 2) r.Top = std::min(r.Top + dy, r.Bottom - minSize);
    if (h >= 4 && h <= 6) r.Bottom = std::max(r.Bottom + dy, r.Top + minSize);
    if (h == 0 || h == 6 || h == 7) r.Left = std::min(r.Left + dx, r.Right - minSize);
    if (h >= 2 && h <= 4) r.Right = std::max(r.Right + dx, r.Left + minSize);
  }
  TRect ir = Image.ClientToImageRect(r);
  const int sw = startRect_.Width(), sh = startRect_.Height();
  // A move keeps the starting width and height, which the conversion back to image coordinates
  // could otherwise change by rounding.
  if (h == kMoveZone) ir = Bounds(ir.Left, ir.Top, sw, sh);
  if (h == 1 || h == 5) ir.Left = startRect_.Left, ir.Right = startRect_.Right;
  if (h == 3 || h == 7) ir.Top = startRect_.Top, ir.Bottom = startRect_.Bottom;
  const TViewGrid& g = Image.Grid();
  if (g.Show && g.Width >= 1) {
    // Snapping rounds half to even: with a grid of 8, the value 13 gives 16, 12 (1.5) gives 16,
    // and 20 (2.5) gives 16.
    auto snap = [&g](int v) { return RoundHalfEven(double(v) / g.Width) * g.Width; };
    if (h == kMoveZone) {
      ir = Bounds(snap(ir.Left), snap(ir.Top), sw, sh);
    } else {
      if (h <= 2) ir.Top = snap(ir.Top);
      if (h >= 4 && h <= 6) ir.Bottom = snap(ir.Bottom);
      if (h == 0 || h == 6 || h == 7) ir.Left = snap(ir.Left);
      if (h >= 2 && h <= 4) ir.Right = snap(ir.Right);
      // A snap that would leave the rectangle empty or inverted skips this step.
      if (ir.Right <= ir.Left || ir.Bottom <= ir.Top) return;
    }
  }
  if (Constrain && (h == 0 || h == 2 || h == 4 || h == 6) && sw > 0 && sh > 0) {
    // the start's proportions, the moving sides giving way
    const double ratio = double(sw) / sh;
    int w = ir.Width(), hh = ir.Height();
    // With a start of 40×20 (ratio 2) dragged to 50×30, the height gives way: it becomes
    // round(50/2)=25, and the side of the dragged corner moves.
    if (double(w) / std::max(1, hh) > ratio) w = std::max(1, RoundHalfEven(hh * ratio));
    else hh = std::max(1, RoundHalfEven(w / ratio));
    if (h == 0 || h == 6) ir.Left = ir.Right - w;
    else ir.Right = ir.Left + w;
    if (h == 0 || h == 2) ir.Top = ir.Bottom - hh;
    else ir.Bottom = ir.Top + hh;
  }
  if (ClipToImage) {
    const TBitmap* b = Image.DisplayBitmap();
    const TRect all{0, 0, b ? b->Width() : 0, b ? b->Height() : 0};
    if (h == kMoveZone) {
      // A move is pushed back inside rather than cut: with Left=-5, Right=45 on a picture 100
      // wide, it shifts by +5. A resize is cut instead.
      ir = OffsetRect(ir, std::max(0, all.Left - ir.Left) - std::max(0, ir.Right - all.Right),
                      std::max(0, all.Top - ir.Top) - std::max(0, ir.Bottom - all.Bottom));
    } else {
      ir = IntersectRect(ir, all);
    }
  }
  // Returning early avoids a repaint and an scMoving report when nothing has changed.
  if (ir.IsEmpty() || ir == SelRect) return;
  SetSelectionRect(ir);
}

void TSelectionControl::EndDrag() {
  dragState_ = 0;
  Repaint(ClientRect());
  UpdateTimer();
  // scChanged is sent only if the drag ended somewhere other than where it started.
  if (SelRect != startRect_) Changed(scChanged);
  Changed(scEnd);
}

bool TSelectionControl::MousePress(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // A press that misses the overlay clears any pending press and leaves the event to others.
  if (!HitTest(p)) {
    dragState_ = 0;
    return false;
  }
  if (dragState_ == 2) EndDrag();
  dragState_ = 0;
  if (e->type() == QEvent::MouseButtonDblClick) {
    if (OnDoubleClick) OnDoubleClick(*this);
    return true;
  }
  const int zone = HandleAt(p);
  // Only the left button starts a press. Other buttons on the overlay are still taken.
  if (e->button() == Qt::LeftButton && zone != kNoHandle) {
    activeHandle_ = zone;
    dragState_ = 1;
    dragStart_ = lastGlobal_ = e->globalPosition().toPoint();
    startRect_ = SelRect;
  }
  return true;
}

bool TSelectionControl::MouseMove(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (dragState_ == 0) {
    if (!HitTest(p)) return false;
    // While idle, hovering only records the handle under the pointer.
    activeHandle_ = HandleAt(p);
    return true;
  }
  if (!(e->buttons() & Qt::LeftButton)) return true;
  Constrain = e->modifiers() & Qt::ShiftModifier;
  const QPoint g = e->globalPosition().toPoint();
  if (dragState_ == 1) {
    // The drag starts, with scBegin, only once the pointer has left the press point, so a plain
    // click never moves the selection.
    if (g == dragStart_) return true;
    dragState_ = 2;
    UpdateTimer();
    Repaint(ClientRect());
    Changed(scBegin);
  }
  DragUpdate(g);
  return true;
}

bool TSelectionControl::MouseRelease(QMouseEvent*) {
  if (dragState_ == 0) return false;
  // A release after a click without movement resets the state and reports nothing.
  if (dragState_ == 2) EndDrag();
  dragState_ = 0;
  return true;
}

// --- Keys ------------------------------------------------------------------------------

bool TSelectionControl::HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (!Visible) return false;
  if (key == Qt::Key_Shift) {
    Constrain = true;
    // Pressing Shift during a drag reapplies the last pointer position, so the constraint takes
    // effect without waiting for the mouse to move.
    if (dragState_ == 2) DragUpdate(lastGlobal_);
    return dragState_ == 2;
  }
  if (key == Qt::Key_Escape && dragState_ == 2) {
    // dragState_ is cleared before the rectangle is restored, so the restore is reported as
    // scChanged rather than scMoving.
    dragState_ = 0;
    SetSelectionRect(startRect_);
    Repaint(ClientRect());
    UpdateTimer();
    Changed(scEnd);
    return true;
  }
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
  // (a locked overlay ignores the mouse only: the arrows still move and size it)
  if (!arrow || dragState_ != 0) return false;
  // Shift moves 8 pixels per key press. With Control the right or bottom edge moves instead,
  // keeping the selection at least one pixel wide and high.
  const int step = modifiers & Qt::ShiftModifier ? 8 : 1;
  const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
  const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
  TRect r = SelRect;
  if (modifiers & Qt::ControlModifier) {
    if (!Resizable) return false;
    r.Right = std::max(r.Left + 1, r.Right + dx);
    r.Bottom = std::max(r.Top + 1, r.Bottom + dy);
  } else {
    if (!Movable) return false;
    r = OffsetRect(r, dx, dy);
  }
  if (ClipToImage) {
    const TBitmap* b = Image.DisplayBitmap();
    const TRect all{0, 0, b ? b->Width() : 0, b ? b->Height() : 0};
    if (modifiers & Qt::ControlModifier) r = IntersectRect(r, all);
    else r = OffsetRect(r, std::max(0, all.Left - r.Left) - std::max(0, r.Right - all.Right),
                        std::max(0, all.Top - r.Top) - std::max(0, r.Bottom - all.Bottom));
  }
  // Each arrow key press is reported as a complete change of its own, from scBegin to scEnd.
  Changed(scBegin);
  SetSelectionRect(r);
  Changed(scEnd);
  return true;
}

bool TSelectionControl::HandleKeyUp(int key, Qt::KeyboardModifiers) {
  // Releasing Shift mirrors pressing it: the constraint is lifted and the current drag is
  // recomputed at once.
  if (!Visible || key != Qt::Key_Shift) return false;
  Constrain = false;
  if (dragState_ == 2) DragUpdate(lastGlobal_);
  return dragState_ == 2;
}

bool TSelectionControl::KeyPress(QKeyEvent* e) { return HandleKeyDown(e->key(), e->modifiers()); }
bool TSelectionControl::KeyRelease(QKeyEvent* e) { return HandleKeyUp(e->key(), e->modifiers()); }

}  // namespace qm
