// The palette's tools that act at once: the magic wand, the bucket fill, the line, the
// selection's outline and fill, the inversion of a traced selection; and what its
// options give a stroke.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <optional>

#include "controls/SpinEdit.h"
#include "document/Polygon.h"
#include "document/qt/SelectionMask.h"
#include "pixel/Blend.h"
#include "pixel/FloodFill.h"
#include "pixel/ImgUtils.h"
#include "pixel/Mask.h"
#include "platform/core/Messages.h"
#include "platform/texts/UiTexts.h"
#include "shell/palette/PaletteGlyphs.h"
#include "shell/services/LayerChange.h"
#include "shell/services/ShellServices.h"
#include "shell/palette/ToolPalette.h"

namespace qm {
namespace {

using enum TextId;

// Returns the index of the first checked radio button, or 0 when none is checked, so the first
// entry acts as the default. For example, with the second of four buttons checked it returns 1.
template <size_t N>
int CheckedRadio(const std::array<QRadioButton*, N>& radios) {
  for (size_t i = 0; i < N; ++i)
    if (radios[i]->isChecked()) return int(i);
  return 0;
}

// Uses the edit's value after its own CheckValue has processed it, rather than the raw Value.
int SpinValue(const TSpinEdit2* e) { return e->CheckValue(e->Value()); }

// Grows each side by d. For example, {10,10,20,20} inflated by 3 gives {7,7,23,23}; a negative d
// shrinks the rectangle.
constexpr TRect Inflate(const TRect& r, int d) { return TRect{r.Left - d, r.Top - d, r.Right + d, r.Bottom + d}; }

// Returns the smallest rectangle covering both points, with exclusive Right and Bottom, hence the
// +1. For example, (5,8) and (2,3) give {2,3,6,9}.
TRect PointsRect(TPoint a, TPoint b) {
  return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1};
}

// This warning is shown when a wand or bucket click lands off the active layer or on a pixel the
// layer hides.
void NothingToProcess() { ShowMessageDialog(Tr(GetTrDlgImage12), mtWarning, mbOK); }

// Returns the colour the fill routines treat as see-through in the pattern, or clNone when the
// pattern is not marked Transparent.
TColor PatternKey(const TBitmap& pattern) {
  return pattern.Transparent ? pattern.EffectiveTransparentColor() : clNone;
}

}  // namespace

// --- What a stroke paints with ----------------------------------------------------------------

TBitmap TOutilsForm::BuildBrushTip() const {
  // The tip is "hard" when the base layer's bitmap is marked Transparent. The flag goes to the
  // glyph preparation, and a generated tip is thresholded when it is set.
  const TBitmap* base = services_.GetBaseLayerBitmap();
  const bool hard = base && base->Transparent;
  const bool advanced = tool_ == TTool::AdvancedBrush;
  // The advanced brush always uses a glyph tip. The plain brush and the eraser use a generated tip
  // unless GeneratedTipAt reports None for their tip index.
  const TGeneratedTip generated = advanced ? TGeneratedTip::None : GeneratedTipAt(brushTip_);
  if (generated == TGeneratedTip::None) {
    // The ×3 and ×2 radio buttons scale only the advanced brush's glyph, and ×3 wins when both are
    // checked. The other brushes use scale 1.
    const int scale = advanced && RBx3->isChecked() ? 3 : advanced && RBx2->isChecked() ? 2 : 1;
    return PrepareGlyphTip(advanced ? AdvancedTipGlyph(advancedTip_) : BrushTipGlyph(brushTip_), scale, hard);
  }
  // The generated tip is sized from the text in the brush size box, read with kBrushSizeMin.
  TBitmap tip = MakeGeneratedTip(generated, ReadSizeText(CBTailleBrush->currentText().toStdString(), kBrushSizeMin));
  // The threshold covers the whole tip.
  if (hard) ThresholdMaskRect(tip, 128, GetBitmapRect(tip));
  return tip;
}

// Sets the fields common to every stroke from the tool and the two colours. Each kind then reads
// only its own page's widgets, so fields a kind does not set keep TStrokeSettings' defaults.
TStrokeSettings TOutilsForm::StrokeSettingsFor(TStrokeKind kind) const {
  TStrokeSettings s;
  s.Kind = kind;
  s.Caption = ToolHint(tool_);
  s.Foreground = foreground_;
  s.Background = background_;
  switch (kind) {
    case TStrokeKind::Brush:
      s.Tip = BuildBrushTip();
      s.Eraser = tool_ == TTool::Eraser;
      // Rainbow colouring applies only to the plain brush with CBGrad ticked. The eraser and the
      // advanced brush ignore that box.
      s.Rainbow = tool_ == TTool::Brush && CBGrad->isChecked();
      if (tool_ == TTool::AdvancedBrush) {
        // The advanced tip's spacing, pressure and fade come from its table entry, found through
        // kAdvancedTipNumbers, and not from the page's slider.
        const TTipSettings t = AdvancedTipSettings(kAdvancedTipNumbers[advancedTip_]);
        s.Spacing = t.Spacing;
        s.Pressure = t.Pressure;
        s.Fade = t.Fade;
      } else {
        // Spacing is set only for generated tips, as a tenth of the size box value. For example, a
        // size of 35 gives a spacing of 3.
        s.Pressure = PressureForStep(TBDessin->value());
        if (GeneratedTipAt(brushTip_) != TGeneratedTip::None)
          s.Spacing = ReadSizeText(CBTailleBrush->currentText().toStdString(), kBrushSizeMin) / 10;
      }
      break;
    case TStrokeKind::Blur:
      // The radius comes from kDabRadii through whichever of the four radio buttons is checked.
      // The strength is the slider value ×10, so a slider at 5 gives 50.
      s.Radius = kDabRadii[CheckedRadio(RBGoutte)];
      s.Strength = TBGoutte->value() * 10;
      break;
    case TStrokeKind::Smudge:
      s.Radius = kDabRadii[CheckedRadio(RBDoigt)];
      s.Strength = TBDoigt->value() * 10;
      break;
    case TStrokeKind::Airbrush:
      s.Radius = ReadSizeText(CBTailleBrush2->currentText().toStdString(), kBrushSizeMin);
      s.Strength = TBPressionAero->value() * 10;
      // Dispersion is the slider value ×2, and pressure is ×10 like the other strengths.
      s.Dispersion = TBDispersionAero->value() * 2;
      break;
    // Clone and Pattern share the stamp page's size box, pressure slider and fixed-source box.
    case TStrokeKind::Clone:
    case TStrokeKind::Pattern:
      s.Radius = ReadSizeText(CBTailleBrush3->currentText().toStdString(), kStampSizeMin);
      s.Pressure = PressureForStep(TBTampon->value());
      s.FixedSource = CBTamponFixe->isChecked();
      break;
    case TStrokeKind::Retouch:
      s.Radius = kDabRadii[CheckedRadio(RBRetouche)];
      s.Strength = TBRetouche->value() * 10;
      // The combo index is clamped into the enum's range, so an index of -1 (no current item)
      // becomes the first mode.
      s.Retouch = TRetouchMode(std::clamp(CBRetouche->currentIndex(), 0, int(TRetouchMode::RedEye)));
      break;
  }
  return s;
}

// --- Magic wand and bucket fill ---------------------------------------------------------------

bool TOutilsForm::PointOnLayerPixel(TNewImgForm& window, TPoint client) {
  // Returns false when there is no layer, the layer image is empty, or the point is outside the
  // layer. Otherwise it tests the pixel at the point's layer coordinates.
  const TLayerItem* layer = window.Image().GetActiveLayer();
  if (!layer || layer->Image.Empty() || !window.View().IsPointOnActiveLayer(client)) return false;
  const TPoint p = window.View().ClientToLayerPoint(client);
  return !layer->IsTransparentAt(p.X, p.Y);
}

void TOutilsForm::MagicWandAt(TNewImgForm& window, TPoint client, Qt::KeyboardModifiers mods) {
  // A click on a window that is not active is dropped without a message, whereas an off-layer
  // point brings up the warning.
  if (&window != services_.GetActiveImgForm()) return;
  if (!PointOnLayerPixel(window, client)) return NothingToProcess();
  TLayerItem& layer = *window.Image().GetActiveLayer();
  const TPoint p = window.View().ClientToLayerPoint(client);
  TLayerHost& host = services_.LayerHost();
  TBusyScope busy(services_);
  // The wand writes its pick into this mask, made from the layer host, before the pick is combined
  // with the selection.
  std::unique_ptr<TBitmap> mask = CreateSelectionMaskBitmap(host, true);
  const int tolerance = SpinValue(EdiMagicTolerance);
  int result = ffDone;
  // In colour mode the wand picks every pixel within tolerance of the clicked colour anywhere in
  // the layer, not just the connected area. Otherwise the flood fill from p picks only the
  // connected pixels and honours the layer mask itself.
  if (CBMagicCouleur->isChecked()) {
    MaskByColorToleranceInverted(layer.Image, *mask, layer.Image.GetPixel(p.X, p.Y), tolerance, true, UnboundedRect);
    // pixels the layer hides are never picked
    if (!layer.Mask.Empty()) MergeRectMax(layer.Mask, *mask, 0, 0, UnboundedRect);
  } else {
    result = FloodFillBitmap(layer.Image, layer.Mask.Empty() ? nullptr : &layer.Mask, p.X, mask.get(), UnboundedRect,
                             tolerance, clNone, p.Y);
  }
  // Ctrl adds the picked pixels to the shown selection, Alt cuts them from it; the
  // selection is read while it is still shown (a hidden one stands for the whole
  // layer). Without a shown selection Ctrl picks as a plain click and Alt has nothing
  // to cut from.
  TWandCombine combine = (mods & Qt::ControlModifier) ? wcAdd : (mods & Qt::AltModifier) ? wcSubtract : wcReplace;
  // For example, Alt with no shown selection keeps wcSubtract, so nothing is combined, r stays
  // empty, and the tool and selection display are left as they are.
  const bool shown = window.Selection().Visible;
  if (!shown && combine == wcAdd) combine = wcReplace;
  TRect r{};
  // A failed flood fill skips the combination, which leaves r empty.
  if (result != ffFailed && (shown || combine == wcReplace)) CombineMaskWithSelection(host, *mask, combine, r);
  // The old outline is hidden before ResetSelection shows the new one.
  host.HideSelection();
  if (!r.IsEmpty()) {
    ResetSelection(window);
    // ChooseTool is used here, so pending palette edits are not put in force by this press.
    ChooseTool(TTool::MagicWand);
  }
}

void TOutilsForm::ResetSelection(TNewImgForm& window) {
  // When set, the hook replaces the default steps entirely. Those default steps show the
  // selection, mark it defined, report its rectangle in the status, and refresh the command
  // states.
  if (Hooks.ResetSelectionMode) {
    Hooks.ResetSelectionMode();
    return;
  }
  window.Selection().Show();
  window.SelectionDefined = true;
  services_.ShowSelectionRectStatus(window, window.Selection().SelRect);
  if (services_.Hooks.UpdateCommandStates) services_.Hooks.UpdateCommandStates();
}

void TOutilsForm::BucketFillAt(TNewImgForm& window, TPoint client, Qt::MouseButton button) {
  if (&window != services_.GetActiveImgForm()) return;
  if (!PointOnLayerPixel(window, client)) return NothingToProcess();
  TLayerItem& layer = *window.Image().GetActiveLayer();
  const TPoint p = window.View().ClientToLayerPoint(client);
  // The busy state is held in an optional so it can end before the message at the bottom. A return
  // before that also ends it with the scope.
  std::optional<TBusyScope> busy(std::in_place, services_);
  // The copy of the layer only serves to bring back what lies outside a selection; the
  // opacity blends from the step's own snapshot of the working rectangle.
  const TSelectionControl* sel = services_.GetActiveSelection();
  // A null step means nothing is painted.
  TUndoLayerItem* step =
      services_.Operations().BeginUndoableOperation(ukWorkRect, ToolHint(TTool::Fill), sel && sel->Visible);
  if (!step) return;
  // The left button fills with the foreground colour, and any other button fills with the
  // background colour.
  const TColor color = button == Qt::LeftButton ? foreground_ : background_;
  const int tolerance = SpinValue(EdiFillTolerance), opacity = SpinValue(EdiFillAlpha);
  // The fill is confined to the working rectangle clipped to the layer's bounds.
  const TRect rect = IntersectRect(services_.GetWorkRect(), GetBitmapRect(layer.Image));
  const TBitmap* layerMask = layer.Mask.Empty() ? nullptr : &layer.Mask;
  const TBitmap& pattern = services_.FillPattern();
  int result;
  // For a pattern fill, the flood fill first marks the region into a white 24-bit bitmap, and the
  // pattern is then painted through that region at full strength. Opacity is applied afterwards,
  // as for a colour fill.
  if (CBMotifRemplir->isChecked() && !pattern.Empty()) {
    TBitmap region(layer.Image.Width(), layer.Image.Height(), pf24bit, clWhite);
    result = FloodFillBitmap(layer.Image, layerMask, p.X, &region, rect, tolerance, clNone, p.Y);
    if (result != ffFailed)
      FillPatternThroughMask(region, GetBitmapRect(region), layer.Image, 0, 0, rect, pattern, pattern.Transparent,
                             PatternKey(pattern), 100);
  } else {
    result = FloodFillBitmap(layer.Image, layerMask, p.X, nullptr, rect, tolerance, color, p.Y);
  }
  // On failure the undo step is removed and the navigator refreshed, and nothing is invalidated.
  if (result == ffFailed) {
    window.History().DeleteLastUndoStep();
    services_.Operations().RefreshLayerNavigator();
    return;
  }
  // Puts back the pixels outside the selection with a progressive edge, and only then applies the
  // opacity. For example, an opacity of 70 passes 30 to BlendUndoStep.
  services_.RestrictToSelection(seProgressive);
  if (opacity < 100) BlendUndoStep(*step, 100 - opacity);
  window.Image().InvalidateLayerRect(window.Image().LayerRectToImageRect(rect));
  services_.RefreshLayerNavigator();
  busy.reset();  // the message comes once the work is over
  // A partial fill is reported only after the busy state has ended.
  if (result == ffPartial) ShowMessageDialog(Tr(GetTrDlgTool1), mtInformation, mbOK);
}

// --- Line, outline and fill ---------------------------------------------------------------------

void TOutilsForm::DrawLineTool(TNewImgForm& window, const TRect& line) {
  if (&window != services_.GetActiveImgForm()) return;
  TLayeredImage& image = window.Image();
  TLayerItem* layer = image.GetActiveLayer();
  if (!layer || layer->Image.Empty()) return;
  // The line needs both the undo step and the layer's pre-change copy; without either, nothing is
  // drawn.
  TUndoLayerItem* step = services_.Operations().BeginUndoableOperation(ukStroke, ToolHint(TTool::Line));
  const TBitmap* before = services_.Operations().PreChangeCopy();
  if (!step || !before) return;
  // The endpoints arrive in image coordinates and are drawn in layer coordinates.
  const TPoint a = image.ImageToLayerPoint(TPoint{line.Left, line.Top});
  const TPoint b = image.ImageToLayerPoint(TPoint{line.Right, line.Bottom});
  const int w = LineWidth(), alpha = SpinValue(EdiLineAlpha);
  const int length = ArrowLength(w);
  const bool arrow = CBFleche1->isChecked() || CBFleche2->isChecked();
  const TRect clip = IntersectRect(services_.GetWorkRect(), GetBitmapRect(layer->Image));
  TPolygon24::DrawArrowLine(layer->Image, a.X, a.Y, CBLisserLigne->isChecked(), clip, CBFleche1->isChecked(), arrow,
                            length + 1, length, w, foreground_, b.X, b.Y);
  // For example, a=(10,10), b=(50,20), w=3 and no arrow give {10,10,51,21} grown to {7,7,54,24},
  // then clipped. With an arrow, the margin grows by length/2+1.
  const TRect touched = IntersectRect(Inflate(PointsRect(a, b), w + (arrow ? length / 2 + 1 : 0)), clip);
  services_.RestrictToSelection(seSmooth);
  // Translucency copies the earlier pixels back over the touched area. For example, an alpha of 60
  // copies them at 40.
  if (alpha < 100) CopyBitmapRectOpacity(*before, GetBitmapRect(*before), layer->Image, 0, 0, touched, 100 - alpha);
  // When the touched area is empty the step is dropped. Otherwise the step's snapshot is retaken
  // for the touched area only, from the pre-change copy.
  if (touched.IsEmpty()) window.History().DeleteLastUndoStep();
  else ResnapUndoStepRect(*step, touched, *before);
  image.InvalidateLayerRect(image.LayerRectToImageRect(touched));
  services_.RefreshLayerNavigator();
  if (services_.Hooks.UpdateCommandStates) services_.Hooks.UpdateCommandStates();
}

bool TOutilsForm::DrawWithShapeTool(TNewImgForm& window, const TRect& r) {
  // A false result leaves the shape to the caller as an ordinary selection.
  if (!IsShapeToolDrawing() || &window != services_.GetActiveImgForm()) return false;
  // the shape drawn becomes the selection the outline and the fill follow; it stays
  // defined, hidden
  TSelectionControl& sel = window.Selection();
  // The shape is synced, sized and shown before drawing, because DrawSelectionShape works on the
  // shown selection. It is hidden again afterwards.
  sel.SyncShape();
  sel.SetSelectionRect(r);
  sel.Show();
  window.SelectionDefined = true;
  DrawSelectionShape();
  sel.Hide();
  return true;
}

void TOutilsForm::DrawSelectionShape() {
  TNewImgForm* window = services_.GetActiveImgForm();
  TLayerItem* layer = window ? window->Image().GetActiveLayer() : nullptr;
  if (!layer || layer->Image.Empty()) return;
  // A box counts only when it is ticked and enabled within the palette.
  const bool fill = CBRemplir->isChecked() && CBRemplir->isEnabledTo(this);
  const bool outline = CBContour->isChecked() && CBContour->isEnabledTo(this);
  if (!fill && !outline) return;
  const std::string contour = CaptionOr(GetTrLblContour, "Contour"), remplir = CaptionOr(GetTrLblFill, "Remplir");
  // The caption names both operations when both run, for example "Contour/Remplir".
  const std::string caption = fill && outline ? contour + "/" + remplir : outline ? contour : remplir;
  const int w = LineWidth();
  TLayerChangeOptions options;
  options.Caption = caption;
  options.Restrict = false;  // the fill is restricted with a smooth edge, the outline is the selection's own
  RunLayerChange(services_, options, [&](TLayerRun& run) {
    const TRect all = GetBitmapRect(run.Layer);
    const TRect work = IntersectRect(run.Rect, all);
    if (fill) {
      const TBitmap& pattern = services_.FillPattern();
      // The fill uses the background colour unless a fill pattern exists, and is cut to the
      // selection with a smooth edge. The outline is drawn afterwards, on top of the fill.
      if (pattern.Empty()) run.Layer.FillRect(work, background_);
      else FillRectWithPattern(pattern, run.Layer, work.Left, work.Top, work, 100, PatternKey(pattern), 0);
      services_.RestrictToSelection(seSmooth);
    }
    if (outline)
      services_.StrokeSelectionWith(foreground_, w, services_.LayerHost().SelectionSmoothing() != selSmoothNone);
    // the outline reaches beyond the working rectangle: the step takes the pixels from
    // before both there too
    run.Touched = IntersectRect(outline ? Inflate(work, w + 2) : work, all);
  });
  services_.RefreshLayerNavigator();
}

void TOutilsForm::InvertSelectionFromPalette() {
  TNewImgForm* window = services_.GetActiveImgForm();
  if (!window) return;
  // The tool is read before the inversion, and the wand is chosen again once the new selection is
  // shown.
  const bool wand = tool_ == TTool::MagicWand;
  TLayerHost& host = services_.LayerHost();
  // traced from the selection while it is shown (a hidden one stands for the whole layer)
  TRect r{};
  InvertSelectionShape(host, r);
  // An empty trace leaves both the selection and the tool as they were.
  if (r.IsEmpty()) return;
  host.HideSelection();
  ResetSelection(*window);
  if (wand) ChooseTool(TTool::MagicWand);
}

}  // namespace qm
