/*
 * Connects the Selection menu's commands to handlers, answers the shell's hooks for drawn shapes
 * and hints, and watches keys on each document view plus Ctrl and Alt anywhere in the application.
 * Ctrl or Alt sets combine_; a drawing that starts while it is set copies it into drawing_, so the
 * finished shape is added to or cut from the selection instead of replacing it. EndCombine clears
 * both modes and any lock it set. CopyShape fills clip_. PasteShape and LoadSelectionFile both go
 * through PlaceShape, which asks the question, takes the shape and places its rectangle. Most
 * commands end with HideSelection or ResetSelectionMode, which keep the menu caption and the
 * status bar in step with the overlay.
 */
#include "shell/commands/SelectionCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <cerrno>
#include <cmath>

#include "controls/Beep.h"
#include "document/LayerOps.h"
#include "document/SelectionFile.h"
#include "document/qt/QxsPreview.h"
#include "document/qt/SelectionMask.h"
#include "pixel/ImgUtils.h"
#include "pixel/RectUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/core/Numeric.h"
#include "platform/texts/AppPaths.h"
#include "platform/texts/FileError.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/CommandSet.h"
#include "shell/commands/DirectCommands.h"
#include "shell/services/ShellServices.h"
#include "views/PictureDialogs.h"

namespace qm {
namespace {

// The aspect ratios of "Adapter aux proportions", by the items' tags.
constexpr double kRatios[] = {2.0, 1.5, 4.0 / 3.0, 16.0 / 9.0};

// The selection shape each letter chooses, "A" to "J" ("J" is the polygon drawn vertex
// by vertex); "K" to "X" choose the palette's tools 1 to 14.
constexpr TMyShape kLetterShapes[] = {ssRect,      ssEllipse,   ssRoundRect, ssLosange, ssTriangle1,
                                      ssTriangle2, ssTriangle3, ssTriangle4, ssPolygon, ssPolygon};


// Looks the command row up by name and cleans its caption for a dialog title; an unknown name
// gives an empty string.
std::string RowCaption(std::string_view name) {
  const TCommandRow* row = FindCommandRow(name);
  return row ? CleanMenuCaption(CommandCaption(*row)) : std::string();
}

// A text of the table, or the program's own when a translation left it empty.
std::string TextOr(TextId id, TextId fallback) {
  // t refers into the text table, so the fallback is fetched only when that entry is empty.
  const std::string& t = Tr(id);
  return t.empty() ? Tr(fallback) : t;
}

// The size of layer 0's bitmap is the image's size. For example, an 800x600 background gives {0,
// 0, 800, 600}. The image must have at least one layer.
TRect ImageRect(TNewImgForm& w) {
  const TBitmap& bg = w.Image().Layers[0].Image;
  return TRect{0, 0, bg.Width(), bg.Height()};
}

// A shape whose points carry flags does not count as polygon points. SelectLayer stores the flags
// it traces along with the points.
bool HasPolygonPoints(const TSelectionOverlay& sel) { return !sel.Shape.Points.empty() && !sel.Shape.HasFlags(); }

// Hands every key press and release of the application to its owner, never taking one.
class TKeyWatch : public QObject {
 public:
  // Being parented to the owner, the watcher is deleted with it, and Qt drops the event filter of
  // a deleted object.
  TKeyWatch(QObject* owner, std::function<void(QObject* watched, QEvent* e)> seen)
      : QObject(owner), seen_(std::move(seen)) {}

 protected:
  // Returning false means the watched object still receives every event, including key events.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) seen_(watched, e);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> seen_;
};

}  // namespace

TSelectionCommands::TSelectionCommands(TCommandSet& commands, TShellServices& services)
    : QObject(&services), commands_(commands), services_(services) {
  using S = const TCommandSender&;
  commands.SetSharedHandler("MenuSelSelectionClick", [this](S s) { ToggleSelection(s.Action); });
  commands.SetHandler("MenuSelTout", [this](S) { SelectAll(); });
  commands.SetHandler("MenuSelCalque", [this](S) { SelectLayer(); });
  // The tag is the TMyShape value, and the parent tells which of the three shape menus sent it.
  commands.SetSharedHandler("MenuSelFormeClick", [this](S s) { ChangeShape(s.Tag(), s.Parent); });
  commands.SetSharedHandler("MenuSelInverserClick", [this](S) { Invert(); });
  // The item's tag is passed on as a TAlignment.
  commands.SetSharedHandler("MenuSelCentreClick", [this](S s) { Centre(s.Tag()); });
  // The tag indexes kRatios; any other tag squares the selection.
  commands.SetSharedHandler("MenuSelAdapterClick", [this](S s) { FitRatio(s.Tag()); });
  commands.SetHandler("MenuSelReperes", [this](S s) {
    services_.Windows().SetSelectionHitTestAll(s.Action->isChecked());
  });
  // The radio group keeps one of the three checked; the masks read it through Smoothing.
  commands.SetSharedHandler("MenuSelLissageClick", [](S) {});
  commands.SetHandler("MenuSelCopier", [this](S) { CopyShape(); });
  commands.SetHandler("MenuSelColler", [this](S) { PasteShape(); });
  // Paste stays disabled until CopyShape has filled clip_.
  commands.SetPredicate("MenuSelColler", [this] { return clip_.Filled; });
  commands.SetHandler("MenuSelEnregistrer", [this](S) { SaveShape(); });
  commands.SetHandler("MenuSelCharger", [this](S) { LoadSelectionFile({}); });

  // Each shape menu refreshes its checks and enabled items just before it opens, so it always
  // reflects the state at that moment.
  for (std::string_view menu : {"MenuSelForme", "PopSelForme", "PopImgForme"})
    if (QMenu* m = commands.Menu(menu))
      connect(m, &QMenu::aboutToShow, this, [this, menu] { UpdateShapeMenu(menu); });
  if (QMenu* m = commands.Menu("MenuSelection"))
    connect(m, &QMenu::aboutToShow, this, [this] {
      TNewImgForm* w = Active();
      SetSelectionCaption(w && w->Selection().Visible);
    });

  // These lambdas capture this; the object is a child of the services, so it lives as long as they
  // do.
  services.Hooks.SelectionSmoothing = [this] { return Smoothing(); };
  services.Hooks.ShapeDrawn = [this](TNewImgForm& w, const TRect& r, TSelectionOption o) { ShapeDrawn(w, r, o); };
  services.Hooks.SetShowHints = [this](bool on) { SetShowHints(on, true); };
  // Windows that already exist are followed here, and later ones when they are first activated;
  // FollowWindow skips any view it already filters.
  for (TNewImgForm* w : services.Windows().Windows()) FollowWindow(w);
  connect(&services.Windows().Area(), &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow* sub) { FollowWindow(dynamic_cast<TNewImgForm*>(sub)); });
  // Ctrl and Alt are watched wherever the focus is: the wand's clicks follow them from
  // any field, so does what the status says.
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(new TKeyWatch(this, [this](QObject* watched, QEvent* e) {
      // The cast holds because TKeyWatch forwards only KeyPress and KeyRelease events.
      auto* key = static_cast<QKeyEvent*>(e);
      TNewImgForm* w = Active();
      if (!w || (key->key() != Qt::Key_Control && key->key() != Qt::Key_Alt)) return;
      // The view and its viewport are skipped here because eventFilter already handles them;
      // handling them in both places would run KeyDown twice. Elsewhere, only the focus widget
      // inside the main window or its docks counts.
      if (watched == &w->View() || watched == w->View().viewport() || !FocusedElsewhereInWindow(watched)) return;
      if (e->type() == QEvent::KeyRelease) KeyUp(*w, key);
      else KeyDown(*w, key);  // with Ctrl or Alt it only starts the combine mode
    }));
}

TNewImgForm* TSelectionCommands::Active() const { return services_.GetActiveImgForm(); }

void TSelectionCommands::FollowWindow(TNewImgForm* window) {
  // The property marks a view whose filters are installed, so activating the window again adds no
  // second filter.
  if (!window || window->View().property("qmSelectionKeys").toBool()) return;
  window->View().setProperty("qmSelectionKeys", true);
  window->View().installEventFilter(this);
  window->View().viewport()->installEventFilter(this);
}

bool TSelectionCommands::CombineKeyHeld(Qt::KeyboardModifiers modifiers) const {
  // Add tests Ctrl and every other mode tests Alt. For example, in Add mode with Ctrl held this
  // returns true.
  return modifiers & (combine_ == TCombineMode::Add ? Qt::ControlModifier : Qt::AltModifier);
}

bool TSelectionCommands::FocusedElsewhereInWindow(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  // A key event travels up from the focus widget: it is seen once, where it starts.
  if (!widget || widget != QApplication::focusWidget()) return false;
  // The main window is the top-level widget that holds the MDI area.
  QWidget* main = services_.Windows().Area().window();
  QWidget* top = widget->window();
  if (top == main) return true;
  auto* dock = qobject_cast<QDockWidget*>(top);
  // A floating dock is its own top-level window, so it counts only when its parent is the main
  // window.
  return dock && dock->parentWidget() == main;
}

bool TSelectionCommands::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  // Only these four event types matter. Everything else, and any event on a view other than the
  // active one, passes through untouched.
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::FocusOut &&
      type != QEvent::MouseButtonPress)
    return false;
  TNewImgForm* w = Active();
  if (!w || (watched != &w->View() && watched != w->View().viewport())) return false;
  if (type == QEvent::FocusOut || type == QEvent::MouseButtonPress) {
    // The release of Ctrl or Alt may never reach the image: the menu bar takes the
    // focus on a release of Alt, a dialog opened by a shortcut hears the release of
    // Ctrl. The mode ends when the image loses the focus, or is pressed without its key.
    if (combine_ != TCombineMode::None && !w->View().IsTracking() &&
        (type == QEvent::FocusOut || !CombineKeyHeld(static_cast<QInputEvent*>(e)->modifiers())))
      EndCombine();
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(e);
  // A key pressed without the mode's own key ends the combine mode, except during a mouse drag,
  // which keeps its mode until soFinished.
  if (combine_ != TCombineMode::None && type == QEvent::KeyPress && !w->View().IsTracking() &&
      !CombineKeyHeld(key->modifiers()))
    EndCombine();
  // Releases are never consumed. A press is consumed only when KeyDown says it used the key.
  if (e->type() == QEvent::KeyRelease) {
    KeyUp(*w, key);
    return false;
  }
  return KeyDown(*w, key);
}

// --- Services ---------------------------------------------------------------------------------

void TSelectionCommands::SetSelectionCaption(bool shown) {
  if (QAction* a = commands_.Action("MenuSelSelection"))
    a->setText(QString::fromStdString(Tr(shown ? TextId::GetTrMnuSelHide : TextId::GetTrMnuSelShow)));
}

// Only the overlay is hidden; the services' "selection defined" state is left as it was.
void TSelectionCommands::HideSelection() {
  TNewImgForm* w = Active();
  if (!w) return;
  w->Selection().Hide();
  SetSelectionCaption(false);
  services_.UpdateStatusBar();
}

void TSelectionCommands::ResetSelectionMode() {
  TNewImgForm* w = Active();
  if (!w) return;
  TSelectionControl& sel = w->Selection();
  // When the palette is visible and can choose its selection tool, that choice updates the cursor;
  // otherwise the view refreshes its own cursor.
  QWidget* palette = services_.Hooks.PaletteWindow ? services_.Hooks.PaletteWindow() : nullptr;
  if (palette && palette->isVisible() && services_.Hooks.SelectPaletteSelectionTool)
    services_.Hooks.SelectPaletteSelectionTool();
  else
    w->View().RefreshCursor();
  sel.SetLocked(false);
  sel.SetOutlineVisible(true);
  // A traced outline gets its own pair of ant colours and cannot be resized. Every other shape
  // gets the other pair and stays resizable.
  const bool traced = sel.ShapeKind == ssMultiPoints;
  sel.AntsColorA = traced ? 0x337733 : 0x333333;
  sel.AntsColorB = traced ? 0xCCDDDD : 0xDDDDDD;
  w->View().SetSelectionMode(smShape);
  SetSelectionCaption(true);
  sel.Resizable = !traced;
  sel.Show();
  // Marks a selection as defined for the rest of the shell before the status bar shows it.
  services_.SetSelectionDefined(true);
  services_.UpdateStatusBar();
}

void TSelectionCommands::SelectSelectionTool(TMyShape kind, bool multiLine, int mode) {
  TNewImgForm* w = Active();
  if (!w) return;
  // Mode 0 sets both the next drawing's shape and the shown selection's shape, mode 2 sets only
  // the next drawing's, and mode 1 sets only the shown selection's.
  if (mode == 0 || mode == 2) {
    w->View().SetSelShape(kind);
    w->View().MultiLine = multiLine;
    w->View().RefreshCursor();
    if (mode == 2) return;
  }
  TSelectionControl& sel = w->Selection();
  // This is read before SetShape changes ShapeKind, because afterwards it could no longer tell
  // that the selection had been traced.
  const bool wasTraced = sel.Visible && sel.ShapeKind == ssMultiPoints;
  sel.SetShape(kind);
  // the outline is fitted again to the rectangle; a polygon's own points stay, so the
  // shape can be turned back into it
  sel.Shape.DisplayPoints.clear();
  sel.Shape.DisplayRect = TRect{};
  // Leaving a traced outline shows the selection again, so it takes the plain colours and becomes
  // resizable.
  if (wasTraced) ResetSelectionMode();
}

TSelectionSmoothing TSelectionCommands::Smoothing() const {
  QAction* a = commands_.Action("MenuSelAucunLissage");
  // The group is reached through the "none" item. With no such item, no group or nothing checked,
  // the result is edge smoothing.
  QAction* checked = a && a->actionGroup() ? a->actionGroup()->checkedAction() : nullptr;
  if (!checked) return selSmoothEdge;
  if (checked->objectName() == QLatin1String("MenuSelAucunLissage")) return selSmoothNone;
  if (checked->objectName() == QLatin1String("MenuSelContourProgressif")) return selSmoothProgressive;
  return selSmoothEdge;
}

// --- The menu's commands -------------------------------------------------------------------

void TSelectionCommands::ToggleSelection(const QObject* sender) {
  // The services can refuse the command for this sender before anything changes.
  if (!services_.CanRunCommand(sender)) return;
  TNewImgForm* w = Active();
  if (!w) return;
  if (w->Selection().Visible) HideSelection();
  else ResetSelectionMode();
}

void TSelectionCommands::SelectAll() {
  TNewImgForm* w = Active();
  if (!w) return;
  // The old selection is hidden first. The rectangle shape then applies both to the next drawing
  // and to the shown selection, which covers the whole image.
  HideSelection();
  SelectSelectionTool(ssRect, false, 0);
  w->Selection().SetSelectionRect(ImageRect(*w));
  // False is the state that Invert flips with this same call, so the new selection starts out not
  // inverted.
  w->Selection().SetOutlineInset(false);
  ResetSelectionMode();
}

void TSelectionCommands::SelectLayer() {
  TNewImgForm* w = Active();
  TLayerItem* layer = w ? w->Image().GetActiveLayer() : nullptr;
  if (!layer) return;
  HideSelection();
  TSelectionControl& sel = w->Selection();
  TRect r;
  if (layer->Mask.Empty()) {
    // a layer without a mask is opaque all over: its whole rectangle
    sel.SetShape(ssRect);
    r = w->Image().GetActiveLayerBounds();
  } else {
    TShapeManager traced;
    // Traces the mask into points and writes their bounds, in layer coordinates, into r.
    traced.ShapeFromMask(&layer->Mask, 254, r);
    // When nothing is traced, the selection stays hidden by the HideSelection above.
    if (r.IsEmpty()) return;
    // The layer may be offset from the image, so the bounds are converted to image coordinates
    // before they become the selection rectangle.
    r = w->Image().LayerRectToImageRect(r);
    sel.Shape.Points = std::move(traced.Points);
    sel.Shape.PointFlags = std::move(traced.PointFlags);
    sel.Shape.Bounds = traced.Bounds;
    // Clearing the display cache makes the outline get built again from the new points.
    sel.Shape.DisplayPoints.clear();
    sel.Shape.DisplayRect = TRect{};
    sel.SetShape(ssMultiPoints);
  }
  sel.SetSelectionRect(r);
  sel.SetOutlineInset(false);
  ResetSelectionMode();
}

void TSelectionCommands::ChangeShape(int tag, std::string_view menu) {
  // from the image's pop-up only the shape of the next drawing changes
  if (menu == "PopImgForme") SelectSelectionTool(TMyShape(tag), true, 2);
  else SelectSelectionTool(TMyShape(tag), false, 1);
}

void TSelectionCommands::UpdateShapeMenu(std::string_view menu) {
  QMenu* m = commands_.Menu(menu);
  TNewImgForm* w = Active();
  if (!m || !w) return;
  const bool tool = menu == "PopImgForme";
  const TSelectionControl& sel = w->Selection();
  // The image's pop-up reflects the shape of the next drawing; the other menus reflect the shown
  // selection's kind.
  const int current = tool ? w->View().SelShape() : sel.ShapeKind;
  for (QAction* a : m->actions()) {
    const TCommandRow* row = FindCommandRow(a->objectName().toStdString());
    // Rows that are not of kind Item are left alone.
    if (!row || row->Kind != TCommandKind::Item) continue;
    const bool checked = row->Tag == current;
    a->setChecked(checked);
    // a selection becomes a polygon again only from points of its own
    const bool polygonOk = tool || (HasPolygonPoints(sel) && sel.ShapeKind != ssMultiPoints);
    // The current shape is disabled because choosing it again would change nothing. The polygon
    // item also needs polygonOk; on the tool pop-up it is always true.
    a->setEnabled(!checked && (row->Tag != ssPolygon || polygonOk));
  }
}

void TSelectionCommands::Invert() {
  TNewImgForm* w = Active();
  if (!w) return;
  TSelectionControl& sel = w->Selection();
  if (sel.ShapeKind == ssMultiPoints) {
    // a traced outline is traced again from the shown selection's mask, inverted
    if (Hooks.InvertTraced) {
      Hooks.InvertTraced();
      return;
    }
    TRect r;
    // Writes the inverted selection's bounds into r. When r is empty, the overlay is left as it
    // was.
    InvertSelectionShape(services_.LayerHost(), r);
    if (r.IsEmpty()) return;
    HideSelection();
    ResetSelectionMode();
  } else {
    // A shape that is not traced keeps its outline; only its inverted state flips.
    sel.SetOutlineInset(!sel.Inverted);
    services_.UpdateStatusBar();
  }
}

void TSelectionCommands::Centre(int alignment) {
  TNewImgForm* w = Active();
  if (!w) return;
  // The rectangle keeps its size and only moves. The status then shows where it landed.
  TRect r = w->Selection().SelRect;
  AlignRectInRect(r, ImageRect(*w), TAlignment(alignment));
  w->Selection().SetSelectionRect(r);
  services_.ShowSelectionRectStatus(*w, r);
}

void TSelectionCommands::FitRatio(int tag) {
  TNewImgForm* w = Active();
  // A traced outline's points would not follow a new rectangle, so such a selection is left alone.
  if (!w || w->Selection().ShapeKind == ssMultiPoints) return;
  const TRect image = ImageRect(*w);
  TRect r = w->Selection().SelRect;
  // The rectangle is clamped before it is measured, so the ratio is taken from its part inside the
  // image.
  KeepRectInside(r, image, true);
  if (tag < 0 || tag >= int(std::size(kRatios))) {
    MakeRectSquare(r, true, true, r);
  } else {
    const double q = kRatios[tag];
    int width = r.Width(), height = r.Height();
    if (height >= width) {
      // The longer side is kept and the other is set from it. For example, with tag 1 (1.5), a
      // 100x300 selection becomes 200x300. On an image only 150 wide it becomes 150 wide and 225
      // high.
      width = RoundHalfEven(height / q);
      if (width > image.Width()) {
        width = image.Width();
        height = RoundHalfEven(width * q);
      }
    } else {
      height = RoundHalfEven(width / q);
      if (height > image.Height()) {
        height = image.Height();
        width = RoundHalfEven(height * q);
      }
    }
    r.Right = r.Left + width;
    r.Bottom = r.Top + height;
  }
  // Growing the width or height can push the right or bottom edge past the image, so the rectangle
  // is clamped again.
  KeepRectInside(r, image, true);
  HideSelection();
  w->Selection().SetSelectionRect(r);
  ResetSelectionMode();
}

void TSelectionCommands::CopyShape() {
  TNewImgForm* w = Active();
  if (!w) return;
  const TSelectionControl& sel = w->Selection();
  clip_.Filled = true;
  clip_.Kind = sel.ShapeKind;
  // Only the size is kept; a paste places the rectangle anew.
  clip_.Rect = TRect{0, 0, sel.SelRect.Width(), sel.SelRect.Height()};
  // Clearing the points first means an earlier polygon's points cannot linger in a copy of a plain
  // shape.
  clip_.Points = TShapeRecord{};
  if (sel.ShapeKind == ssPolygon || sel.ShapeKind == ssMultiPoints) sel.Shape.SaveToRecord(clip_.Points);
  // Updating the states makes the Paste item enabled now that clip_ is filled.
  commands_.UpdateStates();
}

void TSelectionCommands::PlaceShape(const std::function<bool(TSelectionOverlay& sel, TRect& stored)>& take) {
  TNewImgForm* w = Active();
  if (!w) return;
  TSelectionControl& sel = w->Selection();
  // The question is asked only when a selection is shown. Yes keeps the current rectangle for the
  // incoming shape.
  const bool keep = sel.Visible && ShowMessageDialog(Tr(TextId::GetTrDlgSel1), mtConfirmation, mbYes | mbNo) == mrYes;
  // The rectangle is captured before HideSelection runs.
  const TRect current = sel.SelRect;
  HideSelection();
  TRect stored;
  // Both callers return true. A take that returned false would leave a hidden rectangle shape.
  if (!take(sel, stored)) {
    sel.SetShape(ssRect);
    return;
  }
  sel.Shape.DisplayPoints.clear();
  sel.Shape.DisplayRect = TRect{};
  TRect r = current;
  if (!keep) {
    const TRect image = ImageRect(*w);
    int width = stored.Width(), height = stored.Height();
    // Only a shape larger than the image is shrunk. Of the kinds, only a traced outline has its
    // points scaled; the others follow the rectangle.
    if (width > image.Width() || height > image.Height()) {
      FitSizeProportional(width, height, image.Width(), image.Height());
      if (sel.ShapeKind == ssMultiPoints) {
        TRect scaled{0, 0, width, height};
        sel.Shape.ScaleToSize(width, height, scaled);
      }
    }
    r = TRect{0, 0, width, height};
    // The shape is centred on the visible part of the image, then pulled inside the image.
    AlignRectInRect(r, services_.LayerHost().VisibleImageRect(), alCenter);
    KeepRectInside(r, image, false);
  }
  sel.SetSelectionRect(r);
  sel.SetOutlineInset(false);
  ResetSelectionMode();
}

void TSelectionCommands::PasteShape() {
  if (!clip_.Filled) return;
  PlaceShape([this](TSelectionOverlay& sel, TRect& stored) {
    // Points are loaded before SetShape, the same order LoadSelectionFile uses.
    if (clip_.Kind == ssPolygon || clip_.Kind == ssMultiPoints) sel.Shape.LoadFromRecord(clip_.Points);
    sel.SetShape(clip_.Kind);
    stored = clip_.Rect;
    return true;
  });
}

void TSelectionCommands::SaveShape() {
  TNewImgForm* w = Active();
  if (!w) return;
  const TSelectionControl& sel = w->Selection();
  TSavePictureRequest request;
  request.InitialDir = UserFolder(TUserFolder::Selections);
  request.Title = RowCaption("MenuSelEnregistrer");
  request.Filter =
      Format(TextId::TrFixFmtSelectionFilter, {TextOr(TextId::GetTrLblSelFileName, TextId::TrFixSelectionFileType)});
  request.DefaultExt = "qxs";
  request.FileName = Format("Selection%0.2d.qxs", {SelectionFileCounter});
  std::string name;
  // The hook replaces the picture dialog when it is set. An empty name means the user cancelled.
  if (Hooks.AskSaveFileName) name = Hooks.AskSaveFileName(request);
  else RunSavePictureDialog(request, name);
  if (name.empty()) return;
  TFileError error;
  try {
    // A false result carries its reason in error. A stream exception is shown with the system's
    // reason instead.
    if (!SaveSelectionToFile(sel.Shape, name, sel.ShapeKind, sel.SelRect, &error)) {
      ShowFileError(error);
      return;
    }
  } catch (const EStreamError& e) {
    // as every writer says it: the file and why the system refused it
    ShowMessageDialog(WithSystemReason(Format(TextId::GetOeMsgErrorSaving, {name}), e.Code), mtError, mbOK);
    return;
  }
  // The counter grows only after a successful save, so a failed save suggests the same name again.
  ++SelectionFileCounter;
}

bool TSelectionCommands::LoadSelectionFile(const std::string& fileName) {
  // With no active window, the call returns false before any dialog opens.
  if (!Active()) return false;
  std::string name = fileName;
  if (name.empty()) {
    TOpenPictureRequest request;
    request.InitialDir = UserFolder(TUserFolder::Selections);
    request.Title = RowCaption("MenuSelCharger");
    request.Filter =
        Format(TextId::TrFixFmtSelectionFilter, {TextOr(TextId::GetTrLblSelFileName, TextId::TrFixSelectionFileType)});
    request.PreviewChecked = true;
    // The dialog's preview draws the shapes on the dialogs' own background, at their
    // size; the image browser's previews go back to theirs afterwards.
    SetShapePreviewColors(ColorToRGB(clBtnFace));
    struct TRestorePreview {
      // The destructor runs when the dialog block ends, including the return below, so the
      // previews get their fit mode back.
      ~TRestorePreview() { SetShapePreviewFitMode(); }
    } restore;
    if (Hooks.AskOpenFileName) {
      name = Hooks.AskOpenFileName(request);
    } else {
      std::vector<std::string> files;
      // Only the first chosen file is loaded.
      if (RunOpenPictureDialog(request, files) && !files.empty()) name = files[0];
    }
    if (name.empty()) return false;
  }
  // The file is read before anything changes: one that does not read leaves the
  // selection as it was, and the user is asked nothing about it.
  TShapeManager shape;
  TMyShape kind = ssRect;
  TRect stored;
  bool loaded = false;
  try {
    TFileError error;
    loaded = LoadSelectionFromFile(shape, name, kind, stored, &error);
    if (!loaded) ShowFileError(error);
  } catch (const EStreamError& e) {
    // EISDIR is reported as EINVAL, and every other error code is passed as 0.
    ShowMessageDialog(WithSystemReason(Format(TextId::GetOeMsgErrorOpening, {name}), e.Code == EINVAL || e.Code == EISDIR ? EINVAL : 0),
                      mtError, mbOK);
  }
  if (!loaded) return false;
  // The lambda captures locals by reference; this is valid because PlaceShape calls it before
  // returning. The points reach the overlay through a record.
  PlaceShape([&](TSelectionOverlay& sel, TRect& rect) {
    if (kind == ssPolygon || kind == ssMultiPoints) {
      TShapeRecord points;
      shape.SaveToRecord(points);
      sel.Shape.LoadFromRecord(points);
    }
    sel.SetShape(kind);
    rect = stored;
    return true;
  });
  return true;
}

// --- Answers to the document windows --------------------------------------------------------

void TSelectionCommands::EndCombine() {
  // was records whether any mode was active, so the Ready status replaces the combine caption only
  // in that case.
  const bool was = combine_ != TCombineMode::None || drawing_ != TCombineMode::None;
  combine_ = drawing_ = TCombineMode::None;
  // The overlay is unlocked only when the combine mode locked it.
  if (TNewImgForm* w = Active(); w && combineLocks_) w->Selection().SetLocked(false);
  combineLocks_ = false;
  if (was) services_.SetStatusText(Tr(TextId::GetTrStaReady));
}

void TSelectionCommands::ShapeDrawn(TNewImgForm& w, const TRect& r, TSelectionOption option) {
  TSelectionControl& sel = w.Selection();
  const bool shapeMode = w.View().SelectionMode() == smShape;
  switch (option) {
    case soStart:
      if (shapeMode) {
        // The mode in force at the press is kept in drawing_. While the view tracks the drag,
        // KeyUp and eventFilter skip EndCombine, so releasing Ctrl or Alt mid-drag leaves the
        // drawing's mode in place.
        drawing_ = combine_;
        // Without a combine mode, a new drawing hides the old selection.
        if (drawing_ == TCombineMode::None) HideSelection();
      }
      // During the drag, tooltips are off and the other windows are disabled. soFinished and
      // soCancelled turn them back on.
      SetShowHints(false, true);
      break;
    case soChanged:
      services_.ShowSelectionRectStatus(w, r);
      break;
    case soFinished:
      if (w.View().SelectionMode() == smLine) {
        if (Hooks.DrawLine) Hooks.DrawLine(w, r);
      } else if (drawing_ != TCombineMode::None) {
        TRect out;
        // The drawn shape is added to the selection, or cut from it when drawing_ is Subtract, and
        // out receives the result's bounds. An empty result leaves the overlay hidden.
        CombineDrawnShapeWithSelection(services_.LayerHost(), w.View().Shape(), w.View().SelShape(), r,
                                       drawing_ == TCombineMode::Subtract, out);
        EndCombine();
        if (!out.IsEmpty()) ResetSelectionMode();
      } else if (!(Hooks.DrawWithShapeTool && Hooks.DrawWithShapeTool(w, r))) {
        sel.SyncShape();
        sel.SetSelectionRect(r);
        sel.SetOutlineInset(false);
        ResetSelectionMode();
      }
      SetShowHints(true, true);
      break;
    case soCancelled:
      // Cancelling ends any combine mode; otherwise it hides the selection.
      if (drawing_ != TCombineMode::None || combine_ != TCombineMode::None) EndCombine();
      else HideSelection();
      SetShowHints(true, true);
      break;
  }
}

void TSelectionCommands::SetShowHints(bool on, bool windows) {
  // hints of the palette and the plug-in panel follow the palette's own window
  QWidget* palette = services_.Hooks.PaletteWindow ? services_.Hooks.PaletteWindow() : nullptr;
  // Tooltips follow on even when windows is false.
  if (palette) palette->setAttribute(Qt::WA_AlwaysShowToolTips, on);
  if (!windows) return;
  // a parameter dialog holding the shell keeps the windows it disabled
  if (on && services_.ShellLock()) return;
  if (palette) palette->setEnabled(on);
  if (QWidget* browser = services_.Hooks.BrowserWindow ? services_.Hooks.BrowserWindow() : nullptr;
      browser && browser->isVisible())
    browser->setEnabled(on);
  // Turning hints off disables every image window except the active one, where the drag is taking
  // place.
  if (on) services_.Windows().EnableAllImageWindows();
  else services_.Windows().DisableOtherImageWindows(Active());
}

bool TSelectionCommands::KeyDown(TNewImgForm& w, QKeyEvent* e) {
  // While the distortion frame is open or the shell is locked, every key goes on to the view.
  if (services_.IsDistortionFrameOpen() || services_.ShellLock()) return false;
  TLayeredImage& image = w.Image();
  TSelectionControl& sel = w.Selection();
  TMyImageLayered& view = w.View();
  const int key = e->key();
  // A press under way on a picture (a stroke, a drag) keeps its layer and its tool to
  // its end: the keys that would change them are refused aloud.
  const QString typed = e->text().toUpper();
  // Only the letters A to X, typed without Ctrl, Alt or Meta, choose a shape or a tool.
  const bool toolKey = typed.size() == 1 && typed[0] >= QLatin1Char('A') && typed[0] <= QLatin1Char('X') &&
                       !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if ((toolKey || ((key == Qt::Key_F6 || key == Qt::Key_F7) && image.GetLayerCount() > 1)) &&
      services_.IsPressUnderWay()) {
    ControlBeep();
    return true;
  }
  // With a single layer, F6 and F7 fall through unused.
  if ((key == Qt::Key_F6 || key == Qt::Key_F7) && image.GetLayerCount() > 1) {
    // the next layer up, the background after the top; the next one down, the top
    // after the background
    if (key == Qt::Key_F6) SelectNextLayer(services_.LayerHost());
    else SelectPreviousLayer(services_.LayerHost());
    if (services_.Hooks.UpdateCommandStates) services_.Hooks.UpdateCommandStates();
    return true;
  }
  // Escape hides the selection only when it is not being dragged and no combine mode is set. The
  // key is not consumed.
  if (key == Qt::Key_Escape && sel.Visible && !sel.IsDragging() && combine_ == TCombineMode::None) HideSelection();
  if (key == Qt::Key_Control) view.RefreshCursor();
  if ((key == Qt::Key_Control || key == Qt::Key_Alt) && sel.Visible && !view.IsTracking()) {
    // With no palette tool active and the view in shape mode, shapes are combined. Otherwise
    // combining works only while the wand reports a caption.
    const bool shapes = !services_.ActiveTool() && view.SelectionMode() == smShape;
    const std::string wand = shapes || !Hooks.WandCaption ? std::string() : Hooks.WandCaption();
    if (shapes || !wand.empty()) {
      // Ctrl chooses Add and Alt chooses Subtract. The status shows the tool with (+) or (-).
      combine_ = key == Qt::Key_Control ? TCombineMode::Add : TCombineMode::Subtract;
      // a press inside the selection then draws instead of moving it (the wand's
      // click never moves it)
      combineLocks_ = shapes;
      if (shapes) sel.SetLocked(true);
      const std::string tool = shapes ? TextOr(TextId::GetTrHntSelTool, TextId::TrFixSelectionTool) : wand;
      services_.StatusPanel(spStatus)->setText(
          QString::fromStdString(tool + (combine_ == TCombineMode::Add ? " (+)" : " (-)")));
      // The modifier still goes on to the view.
      return false;
    }
  }
  // A chord with Ctrl, Alt or Meta is left to the menus' shortcuts and the view.
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = e->text().toUpper();
  if (text.size() != 1) return false;
  const QChar c = text[0];
  // '+' and '=' zoom in. These keys are consumed even when no zoom hook is set.
  if (c == '+' || c == '=' || c == '-' || c == '0' || c == '1') {
    if (Hooks.Zoom)
      Hooks.Zoom(c == '-' ? TZoomKey::Out : c == '0' ? TZoomKey::Fit : c == '1' ? TZoomKey::Actual : TZoomKey::In);
    return true;
  }
  if (c >= 'A' && c <= 'J') {
    const int i = c.unicode() - 'A';
    // 'A' picks index 0 and 'J' picks index 9. 'I' and 'J' are both the polygon, but only 'J'
    // draws it vertex by vertex. Mode 2 changes only the next drawing's shape, and the palette
    // then switches to its selection tool.
    SelectSelectionTool(kLetterShapes[i], c == 'J', 2);
    if (Hooks.SelectPaletteTool) Hooks.SelectPaletteTool(0);
    return true;
  }
  if (c >= 'K' && c <= 'X') {
    // 'K' chooses palette tool 1 and 'X' chooses tool 14.
    if (Hooks.SelectPaletteTool) Hooks.SelectPaletteTool(1 + (c.unicode() - 'K'));
    return true;
  }
  return false;
}

void TSelectionCommands::KeyUp(TNewImgForm& w, QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Control) w.View().RefreshCursor();
  // A release during a drag leaves the mode in place; soFinished ends it through EndCombine.
  if ((key == Qt::Key_Control || key == Qt::Key_Alt) && combine_ != TCombineMode::None && !w.View().IsTracking())
    EndCombine();
}

}  // namespace qm
