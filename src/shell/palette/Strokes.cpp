/*
 * Runs one painting stroke at a time over the active layer of a document window. Begin checks the
 * layer and the tool, opens an undo step, keeps the pre-change copy of the layer as source_,
 * builds the selection mask and places the first dab. Continue places dabs along each pointer
 * move; after every step the pixels outside the selection come back from source_ and only the
 * touched rectangle is repainted. Finish is reached through End or through the history's
 * BeforeNextChange hook set in Begin; it feathers the selection edge and then narrows or drops the
 * undo step. TCloneCross marks the clone source on the view, and the move-tool methods scroll the
 * view apart from any stroke.
 */
#include "shell/palette/Strokes.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "document/qt/SelectionMask.h"
#include "pixel/Blend.h"
#include "pixel/Brush.h"
#include "pixel/ImgUtils.h"
#include "pixel/Mask.h"
#include "platform/core/Messages.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/ShellServices.h"
#include "views/ViewTypes.h"

namespace qm {
namespace {

// The pen of the clone source's cross (drawn inverting what lies under it).
constexpr TColor kCrossColor = 0xFFD8CE;
// The selection's edge is feathered by a ramp this long at the end of a stroke.
constexpr int kFeatherRamp = 33;

constexpr TRect Inflate(const TRect& r, int dx, int dy) {
  return TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

TRect PointRect(TPoint p) { return TRect{p.X, p.Y, p.X + 1, p.Y + 1}; }

// The smallest rectangle holding both (both not empty).
TRect Hull(const TRect& a, const TRect& b) {
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

// The rectangle covering both end points, with exclusive Right and Bottom: a=(5,2) and b=(3,7)
// give {3,2,6,8}.
TRect SegmentRect(TPoint a, TPoint b) {
  return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1};
}

}  // namespace

// The clone source's cross over the view: a short horizontal and a split vertical
// line, inverting what they cover, kept within the image on screen.
class TCloneCross final : public TViewOverlay {
 public:
  // Registers itself with the view when built and unregisters when destroyed, so the overlay lives
  // exactly as long as this object.
  explicit TCloneCross(TMyCustomImage& view) : view_(view) { view_.AddOverlay(this); }
  ~TCloneCross() override {
    Hide();
    view_.RemoveOverlay(this);
  }
  TMyCustomImage& View() const { return view_; }

  // Hide invalidates the old bounds and the last line invalidates the new ones, so both the old
  // and the new cross are repainted; a move to the same shown point does nothing.
  void MoveTo(TPoint client) {
    if (shown_ && client == at_) return;
    Hide();
    at_ = client;
    shown_ = true;
    view_.InvalidateClientRect(Bounds());
  }
  void Hide() {
    if (!shown_) return;
    shown_ = false;
    view_.InvalidateClientRect(Bounds());
  }
  bool IsShown() const override { return shown_; }
  void Paint(QPainter& painter, const QRegion&) override {
    const TRect v = view_.GetImageScreenRect();
    painter.save();
    painter.setClipRect(QRect(v.Left, v.Top, v.Width(), v.Height()), Qt::IntersectClip);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(QColor(GetRValue(kCrossColor), GetGValue(kCrossColor), GetBValue(kCrossColor)), 1));
    painter.drawLine(at_.X - 8, at_.Y, at_.X + 8, at_.Y);
    // The vertical arm skips the centre row, which the horizontal line already drew: XOR-ing that
    // pixel twice would restore it and leave a hole in the cross.
    painter.drawLine(at_.X, at_.Y - 8, at_.X, at_.Y - 1);
    painter.drawLine(at_.X, at_.Y + 1, at_.X, at_.Y + 8);
    painter.restore();
  }

 private:
  // A 19-pixel square centred on at_, one pixel beyond the eight-pixel arms on every side.
  QRect Bounds() const { return QRect(at_.X - 9, at_.Y - 9, 19, 19); }
  TMyCustomImage& view_;
  TPoint at_{};
  bool shown_ = false;
};

TStrokeEngine::TStrokeEngine(TShellServices& services) : services_(services) {}

// While a stroke runs, the history holds a hook that captures this engine; clearing it here keeps
// a later change from calling Finish on a destroyed engine.
TStrokeEngine::~TStrokeEngine() {
  if (active_ && window_) window_->History().BeforeNextChange = nullptr;
}

// These kinds place dabs at every point between two pointer positions; the others dab only where
// the pointer lands.
bool TStrokeEngine::Interpolates() const {
  switch (s_.Kind) {
    case TStrokeKind::Brush:
    case TStrokeKind::Smudge:
    case TStrokeKind::Clone:
    case TStrokeKind::Pattern: return true;
    default: return false;
  }
}

bool TStrokeEngine::AxisLockable() const {
  switch (s_.Kind) {
    case TStrokeKind::Brush:
    case TStrokeKind::Airbrush:
    case TStrokeKind::Clone:
    case TStrokeKind::Pattern: return true;
    default: return false;
  }
}

// A running stroke ends first, so only one stroke's undo step is open at a time.
bool TStrokeEngine::Begin(TNewImgForm& window, TStrokeSettings settings, const TImagePointer& p) {
  if (active_) End();
  if (services_.GetActiveImgForm() != &window) return false;
  TLayerItem* layer = window.Image().GetActiveLayer();
  if (!layer || layer->Image.Empty()) return false;
  // A brush needs a tip and the pattern stamp needs a fill pattern; a clone stamp whose source X
  // is below 0 tells the user and starts nothing.
  if (settings.Kind == TStrokeKind::Brush && settings.Tip.Empty()) return false;
  if (settings.Kind == TStrokeKind::Pattern && services_.FillPattern().Empty()) return false;
  if (settings.Kind == TStrokeKind::Clone && window.CloneSource.X < 0) {
    ShowMessageDialog(Tr(TextId::GetTrDlgTool2), mtInformation, mbOK);
    return false;
  }
  s_ = std::move(settings);
  // An eraser on a layer that has a mask paints the mask, under its own undo kind.
  const bool maskTarget = s_.Eraser && !layer->Mask.Empty();
  TUndoableOperations& ops = services_.Operations();
  step_ = ops.BeginUndoableOperation(maskTarget ? ukMaskStroke : ukStroke, s_.Caption);
  source_ = ops.PreChangeCopy();
  // Without a step or a pre-change copy there is nothing to restore or undo against, so no stroke
  // starts.
  if (!step_ || !source_) {
    step_ = nullptr;
    return false;
  }
  window_ = &window;
  // Any other change to this window's history ends the stroke first without dropping its step, so
  // the stroke stays one whole undo step.
  window.History().BeforeNextChange = [this] { Finish(false); };
  target_ = maskTarget ? &layer->Mask : &layer->Image;
  mask_.reset();
  // Without a usable selection mask_ stays empty, and RestoreAndInvalidate and FinishSelectionEdge
  // then restore nothing.
  if (HasUsableSelection(services_.LayerHost(), false)) mask_ = ApplySelectionMaskToLayer(services_.LayerHost(), seHard);
  clip_ = IntersectRect(services_.GetWorkRect(), GetBitmapRect(*target_));

  if (s_.Kind == TStrokeKind::Brush) {
    // Half sizes round down: a 10-pixel-wide tip gives hx_ 4 and is drawn from at.X-4 to at.X+5,
    // so DabBox ends at at.X+6 (exclusive); grow_x_ 6 also covers that extra pixel.
    hx_ = (s_.Tip.Width() - 1) / 2;
    hy_ = (s_.Tip.Height() - 1) / 2;
    grow_x_ = hx_ + 2;
    grow_y_ = hy_ + 2;
  } else {
    // The dab tools cover a square of side 2*Radius+1 around the point, so their margin is one
    // pixel past the radius.
    hx_ = hy_ = s_.Radius;
    grow_x_ = grow_y_ = s_.Radius + 1;
  }
  pressure_ = s_.Pressure;
  dabs_ = 0;
  axis_ = TAxisLock::None;
  const bool left = p.Button == Qt::LeftButton;
  color_ = left ? s_.Foreground : s_.Background;
  if (s_.Kind == TStrokeKind::Brush) {
    // The eraser paints white into a mask, the layer's transparent colour on a transparent layer,
    // and the background colour otherwise, whichever button was pressed.
    if (s_.Eraser) {
      color_ = maskTarget ? clWhite
               : layer->Image.Transparent ? layer->Image.EffectiveTransparentColor()
                                          : s_.Background;
    } else if (s_.Rainbow) {
      // The rainbow hue advances once per stroke here and once per dab in DabAt, taken modulo 360.
      ++hue_;
      color_ = HSVToColor(hue_ % 360, 255, 255);
    }
  }

  // From here on, points are in layer coordinates; only the cross goes back to client coordinates.
  const TPoint at = window.View().ClientToLayerPoint(p.Client);
  last_ = lastDab_ = at;
  dirty_ = PointRect(at);
  active_ = true;

  // The area one dab at the press point touches; a Shift-click line replaces it with the whole
  // segment's box.
  TRect update = DabBox(at);
  switch (s_.Kind) {
    case TStrokeKind::Brush:
      if (strokePoint_ && strokePointWindow_ == &window && (p.Modifiers & Qt::ShiftModifier)) {
        // Shift-click: a straight line on from where the last stroke ended
        last_ = lastDab_ = strokePointAt_;
        GrowDirty(strokePointAt_);
        WalkSegment(strokePointAt_, at, [this](TPoint q) { DabAt(q, false); });
        update = Inflate(SegmentRect(strokePointAt_, at), grow_x_, grow_y_);
        last_ = at;
      } else {
        DabAt(at, true);
      }
      strokePoint_ = true;
      strokePointWindow_ = &window;
      break;
    case TStrokeKind::Smudge:
      break;
    case TStrokeKind::Clone:
    case TStrokeKind::Pattern:
      if (s_.Kind == TStrokeKind::Clone && !s_.FixedSource) {
        if (!window.CloneOffsetSet) {
          // The first aligned stroke after a source is set fixes the offset from the press point
          // to the source. A source at (100,50) pressed at (30,20) gives (70,30), which later
          // strokes keep until SetCloneSource clears CloneOffsetSet.
          window.CloneOffset = TPoint{window.CloneSource.X - at.X, window.CloneSource.Y - at.Y};
          window.CloneOffsetSet = true;
        }
        cloneOffset_ = window.CloneOffset;
      }
      // Stamps skip points within a tenth of the radius of the last dab (radius 20 gives 2
      // pixels); a fixed source dabs at every point.
      s_.Spacing = s_.FixedSource ? 0 : s_.Radius / 10;
      DabAt(at, true);
      if (s_.Kind == TStrokeKind::Clone && !s_.FixedSource) ShowCross(at);
      break;
    default:
      DabAt(at, true);
      break;
  }
  RestoreAndInvalidate(update);
  return true;
}

TRect TStrokeEngine::DabBox(TPoint at) const {
  if (s_.Kind == TStrokeKind::Brush) return TRect{at.X - hx_, at.Y - hy_, at.X + hx_ + 2, at.Y + hy_ + 2};
  return TRect{at.X - hx_, at.Y - hy_, at.X + hx_ + 1, at.Y + hy_ + 1};
}

void TStrokeEngine::DabAt(TPoint at, bool force) {
  // A point is too close when it lies within Spacing of the last dab on both axes. With spacing 2
  // and the last dab at (10,10), (12,9) is skipped and (13,10) is painted; zero spacing skips
  // nothing.
  const bool spaced = s_.Spacing > 0 && std::abs(at.X - lastDab_.X) <= s_.Spacing &&
                      std::abs(at.Y - lastDab_.Y) <= s_.Spacing;
  const int r = s_.Radius;
  switch (s_.Kind) {
    case TStrokeKind::Brush:
      // a faded tip stops within the move too, not only at the next one
      if ((spaced && !force) || pressure_ < 1) return;
      if (s_.Rainbow) color_ = HSVToColor((hue_ + 1) % 360, 255, 255);
      BlendColorThroughMask(s_.Tip, GetBitmapRect(s_.Tip), *target_, at.X - hx_, at.Y - hy_, clip_, color_,
                            pressure_);
      lastDab_ = at;
      // Every third dab the pressure drops by Fade: from 100 with a fade of 10 it reaches 0 after
      // thirty dabs, and the brush stops.
      if (++dabs_ % 3 == 0) pressure_ -= s_.Fade;
      ++hue_;
      break;
    case TStrokeKind::Smudge:
      // The smudge drags along the step from the last dab, so it ignores spacing and always moves
      // lastDab_ on.
      SmudgeDab(*target_, at.X, at.Y, clip_, lastDab_.Y - at.Y, lastDab_.X - at.X, s_.Strength, r);
      lastDab_ = at;
      break;
    case TStrokeKind::Clone: {
      if (spaced && !force) return;
      TPoint off = cloneOffset_;
      // A fixed source takes the offset again for every dab, from this point to the source point
      // itself.
      if (s_.FixedSource && window_) off = TPoint{window_->CloneSource.X - at.X, window_->CloneSource.Y - at.Y};
      CloneDab(*target_, *source_, at.X, at.Y, clip_, s_.Pressure, off.Y, off.X, r);
      lastDab_ = at;
      break;
    }
    case TStrokeKind::Pattern:
      if (spaced && !force) return;
      PatternDab(*target_, services_.FillPattern(), at.X, at.Y, clip_, s_.FixedSource, s_.Pressure, r);
      lastDab_ = at;
      break;
    // Blur, airbrush and retouch dab at every point they are given and leave lastDab_ unchanged.
    case TStrokeKind::Blur: BlurBrushDab(*target_, at.X, at.Y, clip_, s_.Strength, r); break;
    case TStrokeKind::Airbrush:
      AirbrushDab(*target_, at.X, at.Y, clip_, s_.Dispersion, color_, s_.Strength, r);
      break;
    case TStrokeKind::Retouch: RetouchDab(*target_, at.X, at.Y, clip_, int(s_.Retouch), s_.Strength, r); break;
  }
}

void TStrokeEngine::Continue(const TImagePointer& p) {
  if (!active_) return;
  // The document window was destroyed during the stroke (the pointer is now null), so the stroke
  // is dropped without touching its step.
  if (!window_) {
    active_ = false;
    return;
  }
  TPoint at = window_->View().ClientToLayerPoint(p.Client);
  if (at == last_) return;
  if (AxisLockable() && (p.Modifiers & Qt::ShiftModifier)) {
    // The axis is chosen on the first move with Shift held and kept for the rest of the stroke; a
    // move the lock cancels out paints nothing.
    if (axis_ == TAxisLock::None) axis_ = DecideAxisLock(last_, at);
    at = ApplyAxisLock(axis_, last_, at);
    if (at == last_) return;
  }
  // an advanced tip that has faded out paints no more
  if (s_.Kind == TStrokeKind::Brush && pressure_ < 1) return;
  TRect update;
  // Each point WalkSegment gives from last_ to at gets a dab that respects the spacing; the update
  // box is the segment grown by the dab margins.
  if (Interpolates()) {
    WalkSegment(last_, at, [this](TPoint q) { DabAt(q, false); });
    update = Inflate(SegmentRect(last_, at), grow_x_, grow_y_);
  } else {
    DabAt(at, true);
    update = DabBox(at);
  }
  RestoreAndInvalidate(update);
  // last_ moves on only after the dabs, because WalkSegment starts from the previous last_.
  last_ = at;
  GrowDirty(at);
  if (s_.Kind == TStrokeKind::Clone && !s_.FixedSource) ShowCross(at);
}

void TStrokeEngine::GrowDirty(TPoint at) { dirty_ = Hull(dirty_, PointRect(at)); }

void TStrokeEngine::RestoreAndInvalidate(const TRect& update) {
  if (!window_ || !target_) return;
  // One pixel of rim beyond the update is restored and repainted too, kept within the target
  // bitmap.
  const TRect r = IntersectRect(Inflate(update, 1, 1), GetBitmapRect(*target_));
  if (r.IsEmpty()) return;
  // Pixels outside the selection are copied back from the pre-change copy through mask_, so dabs
  // never change them there.
  if (mask_ && source_) CopyBitmapRectMasked(*source_, GetBitmapRect(*source_), *target_, 0, 0, r, 100, *mask_);
  TLayeredImage& image = window_->Image();
  image.InvalidateLayerRect(image.LayerRectToImageRect(r));
}

void TStrokeEngine::ShowCross(TPoint layerPoint) {
  if (!window_) return;
  TMyImageLayered& view = window_->View();
  // The cross is registered with one view, so it is rebuilt when the stroke runs in another.
  if (!cross_ || &cross_->View() != &view) cross_ = std::make_unique<TCloneCross>(view);
  // The cross marks where the source lies: the layer point plus the clone offset, in client
  // coordinates.
  cross_->MoveTo(view.LayerToClientPoint(TPoint{layerPoint.X + cloneOffset_.X, layerPoint.Y + cloneOffset_.Y}));
}

void TStrokeEngine::FinishSelectionEdge(bool smooth) {
  if (!mask_) return;
  TSelectionOverlay* sel = services_.LayerHost().ActiveSelection();
  if (smooth && sel && source_ && services_.LayerHost().SelectionSmoothing() != selSmoothNone) {
    // One pixel more of the outside comes back, then a ramp fades the paint in from the
    // selection's border: the stroke's edge follows the outline without stair steps.
    TLayeredImage& image = window_->Image();
    // The feathering works on the selection's rectangle in layer coordinates, two pixels larger on
    // each side, within the mask.
    TRect area = IntersectRect(Inflate(image.ImageRectToLayerRect(sel->SelRect), 2, 2), GetBitmapRect(*mask_));
    ApplyMinMaxPasses(*mask_, 1, area);
    RampMaskEdges(*mask_, area, kFeatherRamp);
    // Only what the stroke could have reached (the dirty box plus the dab margins and one pixel)
    // is restored and repainted.
    const TRect copy = IntersectRect(area, Inflate(dirty_, grow_x_ + 1, grow_y_ + 1));
    if (!copy.IsEmpty()) {
      CopyBitmapRectMasked(*source_, GetBitmapRect(*source_), *target_, 0, 0, copy, 100, *mask_);
      image.InvalidateLayerRect(image.LayerRectToImageRect(copy));
    }
  }
  mask_.reset();
}

void TStrokeEngine::Finish(bool dropStep) {
  if (!active_) return;
  active_ = false;
  if (cross_) cross_.reset();
  if (!window_ || !target_) return;
  window_->History().BeforeNextChange = nullptr;
  // Blur strokes skip the feathering; every kind still clears mask_.
  FinishSelectionEdge(s_.Kind != TStrokeKind::Blur);
  // Where this stroke ended becomes the start of the next Shift-click line.
  strokePointAt_ = last_;
  const TRect touched = IntersectRect(Inflate(dirty_, grow_x_, grow_y_), clip_);
  TUndoList& history = window_->History();
  // The step is narrowed or dropped only while it is still the history's current step.
  if (step_ && history.GetCurrentUndoStep() == step_) {
    // An untouched stroke drops its step only through End; through the history hook, with another
    // change under way, the step is kept.
    if (touched.IsEmpty() && dropStep) {
      // nothing of the layer was reached: the stroke leaves no step behind
      history.DeleteLastUndoStep();
      if (services_.Hooks.UpdateCommandStates) services_.Hooks.UpdateCommandStates();
    } else {
      // The undo step keeps only the rectangle the stroke touched, taken from the pre-change copy.
      ResnapUndoStepRect(*step_, touched, *source_);
    }
  }
  step_ = nullptr;
  source_ = nullptr;
  target_ = nullptr;
  services_.RefreshLayerNavigator();
}

void TStrokeEngine::SetCloneSource(TNewImgForm& window, TPoint client) {
  window.CloneSource = window.View().ClientToLayerPoint(client);
  window.CloneOffsetSet = false;
}

void TStrokeEngine::BeginMove(TNewImgForm& window, TPoint client, int step) {
  moveWindow_ = &window;
  moveStep_ = std::max(1, step);
  // The step is at least 1, and the pointer is snapped to it so the view moves in whole steps.
  moveLast_ = SnapToStep(client, moveStep_);
}

void TStrokeEngine::ContinueMove(TPoint client) {
  if (!moveWindow_) return;
  const TPoint now = SnapToStep(client, moveStep_);
  if (!MoveStepReached(moveLast_, now, moveStep_)) return;
  // The view scrolls by the difference between the last and the new snapped point: a drag one
  // 8-pixel step to the right scrolls by -8 horizontally.
  moveWindow_->View().ScrollImageBy(moveLast_.X - now.X, moveLast_.Y - now.Y);
  moveLast_ = now;
}

void TStrokeEngine::EndMove() { moveWindow_ = nullptr; }

}  // namespace qm
