/*
 * Takes a snapshot of the editor's state and answers each command rule against that snapshot.
 * ReadCommandState collects flags from the shell services and, when a window with layers is
 * active, from that window's background layer, active layer, selection, zoom and undo history.
 * CommandRuleHolds depends only on the rule and the snapshot, so one snapshot can answer many
 * rules. ReadCommandState never sets Printer, Scanning, PasteLayer, PasteImage, PluginsAvailable
 * or MasksFolder; they keep whatever values the TCommandState they start from holds.
 */
#include "shell/services/CommandStates.h"

#include "document/LayerOps.h"
#include "shell/services/ShellServices.h"
#include "shell/services/ZoomSteps.h"

namespace qm {

TCommandState ReadCommandState(TShellServices& services) {
  TCommandState s;
  // Lock is true whenever the shell reports a lock.
  s.Lock = services.ShellLock() != nullptr;
  s.AnyHistory = services.Windows().HasUndoableImage();
  s.Pattern = !services.FillPattern().Empty();
  const TUndoableOperations& ops = services.Operations();
  s.RepeatStored = ops.HasRepeatableCommand();
  s.RepeatGuard = ops.RepeatGuard();
  TNewImgForm* w = services.GetActiveImgForm();
  // With no active window, or one with no layers, the snapshot returns here with Doc false, and
  // every field below keeps its default; the service-wide flags above are still filled.
  if (!w || w->Image().GetLayerCount() == 0) return s;
  TLayeredImage& image = w->Image();
  s.Doc = true;
  // A ColorCount of 256 leaves TC false; 257 or more sets it.
  s.TC = image.ColorCount >= 257;
  // The background flags (Alpha, Trn, BgT, Bl, BgBitmap) always come from layer 0, whatever layer
  // is active; indexing it is reached only after the layer-count check.
  const TLayerItem& bg = image.Layers[0];
  s.Alpha = !bg.Mask.Empty();
  s.Trn = bg.Image.Transparent;
  s.BgT = s.Alpha || s.Trn;
  s.Bl = bg.Locked;
  s.BgBitmap = bg.LayerType == ltBitmap;
  s.LayerCount = image.GetLayerCount();
  // With no active layer, the active-layer flags keep their defaults.
  if (const TLayerItem* layer = image.GetActiveLayer()) {
    // Blk means the active layer is locked or hidden; the rules treat both cases alike.
    s.Blk = layer->Locked || !layer->Visible;
    s.Txt = layer->LayerType != ltBitmap;
    s.Bg = image.ActiveIndex() == 0;
    s.ActiveVisible = layer->Visible;
    s.ActiveMaskEmpty = layer->Mask.Empty();
    s.Locked = layer->Locked;
    s.TextData = IsTextLayerActive(&image);
    s.Shadow = layer->Shadow.Enabled != 0;
    const int a = image.ActiveIndex();
    // The a >= 1 test comes first so that a - 1 is never negative: with a = 2, Layers[1] must be a
    // bitmap and unlocked.
    s.BelowMergeable = a >= 1 && image.Layers[a - 1].LayerType == ltBitmap && !image.Layers[a - 1].Locked;
  }
  s.UpperShown = HasVisibleUpperLayer(image);
  const TSelectionControl& sel = w->Selection();
  s.SelV = sel.Visible;
  s.SelInv = sel.Inverted;
  s.SelKind = sel.ShapeKind;
  s.SelDef = services.IsSelectionDefined();
  const double zoom = w->View().Zoom();
  // A step of 0 means no further zoom step exists in that direction.
  s.ZoomStepIn = ZoomStepFrom(zoom, TZoomDirection::In) != 0;
  s.ZoomStepOut = ZoomStepFrom(zoom, TZoomDirection::Out) != 0;
  s.ZoomOn100 = ZoomBoxIndex(zoom, w->FitToWindow) == kZoom100Index;
  s.Mod = w->IsImageModified();
  s.New = w->IsNew;
  const TUndoList& history = w->History();
  s.CanUndo = history.GetCurrentUndoStep() != nullptr;
  s.CanRedo = history.GetNextUndoStep() != nullptr;
  // StepKind and StepFaded are read only when a current undo step exists; otherwise they keep
  // their defaults.
  if (const TUndoLayerItem* step = history.GetCurrentUndoStep()) {
    s.StepKind = GetUndoStepParam(*step, upKind);
    s.StepFaded = GetUndoStepParam(*step, upNoFade) != 0;
  }
  return s;
}

bool CommandRuleHolds(TCommandRule rule, const TCommandState& s) {
  using R = TCommandRule;
  // Upper means a document is open and its active layer is not the background.
  const bool upper = s.Doc && !s.Bg;
  const bool rectOrTC = s.TC || s.SelKind == ssRect;
  switch (rule) {
    case R::Always: return true;
    case R::NoLock: return !s.Lock;
    case R::Document: return s.Doc;
    case R::DocumentUnlocked: return s.Doc && !s.Lock;
    case R::Modified: return s.Doc && s.Mod;
    case R::Revertible: return s.Doc && s.Mod && !s.New;
    case R::SavedFile: return s.Doc && !s.New;
    case R::Printer: return s.Doc && s.Printer;
    case R::Scanning: return s.Scanning;
    // Edit
    case R::Undo: return s.Doc && s.CanUndo;
    case R::Redo: return s.Doc && s.CanRedo;
    case R::Fade:
      // Fade needs the newest undo step to be unfaded and either ukFade itself or a kind within
      // the ukStroke..ukWorkRectImageAndMask range.
      return s.Doc && s.TC && !s.Trn && !s.StepFaded &&
             ((s.StepKind >= ukStroke && s.StepKind <= ukWorkRectImageAndMask) || s.StepKind == ukFade);
    case R::CutClear: return s.Doc && s.TC && s.SelV && !s.Blk && !s.Txt;
    case R::ImageLayer: return s.Doc && !s.Txt;
    case R::MultiLayer: return s.LayerCount > 1;
    case R::PasteLayer: return s.PasteLayer && !s.Trn && !s.Alpha;
    case R::PasteImage: return s.PasteImage;
    case R::PasteSpecial: return s.PasteLayer && !s.Trn;
    case R::PasteAssemble: return s.Doc && s.Bg && !s.Blk && !s.Alpha;
    case R::PasteInto: return s.SelV && !s.Blk && !s.Txt;
    case R::PasteMask: return s.Doc && !s.Alpha;
    case R::PasteAlpha: return s.Doc && !s.Blk && !s.Txt && s.ActiveMaskEmpty;
    case R::PasteIntoSelection: return s.PasteLayer && !s.Blk && !s.Txt && !s.BgT && !s.Alpha;
    case R::StrokeFill: return s.Doc && !s.Blk && !s.Txt && !s.Trn;
    case R::Clipping: return s.TC && s.SelV && !s.Txt && !s.Trn && !s.Alpha;
    case R::FillPattern: return s.Pattern && s.TC && !s.Blk && !s.Txt && !s.Trn;
    case R::DefinedPattern: return s.Pattern;
    case R::PurgeHistory: return s.Doc && s.AnyHistory;
    // True if any of three things is present: document history, an image to paste, or a pattern.
    case R::PurgeAny: return (s.Doc && s.AnyHistory) || s.PasteImage || s.Pattern;
    // Selection
    case R::SelectionDefined: return s.SelDef;
    case R::SelectionShown: return s.SelV;
    case R::SelectionFit: return s.SelV && s.SelKind != ssMultiPoints;
    case R::SelectionNotInverted: return s.SelV && !s.SelInv;
    case R::SelectionTransform: return s.TC && !s.SelInv && !s.Txt;
    case R::SelectLayer: return upper && !s.Txt && s.ActiveVisible;
    // True whenever no selection is shown; a shown selection must not be ssMultiPoints.
    case R::BoundsFrame: return !s.SelV || s.SelKind != ssMultiPoints;
    case R::TrueColor: return s.TC;
    case R::PopupCrop:
      // On the background layer, crop needs a rectangular selection or TC; on an upper layer it
      // instead needs a non-text layer.
      return s.Bg ? s.Doc && !s.Blk && !s.SelInv && rectOrTC : s.Doc && !s.Blk && !s.Txt && !s.SelInv;
    // Image
    case R::ImageCommand: return s.Doc && !s.Bl;
    case R::ModeRGB: return s.Doc && !s.Bl && (!s.TC || s.Alpha);
    case R::ModeIndex: return s.Doc && !s.Bl && s.TC && !s.Alpha;
    case R::NoAlphaImage: return s.Doc && !s.Bl && !s.Alpha;
    case R::CropImage: return s.Doc && !s.Bl && s.SelV && !s.SelInv && rectOrTC;
    case R::OuterFrame: return s.Doc && !s.Bl && !s.BgT;
    case R::OuterShadow: return s.Doc && !s.Bl && s.TC && !s.BgT;
    case R::ImagePlugin: return s.Doc && !s.Bl && s.LayerCount == 1 && !s.Alpha;
    case R::FlipButton: return s.Doc && !s.Txt && !s.Blk;
    case R::TextTool: return s.TC && !s.Trn && !s.Alpha;
    // Layer
    case R::LayerMenu: return s.Doc && s.TC && !s.Lock && s.BgBitmap;
    case R::NoAlpha: return s.Doc && !s.Alpha;
    case R::UpperLayer: return upper;
    case R::UpperLayerFree: return upper && !s.Blk;
    case R::UpperBitmap: return upper && !s.Txt && !s.Blk;
    case R::DeleteLayer: return upper && !s.Locked;
    case R::LayerEdge: return s.Doc && (s.Alpha || !s.Bg) && !s.Blk && !s.Txt;
    // Shares LayerEdge's condition exactly.
    case R::LayerGradient: return CommandRuleHolds(R::LayerEdge, s);
    case R::TextLayer: return s.TextData && !s.Blk;
    case R::MergeShadow: return upper && !s.Blk && !s.Txt && s.Shadow;
    case R::MergeDown: return upper && !s.Blk && s.BelowMergeable;
    case R::LayerParams: return upper && !s.Blk && (!s.Txt || s.TextData);
    case R::MergeVisible: return s.LayerCount > 2 && s.UpperShown;
    case R::ExportLayer: return upper && !s.Txt;
    case R::EditAlpha: return s.Doc && !s.Txt && !s.ActiveMaskEmpty;
    case R::CropLayer: return upper && !s.Blk && !s.Txt && s.SelV;
    case R::DuplicateLayer: return s.TC && !s.BgT;
    // Adjustments and filters
    case R::AdjustFilter: return s.Doc && s.TC && !s.Lock && !s.Blk && !s.Txt && !s.Trn;
    case R::Outline: return s.TC && (!s.SelV || (!s.SelInv && s.SelKind == ssRect));
    case R::Progressive: return s.Doc && (!s.SelV || !s.SelInv);
    case R::Sheerlay: return s.MasksFolder;
    // A stored command is required first, then the guard picks a further rule: with rgShadow and
    // an inverted selection, SelectionNotInverted fails and Repeat is disabled. Any other guard
    // allows it.
    case R::Repeat:
      if (!s.RepeatStored) return false;
      switch (s.RepeatGuard) {
        case rgContour: return CommandRuleHolds(R::Outline, s);
        case rgProgressive: return CommandRuleHolds(R::Progressive, s);
        case rgShadow: return CommandRuleHolds(R::SelectionNotInverted, s);
        default: return true;
      }
    case R::PluginsAvailable: return s.PluginsAvailable;
    case R::ZoomIn: return s.Doc && s.ZoomStepIn;
    case R::ZoomOut: return s.Doc && s.ZoomStepOut;
    case R::ZoomNot100: return s.Doc && !s.ZoomOn100;
    // The state these read belongs to commands still to come.
    case R::ShapeCopied:
      // Always disabled for now.
      return false;
  }
  // Reached only for a rule value that no case handles.
  return false;
}

}  // namespace qm
