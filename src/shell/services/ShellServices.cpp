/*
 * Gives the main window and its document windows one service object: the active document's image,
 * selection and history, the four status-bar panels, the busy state, the shell lock taken by
 * dialogs and batches, undo and redo, window creation and closing, and the progress callback of
 * loads and saves. What it cannot decide alone it asks through Hooks, std::function callbacks the
 * main window fills; an unset hook means the fallback given at each call. While busy or under a
 * TCloseHold, an application-wide event filter refuses the Close events of this shell's windows
 * and keeps them, and RunHeldCloses replays them once the last hold ends. Failing commands use
 * MarkHistory before and RecoverFromFailure after, which drops the undo steps added since the
 * mark.
 */
#include "shell/services/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTimer>

#include "document/qt/Clipboard.h"
#include "document/qt/SelectionMask.h"
#include "imagefiles/FileFormats.h"
#include "pixel/Blend.h"
#include "pixel/ColorAdjust.h"
#include "pixel/ImgUtils.h"
#include "platform/core/Messages.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/CommandChecks.h"
#include "shell/services/FormUtils.h"
#include "shell/services/LayerChange.h"
#include "controls/Beep.h"

namespace qm {
namespace {

// Calls f with args when it is set, else returns fallback. R is deduced from both f and fallback,
// so the fallback must already have R's type: hence CallOr<QWidget*>(..., nullptr) and
// TColor(clBlack) further down.
template <class R, class... A>
R CallOr(const std::function<R(A...)>& f, R fallback, A... args) {
  return f ? f(args...) : fallback;
}

void Call(const std::function<void()>& f) {
  if (f) f();
}

// These controls are told apart by object name: CanRunCommand lets them through under zoomEnabled_
// instead of under the shell lock, so zooming stays possible while a dialog holds the lock.
bool IsZoomButton(const QObject* sender) {
  if (!sender) return false;
  const QString n = sender->objectName();
  return n == QLatin1String("EdiZoom") || n == QLatin1String("BtnZoomPlus") || n == QLatin1String("BtnZoomMoins") ||
         n == QLatin1String("BtnZoom100") || n == QLatin1String("BtnZoomAuto");
}

// "%d:%d => %d:%d (L=%d  H=%d  L/H=%s)": the rectangle's corners (inclusive), its size
// and ratio.
std::string SelectionGeometry(const TRect& r) {
  // The right and bottom edges are exclusive, hence the -1 in the text. Example: {10, 20, 110, 70}
  // shows 10:20 => 109:69 with w 100, h 50 and a ratio of 2. A zero width or height shows "?" and
  // is never divided by.
  const int w = r.Width(), h = r.Height();
  const std::string ratio = w == 0 || h == 0 ? std::string("?") : FloatToStrGeneral(double(w) / h, 3);
  return Format(TextId::GetTrFmtInfoSel, {r.Left, r.Top, r.Right - 1, r.Bottom - 1, w, h, ratio});
}

}  // namespace

// windows_, layerHost_ and operations_ are built in their declaration order: layerHost_ reads
// windows_ and operations_ takes layerHost_, so that order must stay. The last panel has no
// minimum width and stretch 1, so it takes the rest of the bar.
TShellServices::TShellServices(QMdiArea& area, QStatusBar& statusBar, QWidget* mainWindow)
    : windows_(area, this), layerHost_(*this), operations_(layerHost_), statusBar_(statusBar), mainWindow_(mainWindow) {
  const char* names[4] = {"PnlStatus", "PnlImageSize", "PnlCursor", "PnlGeometry"};
  const int widths[4] = {160, 110, 110, 0};
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel(&statusBar_);
    panels_[i]->setObjectName(QString::fromLatin1(names[i]));
    panels_[i]->setTextFormat(Qt::PlainText);
    if (widths[i]) panels_[i]->setMinimumWidth(widths[i]);
    statusBar_.addWidget(panels_[i], i == 3 ? 1 : 0);
  }
  // The panels are indexed by spStatus, spImageSize, spCursor and spGeometry, in the order of
  // names above.
  panels_[spStatus]->setText(QString::fromStdString(Tr(TextId::GetTrStaReady)));
  operations_.Hooks.RepaintAll = [this] { windows_.RefreshAllImageWindows(); };
  // The history menus have no update of their own: they follow the general command-state update.
  operations_.Hooks.UpdateHistoryMenus = [this] { Call(Hooks.UpdateCommandStates); };
  operations_.Hooks.ResetWindowState = [this] { ResetImageWindowState(); };
  // Unlike the bare hook, an update coming from the operations also refreshes the status bar,
  // since an operation can change the size, colours or layers shown there.
  operations_.Hooks.UpdateCommandStates = [this] {
    Call(Hooks.UpdateCommandStates);
    UpdateStatusBar();
  };
}

// The filter is installed exactly while closes are held; it is removed here so that the
// application never calls into a destroyed object.
TShellServices::~TShellServices() {
  if (HoldingCloses()) qApp->removeEventFilter(this);
}

// --- The active document ---------------------------------------------------------------

TMyImageLayered* TShellServices::GetActiveImage() const {
  // Every active-document getter below gives nullptr, an empty string, false or 0 when no document
  // window is active.
  TNewImgForm* w = GetActiveImgForm();
  return w ? &w->View() : nullptr;
}

TBitmap* TShellServices::GetActiveLayerBitmap() { return layerHost_.ActiveLayerBitmap(); }

TBitmap* TShellServices::GetBaseLayerBitmap() { return layerHost_.BaseLayerBitmap(); }

TSelectionControl* TShellServices::GetActiveSelection() const {
  TNewImgForm* w = GetActiveImgForm();
  return w ? &w->Selection() : nullptr;
}

TUndoList* TShellServices::GetActiveHistory() const {
  TNewImgForm* w = GetActiveImgForm();
  return w ? &w->History() : nullptr;
}

// An image counts as having alpha when its background layer (layer 0) carries a non-empty mask.
bool TShellServices::ActiveImageHasAlpha() const {
  TNewImgForm* w = GetActiveImgForm();
  return w && w->Image().GetLayerCount() > 0 && !w->Image().Layers[0].Mask.Empty();
}

std::string TShellServices::GetActiveFileName() const {
  TNewImgForm* w = GetActiveImgForm();
  return w ? w->FileName() : std::string();
}

void TShellServices::SetActiveFileName(const std::string& name) {
  if (TNewImgForm* w = GetActiveImgForm()) w->SetFileName(name);
}

bool TShellServices::IsSelectionDefined() const {
  TNewImgForm* w = GetActiveImgForm();
  return w && w->SelectionDefined;
}

void TShellServices::SetSelectionDefined(bool defined) {
  if (TNewImgForm* w = GetActiveImgForm()) w->SelectionDefined = defined;
  Call(Hooks.UpdateCommandStates);
}

int TShellServices::GetActiveImageColorCount() const {
  TNewImgForm* w = GetActiveImgForm();
  return w ? w->Image().ColorCount : 0;
}

void TShellServices::SetActiveImageColorCount(int count) {
  if (TNewImgForm* w = GetActiveImgForm()) w->Image().ColorCount = count;
}

// Nothing is followed while a dialog or batch holds the shell lock.
bool TShellServices::FollowActiveImageColors() {
  TNewImgForm* w = GetActiveImgForm();
  return w && !lock_ && w->Image().FollowPictureColors();
}

std::string TShellServices::GetMenuItemCaption(const QAction* item) {
  return item ? CleanMenuCaption(item->text().toStdString()) : std::string();
}

// The visible rectangle inset on every side by a tenth of its smaller side. Example: {0, 0, 200,
// 100} gives d = 10 and {10, 10, 190, 90}.
TRect TShellServices::ShrinkSelectionByTenth() {
  const TRect r = layerHost_.VisibleImageRect();
  const int d = std::min(r.Width(), r.Height()) / 10;
  return TRect{r.Left + d, r.Top + d, r.Right - d, r.Bottom - d};
}

// --- Busy state and status bar -------------------------------------------------------------

void TShellServices::BeginBusy(const std::string& text, bool hourglass) {
  // Text and cursor change on every call; the filter and the command update only on the first of
  // nested calls, because busy_ returns early after that. The filter is installed before busy_ is
  // set, while HoldingCloses still reports the state without it.
  SetStatusText(text.empty() ? Tr(TextId::GetTrStaProcessing) : text);
  if (hourglass) SetCursorById(Qt::WaitCursor);
  if (busy_) return;
  if (!HoldingCloses()) qApp->installEventFilter(this);
  busy_ = true;
  UpdateCommandStates();
}

// The cursor and text are restored even when not busy; a running browser scan keeps its own busy
// cursor and text. The held closes run only after the command states are updated and only when no
// TCloseHold still holds them.
void TShellServices::EndBusy() {
  if (CallOr(Hooks.IsBrowserScanning, false)) {
    SetCursorById(Qt::BusyCursor);
    SetStatusText(Tr(TextId::GetTrStaExploring));
  } else {
    // The full-screen view keeps its own (blank) cursor once the override is gone.
    SetCursorById(Qt::ArrowCursor);
    SetStatusText(Tr(TextId::GetTrStaReady));
  }
  if (!busy_) return;
  busy_ = false;
  if (!HoldingCloses()) qApp->removeEventFilter(this);
  UpdateCommandStates();
  if (!HoldingCloses()) RunHeldCloses();
}

// A scope that refuses closes from construction to destruction; nested holds count up.
TCloseHold::TCloseHold(TShellServices& services) : services_(services) { services_.HoldCloses(); }
TCloseHold::~TCloseHold() { services_.ReleaseCloses(); }

void TShellServices::HoldCloses() {
  if (!HoldingCloses()) qApp->installEventFilter(this);
  ++closeHolds_;
}

// An unbalanced release at zero is ignored. When the last hold ends and the shell is not busy, the
// filter goes and the held closes run.
void TShellServices::ReleaseCloses() {
  if (closeHolds_ == 0) return;
  --closeHolds_;
  if (HoldingCloses()) return;
  qApp->removeEventFilter(this);
  RunHeldCloses();
}

void TShellServices::RunHeldCloses() {
  // The closes asked for meanwhile run now, each through its window's own question.
  std::vector<QPointer<QWidget>> held;
  // Swapped out first: a close refused again during the replay lands in the fresh list instead of
  // the one being walked. QPointer skips windows destroyed meanwhile.
  held.swap(heldCloses_);
  for (const QPointer<QWidget>& w : held)
    if (w) w->close();
}

void TShellServices::ProcessPendingEvents() {
  // While busy, keys and clicks are left queued so that no new command starts inside a running
  // one; painting and timers still run.
  QCoreApplication::processEvents(busy_ ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

bool TShellServices::eventFilter(QObject* watched, QEvent* e) {
  // Returning true swallows the event; only Close events are ever held.
  return HoldingCloses() && HoldClose(watched, e);
}

bool TShellServices::HoldClose(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::Close || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // The filter is the application's: only this shell's own windows are held. A
  // document window of another shell belongs to work this one knows nothing of, and
  // holding it would leave that shell's forced close refused for as long as this one
  // stays busy.
  auto* document = dynamic_cast<TNewImgForm*>(w);
  const bool shellWindow = w == mainWindow_ || (document && windows_.MenuEntry(document));
  if (!shellWindow) return false;
  // During a batch the main window refuses its close at once, with its message: held,
  // the close would wait for the run's end and then end the editor.
  if (w == mainWindow_ && CallOr(Hooks.IsBatchRunning, false)) return false;
  // ignore() tells Qt the close was refused; a window already waiting is stored once, so it is
  // asked only once on replay.
  e->ignore();
  if (std::find(heldCloses_.begin(), heldCloses_.end(), w) == heldCloses_.end()) heldCloses_.emplace_back(w);
  return true;
}

// The global button state is checked first, so an idle mouse skips the walk over every window's
// view.
bool TShellServices::IsPressUnderWay() const {
  if (QGuiApplication::mouseButtons() == Qt::NoButton) return false;
  for (TNewImgForm* w : windows_.Windows())
    if (w->View().IsPressHeld()) return true;
  return false;
}

// Called when a press ends. Nothing runs while a hold or busy state remains, since those replay
// the closes themselves.
void TShellServices::PressEnded() {
  if (heldCloses_.empty() || HoldingCloses()) return;
  // the release is delivered first: the press ends with it
  QTimer::singleShot(0, this, [this] {
    if (!IsPressUnderWay() && !HoldingCloses()) RunHeldCloses();
  });
}

void TShellServices::SetStatusText(const std::string& text) {
  // The "Ready" text is shown as is; any other text is decorated with an ellipsis. repaint() draws
  // it at once, so it shows even before a blocking run returns to the event loop.
  const std::string shown = text == Tr(TextId::GetTrStaReady) ? text : DecorateCaption(text, ckEllipsis);
  panels_[spStatus]->setText(QString::fromStdString(shown));
  panels_[spStatus]->repaint();
}

// With no document or no layers, "Ready" is shown and panels 1 to 3 are cleared. The geometry
// panel shows, in that order of preference, a visible selection's rectangle, the file name unless
// the layer tool is active, else the active layer's bounds.
void TShellServices::UpdateStatusBar() {
  TNewImgForm* w = GetActiveImgForm();
  if (!w || w->Image().GetLayerCount() == 0) {
    SetStatusText(Tr(TextId::GetTrStaReady));
    for (int i = 1; i < 4; ++i) panels_[i]->clear();
    Call(Hooks.ResetZoomBox);
    return;
  }
  // Its result is unused here; it runs before ColorCount is read below.
  FollowActiveImageColors();
  const TBitmap& bg = w->Image().Layers[0].Image;
  const bool alpha = ActiveImageHasAlpha();
  const int colors = w->Image().ColorCount;
  // Example: an image with alpha shows the alpha text; 257 colours or more show the RGB flag; 256
  // colours show "256".
  const std::string depth = alpha ? Tr(TextId::TrFixAlpha)
                                  : colors >= 257 ? Tr(TextId::GetTrStaFlagRVB) : std::to_string(colors);
  panels_[spImageSize]->setText(QString::fromStdString(
      Format(alpha ? TextId::TrFixFmtImageSizeAlpha : TextId::TrFixFmtImageSizeDepth, {bg.Width(), bg.Height(), depth})));
  std::string geometry;
  if (w->Selection().Visible) geometry = SelectionGeometry(w->Selection().SelRect);
  else if (!CallOr(Hooks.IsLayerToolActive, false)) geometry = w->FileName();
  else geometry = LayerBoundsText();
  panels_[spGeometry]->setText(QString::fromStdString(geometry));
}

void TShellServices::ShowCursorPosStatus(TNewImgForm&, TPoint p) {
  panels_[spCursor]->setText(QString::fromStdString(Format(TextId::TrFixFmtCursorPos, {p.X, p.Y})));
  panels_[spCursor]->repaint();
}

void TShellServices::ClearCursorPosStatus() {
  // While the application shuts down, the panels may already be gone.
  if (QCoreApplication::closingDown()) return;
  panels_[spCursor]->clear();
}

void TShellServices::ShowSelectionRectStatus(TNewImgForm& window, const TRect& r) {
  const bool dragging = window.View().IsTracking();
  // The rectangle is shown only while a selection is visible, the distortion frame is open or the
  // view is tracking a drag.
  if (!window.Selection().Visible && !CallOr(Hooks.IsDistortionFrameOpen, false) && !dragging) return;
  ShowRectStatus(r);
}

void TShellServices::ShowRectStatus(const TRect& r) {
  panels_[spGeometry]->setText(QString::fromStdString(SelectionGeometry(r)));
  panels_[spGeometry]->repaint();
}

void TShellServices::ShowLayerRectStatus(TNewImgForm&) {
  if (CallOr(Hooks.IsLayerToolActive, false)) ShowLayerBoundsStatus();
}

void TShellServices::ShowLayerBoundsStatus() {
  panels_[spGeometry]->setText(QString::fromStdString(LayerBoundsText()));
  panels_[spGeometry]->repaint();
}

std::string TShellServices::LayerBoundsText() const {
  TNewImgForm* w = GetActiveImgForm();
  const TLayerItem* layer = w ? w->Image().GetActiveLayer() : nullptr;
  if (!layer) return {};
  // Layers of the adjustment kind and above show the file name instead of bounds.
  if (layer->LayerType >= ltAdjustment) return w->FileName();
  const TRect r = w->Image().GetActiveLayerBounds();
  return Format(TextId::GetTrFmtInfoSel2, {r.Left, r.Top, r.Right - 1, r.Bottom - 1, r.Width(), r.Height()});
}

// --- The shell lock ---------------------------------------------------------------------------

void TShellServices::SetShellLock(QWidget* form) {
  // Setting the same form again does nothing. Taking a lock from none records a history mark;
  // releasing it ends that watch, with true so the document is marked changed. Passing the lock
  // from one form to another keeps the first mark.
  if (form == lock_) return;
  // A dialog's changes are its undo step's, but for what no step holds (the layers'
  // settings): those mark the document when the dialog goes.
  if (!lock_) lockMark_ = MarkHistory();
  else if (!form && lockMark_.Window) lockMark_.Window->EndWatch(lockMark_.Changes, true);
  lock_ = form;
  panels_[spCursor]->clear();
  // The palette is only touched while it is visible.
  if (QWidget* palette = CallOr<QWidget*>(Hooks.PaletteWindow, nullptr); palette && palette->isVisible()) {
    // a modal window holds every click itself: the tool stays as the user left it
    if (form && !form->isModal()) Call(Hooks.SelectPaletteSelectionTool);
    palette->setEnabled(!form);
  }
  if (QWidget* browser = CallOr<QWidget*>(Hooks.BrowserWindow, nullptr)) browser->setEnabled(!form);
  Call(Hooks.RefreshImageMode);
  // Under a lock only the active document window stays enabled; releasing it enables them all.
  if (form) windows_.DisableOtherImageWindows(GetActiveImgForm());
  else windows_.EnableAllImageWindows();
  // the states computed while the lock held are stale once it changes
  UpdateCommandStates();
}

void TShellServices::ShowOpenDialog() {
  // a lock held by the main window itself (the distortion frame) has no dialog to show
  QWidget* dialog = lock_ ? lock_->window() : nullptr;
  // Nothing to raise when no lock is held, when the lock belongs to the main window or when its
  // window is hidden.
  if (!dialog || dialog == mainWindow_ || !dialog->isVisible()) return;
  dialog->raise();
  dialog->activateWindow();
}

void TShellServices::UpdateCommandStates() { Call(Hooks.UpdateCommandStates); }

void TShellServices::ResetSelectionMode() { Call(Hooks.ResetSelectionMode); }

// The tool dialog also takes the shell lock; the image cursor is refreshed after, since it depends
// on the dialog.
void TShellServices::SetActiveToolDialog(QWidget* form) {
  if (form == toolDialog_) return;
  toolDialog_ = form;
  SetShellLock(form);
  Call(Hooks.RefreshImageCursor);
}

// Disables the main window as a whole, unlike SetShellLock. On release, focus returns to the
// active document, else to the main window.
void TShellServices::EnableShell(QWidget* form) {
  if (mainWindow_) mainWindow_->setEnabled(!form);
  if (!form) {
    if (TNewImgForm* w = GetActiveImgForm()) w->setFocus();
    else if (mainWindow_) mainWindow_->setFocus();
  }
  SetShellLock(form);
}

// A batch also disables the active document window and makes the zoom box read-only, which
// SetShellLock alone does not.
void TShellServices::SetBatchLock(QWidget* form) {
  SetShellLock(form);
  if (form) {
    if (TNewImgForm* w = GetActiveImgForm()) w->setEnabled(false);
    SetZoomEnabled(false);
  } else {
    SetZoomEnabled(true);
  }
}

void TShellServices::SetZoomEnabled(bool enabled) {
  zoomEnabled_ = enabled;
  if (Hooks.SetZoomBoxReadOnly) Hooks.SetZoomBoxReadOnly(!enabled);
}

bool TShellServices::IsViewDragged() const {
  TNewImgForm* w = GetActiveImgForm();
  return w && (w->View().IsDragTracking() || w->View().LayerMove().State() != TMoveState::Idle);
}

// No tool action starts under a lock or a loaded plugin; with no document it may start; else not
// while the view is dragged, a press is held or the selection is being dragged.
bool TShellServices::CanStartToolAction() {
  if (lock_ || IsPluginLoaded()) return false;
  TNewImgForm* w = GetActiveImgForm();
  if (!w) return true;
  if (IsViewDragged() || IsPressUnderWay()) return false;
  return !w->Selection().IsDragging();
}

// Palette edits are flushed first, even when the command is then refused. Zoom controls depend on
// zoomEnabled_ alone, so they work under a dialog lock but not under a batch lock. A refusal shows
// a warning when the distortion frame is open, else beeps.
bool TShellServices::CanRunCommand(const QObject* sender) {
  FlushPaletteEdits();
  bool allowed = !IsViewDragged() && !IsPressUnderWay();
  if (allowed) allowed = IsZoomButton(sender) ? zoomEnabled_ : lock_ == nullptr;
  if (allowed) return true;
  if (IsDistortionFrameOpen()) ShowMessageDialog(Tr(TextId::GetTrDlgImage11), mtWarning, mbOK);
  else ControlBeep();
  return false;
}

// Records the active window, the id of its current undo step and a change watch; with no window
// the mark holds no window, and EndCommand and RecoverFromFailure then skip the document.
TShellServices::THistoryMark TShellServices::MarkHistory() const {
  THistoryMark mark;
  mark.Window = GetActiveImgForm();
  if (mark.Window) {
    if (const TUndoLayerItem* step = mark.Window->History().GetCurrentUndoStep()) mark.StepId = step->Id();
    mark.Changes = mark.Window->WatchChanges();
  }
  return mark;
}

void TShellServices::EndCommand(const THistoryMark& mark) {
  if (mark.Window) mark.Window->EndWatch(mark.Changes);
}

// Steps with an id above the mark were added by the failed command: each is restored and deleted,
// newest first. Example: mark 7 with steps 8 and 9 drops 9, then 8, and stops at 7. Only done
// while the marked window is still active. EndBusy runs before the message so it is not shown
// under the wait cursor.
void TShellServices::RecoverFromFailure(const THistoryMark& mark, const std::exception_ptr& failure) {
  TNewImgForm* w = GetActiveImgForm();
  if (w && w == mark.Window) {
    TUndoList& history = w->History();
    bool dropped = false;
    for (TUndoLayerItem* step = history.GetCurrentUndoStep(); step && step->Id() > mark.StepId;
         step = history.GetCurrentUndoStep()) {
      operations_.RestoreFromHistory();
      history.DeleteLastUndoStep();
      dropped = true;
    }
    if (dropped) {
      w->Image().InvalidateImage();
      operations_.RefreshLayerNavigator();
    }
  }
  // A lock whose dialog the failure already hid is released; a visible one stays.
  if (lock_ && !lock_->isVisible()) SetShellLock(nullptr);
  EndBusy();
  RepaintActiveImage();
  ShowMessageDialog(FailureMessage(failure), mtError, mbOK);
}

// --- Undo and redo ---------------------------------------------------------------------------------

void TShellServices::UndoCommand(const QObject* sender) {
  if (!CanRunCommand(sender)) return;
  BeginBusy({}, true);
  // From the toolbar button the refresh of every window is skipped.
  if (!sender || sender->objectName() != QLatin1String("BtnUndo")) windows_.RefreshAllImageWindows();
  operations_.Undo();
  EndBusy();
}

void TShellServices::RedoCommand(const QObject* sender) {
  if (!CanRunCommand(sender)) return;
  BeginBusy({}, true);
  if (!sender || sender->objectName() != QLatin1String("BtnRedo")) windows_.RefreshAllImageWindows();
  operations_.Redo();
  EndBusy();
}

// --- Repaint, navigator, selection --------------------------------------------------------------

void TShellServices::RepaintActiveImage() {
  if (TMyImageLayered* view = GetActiveImage()) view->viewport()->update();
}

void TShellServices::RestrictToSelection(TSelectionEdge edge, TRestoreMaskCache* cache) {
  RestrictChangeToSelection(layerHost_, edge, cache);
}

void TShellServices::StrokeSelectionWith(TColor color, int width, bool smooth) {
  StrokeSelectionOutline(layerHost_, color, width, smooth);
}

// Clears the selection and its shape, marks the clone source unset with (-1, -1), and rebuilds the
// navigator's thumbnails at once only for TThumbnails::Now.
void TShellServices::ResetImageWindowState(TThumbnails thumbnails) {
  TNewImgForm* w = GetActiveImgForm();
  if (!w) return;
  if (Hooks.ReapplyZoom) Hooks.ReapplyZoom(*w);
  UpdateStatusBar();
  w->SelectionDefined = false;
  w->Selection().Hide();
  w->Selection().Shape.Clear();
  if (Hooks.EnableSelectionButton) Hooks.EnableSelectionButton(false);
  panels_[spCursor]->clear();
  w->CloneSource = TPoint{-1, -1};
  w->CloneOffsetSet = false;
  w->Navigator().InvalidateLayerNavigator(thumbnails == TThumbnails::Now);
}

bool TShellServices::PickColorWithDialog(TColor& color) {
  const QColor chosen = QColorDialog::getColor(QColor::fromRgb(ColorToQRgb(color)), QApplication::activeWindow());
  // A cancelled dialog gives an invalid colour: false, and color is left untouched.
  if (!chosen.isValid()) return false;
  color = QRgbToColor(chosen.rgb());
  return true;
}

bool TShellServices::CanPasteImage(bool needTrueColourDocument) {
  if (!ClipboardHasImage()) return false;
  // When a true-colour document is needed, one must be active and be true colour.
  return !needTrueColourDocument || (HasActiveImage() && IsActiveImageTrueColor());
}

// The work rectangle is clipped to the active layer first; an empty result does nothing. Without a
// mask, the rectangle is filled with the background's transparent colour (hard edge) or the
// background colour (smooth edge), then restricted to the selection. With a mask but no usable
// selection, the whole rectangle of the mask is whitened.
void TShellServices::ClearWorkRect() {
  TLayeredImage* image = layerHost_.ActiveImage();
  TLayerItem* layer = image ? image->GetActiveLayer() : nullptr;
  if (!layer) return;
  const TRect r = IntersectRect(GetWorkRect(), TRect{0, 0, layer->Image.Width(), layer->Image.Height()});
  if (r.IsEmpty()) return;
  if (layer->Mask.Empty()) {
    const TLayerItem& bg = image->Layers[0];
    const bool transparent = bg.Image.Transparent;
    const TColor fill = transparent ? bg.Image.EffectiveTransparentColor() : layerHost_.BackgroundColor();
    layer->Image.FillRect(r, fill);
    RestrictToSelection(transparent ? seHard : seSmooth);
  } else if (HasUsableSelection(layerHost_, true)) {
    // The smoothed restore mask (0 outside the selection, 255 inside) complemented:
    // white is blended into the layer's mask inside the selection, and the region is
    // hidden there.
    if (std::unique_ptr<TBitmap> mask = ApplySelectionMaskToLayer(layerHost_, seSmooth)) {
      InvertRect(*mask, r);
      BlendColorThroughMask(*mask, r, layer->Mask, 0, 0, r, clWhite, 100);
    }
  } else {
    layer->Mask.FillRect(r, clWhite);
  }
  // The change is given in layer coordinates; the invalidation needs image coordinates.
  image->InvalidateLayerRect(image->LayerRectToImageRect(r));
}

// --- Document windows -----------------------------------------------------------------------------

TNewImgForm* TShellServices::CreateImageWindow(const TBitmap* bitmap, const TLayeredImage* image, int colorCount,
                                               bool isNew, const std::string& fileName) {
  // a bitmap beside layers is never used: it is not copied
  return CreateImageWindow(bitmap && !(image && image->GetLayerCount() > 0) ? bitmap->Clone() : TBitmap(), image,
                           colorCount, isNew, fileName);
}

// Updates are off while the window is built so it appears complete. It is maximised when the hook
// asks for it, else like the previous active window, else not.
TNewImgForm* TShellServices::CreateImageWindow(TBitmap&& bitmap, const TLayeredImage* image, int colorCount,
                                               bool isNew, const std::string& fileName) {
  QMdiArea& area = windows_.Area();
  area.setUpdatesEnabled(false);
  TImageWindowSetup spec;
  if (CallOr(Hooks.MaximiseNewWindows, false)) spec.Maximised = true;
  else if (TNewImgForm* previous = GetActiveImgForm()) spec.Maximised = previous->isMaximized();
  else spec.Maximised = false;
  spec.ColorCount = colorCount;
  spec.IsNew = isNew;
  spec.FileName = fileName;
  spec.SourceImage = image;
  spec.Bitmap = std::move(bitmap);
  TNewImgForm* window = TNewImgForm::CreateWithImage(windows_, std::move(spec));
  area.setUpdatesEnabled(true);
  Call(Hooks.ResetZoomBox);
  UpdateStatusBar();
  Call(Hooks.UpdateCommandStates);
  return window;
}

// The status bar and commands are refreshed only when the last window has closed and the
// application is not shutting down; otherwise activating the next window does it.
bool TShellServices::CloseImageWindow(TNewImgForm* window, bool force) {
  if (!window) return false;
  FlushPaletteEdits();
  const bool closed = window->CloseImageWindow(force);
  if (closed && windows_.Count() == 0 && !QCoreApplication::closingDown()) {
    Call(Hooks.UpdateCommandStates);
    UpdateStatusBar();
  }
  return closed;
}

// --- Loads and saves ------------------------------------------------------------------------------

TPictureFileSettings TShellServices::FileSettingsFor(TFileCall call) {
  // A copy of FileSettings whose progress callback carries this call's options by value, so a
  // call's settings outlive the caller's TFileCall.
  TPictureFileSettings settings = FileSettings;
  settings.OnFileProgress = [this, call](const TFileSender& s, const std::string& f, int stage, bool& flag) {
    OnFileProgress(call, s, f, stage, flag);
  };
  return settings;
}

// Setting flag to false cancels the load or save.
void TShellServices::OnFileProgress(const TFileCall& call, const TFileSender& sender, const std::string& fileName,
                                    int stage, bool& flag) {
  switch (stage) {
    case fpBeforeLoad: {
      // A file already open in a window is not loaded twice unless the call allows it: that window
      // is brought forward with a warning.
      if (call.AllowReopen) return;
      TNewImgForm* open = windows_.FindImageWindowByFileName(fileName);
      if (!open) return;
      windows_.ActivateImageWindow(open);
      open->raise();
      ShowMessageDialog(Tr(TextId::GetTrDlgMain7), mtWarning, mbOK);
      flag = false;
      return;
    }
    case fpBeforeSave: {
      if (call.ConfirmFormatLimits && !ConfirmSaveFormatLimits(layerHost_.ActiveImage(), sender.Format)) {
        flag = false;
        return;
      }
      if (Hooks.PrepareExportBitmap) Hooks.PrepareExportBitmap(sender, fileName);
      if (sender.Kind == TFileObject::Jpeg && sender.Jpeg) {
        // A quality in 0..100 is forced from the preferences and nothing is asked; otherwise (-1)
        // the JPEG dialog asks, with the arrow cursor, and the busy "Saving" state resumes after
        // it.
        if (JpegQuality >= 0 && JpegQuality <= 100) {
          sender.Jpeg->Quality = JpegQuality;
          if (sender.KeepExif) *sender.KeepExif = KeepExifSetting;
        } else if (call.AskOptions && Hooks.AskJpegOptions) {
          SetCursorById(Qt::ArrowCursor);
          bool keep = KeepExifSetting;
          flag = Hooks.AskJpegOptions(fileName, *sender.Jpeg, keep);
          if (!flag) return;
          if (sender.KeepExif) *sender.KeepExif = keep;
          BeginBusy(Tr(TextId::GetTrStaSaving));
        }
      } else if (sender.Kind == TFileObject::Png && sender.Png && call.AskOptions && Hooks.AskPngOptions) {
        flag = Hooks.AskPngOptions(fileName, *sender.Png);
      } else if (sender.Kind == TFileObject::Gif && sender.GifOptions && call.AskOptions && Hooks.AskGifOptions) {
        flag = Hooks.AskGifOptions(fileName, *sender.GifOptions);
        if (flag) {
          // Kept for the GIF saves that follow.
          FileSettings.GifOptimizePalette = sender.GifOptions->OptimizePalette;
          FileSettings.GifInterlaced = sender.GifOptions->Interlaced;
        }
      }
      return;
    }
    default: return;
  }
}

// --- File actions ------------------------------------------------------------------------------------

bool TShellServices::IsBrowserScanning() { return CallOr(Hooks.IsBrowserScanning, false); }
TIniFile* TShellServices::SettingsFile() { return CallOr<TIniFile*>(Hooks.SettingsFile, nullptr); }
std::string TShellServices::LastUsedFolder() { return CallOr(Hooks.LastUsedFolder, std::string()); }

std::string TShellServices::SaveFolder() { return CallOr(Hooks.SaveFolder, std::string()); }

// Nothing is asked; with a report, errors go into it instead of dialogs.
int TShellServices::SaveImageFile(std::string& fileName, TBitmap& bitmap, TLayeredImage& document,
                                  TSaveResult* report, TJpegEncodeAhead* jpegAhead) {
  TPictureFileSettings settings = FileSettingsFor({.AskOptions = false});
  if (report) settings.ShowFileErrors = false;
  settings.JpegAhead = jpegAhead;
  return SaveDocumentFile(settings, fileName, bitmap, document, {}, report);
}

// As stage 2 of such a save leaves them: the writer defaults, at the quality the
// preferences force when they force one (nothing is asked).
TJpegWriteOptions TShellServices::DeviceJpegOptions() const {
  TJpegWriteOptions options = FileSettings.JpegSaveDefaults;
  if (JpegQuality >= 0 && JpegQuality <= 100) options.Quality = JpegQuality;
  return options;
}

// Only the window showing the old name is renamed; the status bar is refreshed only if it is the
// active one.
void TShellServices::FileRenamed(const std::string& fromName, const std::string& toName) {
  // Copies: a caller may hand the window's own name, which SetFileName replaces.
  const std::string from = fromName, to = toName;
  if (TNewImgForm* w = windows_.FindImageWindowByFileName(from)) {
    w->SetFileName(to);
    if (w == GetActiveImgForm()) UpdateStatusBar();
  }
  if (Hooks.FileRenamed) Hooks.FileRenamed(from, to);
}

// Marked saved first, so the forced close asks nothing.
void TShellServices::FileRecycled(const std::string& name) {
  // The document's file is gone: its window closes without asking to save it.
  if (TNewImgForm* w = windows_.FindImageWindowByFileName(name)) {
    w->MarkImageWindowSaved();
    CloseImageWindow(w, true);
  }
  if (Hooks.FileRemoved) Hooks.FileRemoved(name);
}

// --- TDocumentWindowHost ---------------------------------------------------------------------------

TDocumentViewSettings TShellServices::ViewSettings() const {
  return Hooks.ViewSettings ? Hooks.ViewSettings() : TDocumentViewSettings{};
}

bool TShellServices::IsDistortionFrameOpen() const { return CallOr(Hooks.IsDistortionFrameOpen, false); }
bool TShellServices::IsPluginLoaded() const { return CallOr(Hooks.IsPluginLoaded, false); }

void TShellServices::SendPluginPointClick(TPoint imagePoint, int button) {
  if (Hooks.SendPluginPointClick) Hooks.SendPluginPointClick(imagePoint, button);
}

void TShellServices::SendPluginColorPick(TColor color) {
  if (Hooks.SendPluginColorPick) Hooks.SendPluginColorPick(color);
}

// The tool dialog itself when it takes colour picks, else the plugin picker while a plugin runs
// under a tool dialog, else none.
TColorPickTarget* TShellServices::ActiveToolDialog() const {
  if (auto* target = dynamic_cast<TColorPickTarget*>(toolDialog_.data())) return target;
  return toolDialog_ && IsPluginLoaded() ? &pluginPicker_ : nullptr;
}
TImageTool* TShellServices::ActiveTool() { return CallOr<TImageTool*>(Hooks.ActiveTool, nullptr); }
bool TShellServices::FlushPaletteEdits() { return CallOr(Hooks.FlushPaletteEdits, false); }

// Only the active window pushes. true only when the step now on top is a layer-move step of the
// active layer, that is when the push took place.
bool TShellServices::PushLayerMoveUndo(TNewImgForm& window, TPoint oldPosition) {
  if (&window != GetActiveImgForm()) return false;
  operations_.PushLayerMoveUndo(oldPosition);
  const TUndoLayerItem* step = window.History().GetCurrentUndoStep();
  return step && step->Layer == window.Image().GetActiveLayer() && GetUndoStepParam(*step, upKind) == ukLayerMove;
}

// Without the hook, the base class handles the shape.
void TShellServices::ShapeDrawn(TNewImgForm& window, const TRect& r, TSelectionOption option) {
  if (Hooks.ShapeDrawn) Hooks.ShapeDrawn(window, r, option);
  else TDocumentWindowHost::ShapeDrawn(window, r, option);
}

void TShellServices::SetShowHints(bool on) {
  if (Hooks.SetShowHints) Hooks.SetShowHints(on);
}

void TShellServices::WindowActivated(TNewImgForm&) {
  UpdateStatusBar();
  Call(Hooks.UpdateCommandStates);
}

// A lock holding the closing window is told first; then the history mark is dropped so that no
// later release touches a destroyed window.
void TShellServices::WindowClosing(TNewImgForm& window) {
  if (auto* holder = dynamic_cast<TShellLockHolder*>(lock_.data())) holder->DocumentClosing(window);
  // A lock that outlives the window (the GIF editor closes once the window is gone)
  // has nothing left to mark on it.
  if (lockMark_.Window == &window) lockMark_ = {};
}

// --- The current window's layer host ---------------------------------------------------------

TShellServices::TServicesLayerHost::TServicesLayerHost(TShellServices& services)
    : TWindowLayerHost(services.windows_), services_(services) {}

// The layer host's questions are answered by the shell's operations and hooks, with black and
// white as the colours when no hook is set.
const TBitmap* TShellServices::TServicesLayerHost::PreChangeCopy() { return services_.operations_.PreChangeCopy(); }

TSelectionSmoothing TShellServices::TServicesLayerHost::SelectionSmoothing() {
  return services_.Hooks.SelectionSmoothing ? services_.Hooks.SelectionSmoothing() : selSmoothEdge;
}

TColor TShellServices::TServicesLayerHost::ForegroundColor() {
  return CallOr(services_.Hooks.ForegroundColor, TColor(clBlack));
}

TColor TShellServices::TServicesLayerHost::BackgroundColor() {
  return CallOr(services_.Hooks.BackgroundColor, TColor(clWhite));
}

void TShellServices::TServicesLayerHost::EndSelectionMode() { services_.ResetSelectionMode(); }

// Opens the image as a new document, the caption taking the place of a file name.
void TShellServices::TServicesLayerHost::OpenImageDocument(TBitmap&& image, int colorCount,
                                                           const std::string& caption) {
  services_.CreateImageWindow(std::move(image), nullptr, colorCount, true, caption);
}

}  // namespace qm
