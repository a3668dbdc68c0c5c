/*
 * Builds the zoom box into the second tool bar and wires the View, Window and Help commands. Every
 * zoom change sets the box's index, then ApplyZoomChoice hands it to ApplyZoomIndex, which puts
 * the factor on the active document and places its window. It then scrolls a remembered rectangle
 * back into view, and SyncZoomCombo reads the resulting zoom back into the box. The box paints
 * through TZoomBox, which reads zoomShown_ by pointer; the destructor nulls that pointer and
 * clears the two service hooks installed here, so none of them reaches this object once it is
 * gone. Wheel decides, per watched widget, between scrolling, zooming and swallowing the event.
 */
#include "shell/commands/ViewCommands.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolBar>
#include <QWheelEvent>
#include <cmath>

#include "pixel/ImgUtils.h"
#include "platform/core/Messages.h"
#include "platform/texts/AppPaths.h"
#include "imagefiles/ImageFileUtils.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/AboutBox.h"
#include "shell/services/CommandSet.h"
#include "shell/services/Settings.h"
#include "shell/services/ShellOps.h"
#include "shell/services/ShellServices.h"

namespace qm {
namespace {

// The text of a step as the box lists it, and of a zoom as the automatic fit shows it.
QString PercentText(double zoom) { return QString::fromStdString(ZoomPercentText(zoom)); }

// The box draws its current text itself: the automatic fit shows the zoom it reached.
class TZoomBox : public QComboBox {
 public:
  TZoomBox(QWidget* parent, const QString* shown) : QComboBox(parent), Shown(shown) {}
  // Points at the owning TViewCommands' zoomShown_; the box belongs to the main window and can
  // outlive the commands, hence the null.
  const QString* Shown;  // null once the commands are gone

 protected:
  // QComboBox's own painting, with the fit's zoom in place of the item's caption (the
  // items stay as they are, so the box keeps the width of its longest one)
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    p.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox o;
    initStyleOption(&o);
    // Only the automatic entry is replaced, and only by a non-empty text; with no document
    // zoomShown_ is cleared and the entry's own caption shows.
    if (currentIndex() == kZoomAutoIndex && Shown && !Shown->isEmpty()) o.currentText = *Shown;
    p.drawComplexControl(QStyle::CC_ComboBox, o);
    p.drawControl(QStyle::CE_ComboBoxLabel, o);
  }
};

}  // namespace

TViewCommands::TViewCommands(QMainWindow& window, TShellServices& services, TCommandSet& commands,
                             TShellSettings& settings)
    : window_(window), services_(services), commands_(commands), settings_(settings) {
  // Parented to the main window, so Qt deletes it with the window, not with this object.
  zoomBox_ = new TZoomBox(&window, &zoomShown_);
  zoomBox_->setObjectName(QStringLiteral("EdiZoom"));
  zoomBox_->setFocusPolicy(Qt::ClickFocus);
  const TCommandRow* autoRow = FindCommandRow("MenuZoomAuto");
  // Item 0 is the automatic fit, then items 1..kZoomStepCount, so an item's index equals the step
  // number ZoomStepFactor takes; ApplyZoomIndex relies on that equality.
  zoomBox_->addItem(QString::fromStdString(autoRow ? CommandCaption(*autoRow) : std::string()));
  for (int i = 1; i <= kZoomStepCount; ++i) zoomBox_->addItem(PercentText(ZoomStepFactor(i)));
  // as wide as its longest item in the box's font: the automatic entry's caption shows
  // whole where no document gives it a zoom to show
  zoomBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  if (QToolBar* bar = commands_.ToolBar("ToolBar2")) {
    // With no actions value(0) is null, and the box is then appended to the bar.
    QAction* first = bar->actions().value(0);
    bar->insertWidget(first, zoomBox_);
  }
  // activated fires only on a user's choice, not on setCurrentIndex; a refused choice is undone by
  // syncing the box back to the document's zoom.
  connect(zoomBox_, &QComboBox::activated, this, [this](int) {
    if (services_.CanRunCommand(zoomBox_)) ApplyZoomChoice();
    else SyncZoomCombo();
  });
  services_.Hooks.ResetZoomBox = [this] { SyncZoomCombo(); };
  services_.Hooks.SetZoomBoxReadOnly = [this](bool readOnly) { zoomBox_->setEnabled(!readOnly); };
  Wire();
  // Leaves the box disabled and on the automatic entry until a document is active.
  SyncZoomCombo();
}

TViewCommands::~TViewCommands() {
  // zoomBox_ is always the TZoomBox made in the constructor.
  static_cast<TZoomBox*>(zoomBox_)->Shown = nullptr;
  services_.Hooks.ResetZoomBox = nullptr;
  services_.Hooks.SetZoomBoxReadOnly = nullptr;
}

// --- Zoom -----------------------------------------------------------------------------------

void TViewCommands::ApplyZoomIndex(bool recentre) {
  TNewImgForm* w = services_.GetActiveImgForm();
  if (!w) return;
  const int index = zoomBox_->currentIndex();
  const bool fit = index == kZoomAutoIndex;
  // Set before placement, which reads the fit flag.
  w->FitToWindow = fit;
  QMdiArea& area = services_.Windows().Area();
  // Painting is held until the zoom and the window's placement are both done; it is turned on
  // again below on the only path past this line.
  area.setUpdatesEnabled(false);
  if (!fit) w->View().SetZoom(ZoomStepFactor(index));
  // Holding Ctrl keeps the window's size and changes only the zoom.
  const bool resize = !(QApplication::keyboardModifiers() & Qt::ControlModifier);
  const auto& windows = services_.Windows().Windows();
  // The window's position in the list, used as its cascade place.
  const int place = int(std::find(windows.begin(), windows.end(), w) - windows.begin());
  w->PlaceImageWindow(place, fit, resize, fit && resize && recentre, w->isMaximized());
  area.setUpdatesEnabled(true);
}

void TViewCommands::ApplyZoomChoice(bool fromWheel, TPoint pointer) {
  TNewImgForm* w = services_.GetActiveImgForm();
  if (!w) return;
  TMyImageLayered& view = w->View();
  view.BeginUpdate();
  // Both taken in image coordinates before the zoom changes, when client coordinates still mean
  // the old zoom.
  const TRect visible = view.ClientToImageRect(view.GetVisibleImageRect());
  const TPoint under = view.ClientToImagePoint(pointer);
  ApplyZoomIndex(true);
  if (w->SelectionDefined) w->Selection().UpdatePosition();
  TRect keep = visible;
  // E.g. the pointer over image point (100,40) keeps (97,37)-(103,43) in view.
  if (fromWheel) keep = TRect{under.X - 3, under.Y - 3, under.X + 3, under.Y + 3};
  else if (w->Selection().IsShown()) keep = w->Selection().SelRect;
  // Only a fixed step scrolls; on the fit no rectangle is brought back.
  if (!w->FitToWindow) view.ScrollToShowRect(keep);
  view.EndUpdate();
  // Synced after applying, so the box shows the zoom the fit actually reached.
  SyncZoomCombo();
  services_.UpdateStatusBar();
  if (Hooks.UpdateCommandStates) Hooks.UpdateCommandStates();
  if (Hooks.DistortionFrameOpen && Hooks.DistortionFrameOpen() && Hooks.DistortionFrameMoved)
    Hooks.DistortionFrameMoved();
  // the picture's keys are its view's: the focus goes there even while the main window
  // waits to be made active again (a dialog just closed), so that it comes back to it
  w->View().setFocus();
}

bool TViewCommands::ZoomStep(TZoomDirection direction, bool apply) {
  TNewImgForm* w = services_.GetActiveImgForm();
  if (!w) return false;
  // ZoomStepFrom gives 0 when no step exists in that direction; 0 is the automatic index and never
  // a step. With apply false this is only a query.
  const int index = ZoomStepFrom(w->View().Zoom(), direction);
  if (index == 0) return false;
  if (apply) {
    zoomBox_->setCurrentIndex(index);
    ApplyZoomChoice();
  }
  return true;
}

void TViewCommands::SyncZoomCombo() {
  TNewImgForm* w = services_.GetActiveImgForm();
  // Disabled without a document or while the services refuse zooming.
  zoomBox_->setEnabled(w != nullptr && services_.ZoomEnabled());
  if (!w) {
    zoomShown_.clear();
    zoomBox_->setCurrentIndex(kZoomAutoIndex);
    return;
  }
  const double zoom = w->View().Zoom();
  zoomBox_->setCurrentIndex(ZoomBoxIndex(zoom, w->FitToWindow));
  zoomShown_ = PercentText(zoom);
  // paintEvent reads zoomShown_, which Qt does not watch, so a repaint is asked for explicitly.
  zoomBox_->update();
}

// --- The wheel ------------------------------------------------------------------------------

bool TViewCommands::Wheel(QObject* watched, QWheelEvent* e) {
  // While focus is inside the shown browser, the wheel is left to it.
  if (QWidget* browser = Hooks.ShownBrowser ? Hooks.ShownBrowser() : nullptr;
      browser && browser->isAncestorOf(QApplication::focusWidget()))
    return false;
  TNewImgForm* w = services_.GetActiveImgForm();
  // A wheel with no vertical turn is not taken.
  if (!w || e->angleDelta().y() == 0) return false;
  TMyImageLayered& view = w->View();
  const bool down = e->angleDelta().y() < 0;  // turned toward the user
  QScrollBar* vertical = view.verticalScrollBar();
  QScrollBar* horizontal = view.horizontalScrollBar();
  enum { kNone, kVertical, kHorizontal, kImage } zone = kNone;
  if (watched == vertical) zone = kVertical;
  else if (watched == horizontal) zone = kHorizontal;
  else if (watched == view.viewport()) zone = kImage;
  // Only the active view's viewport and scroll bars are handled; any other widget gets the event
  // unchanged.
  if (zone == kNone) return false;
  // the wheel belongs to what is being dragged, and the distortion frame keeps its zoom
  const bool dragged = view.IsDragTracking() || view.LayerMove().State() != TMoveState::Idle;
  // Taken but ignored: a drag, a layer move, a selection drag or an open distortion frame keep the
  // wheel inert.
  if (dragged || w->Selection().IsDragging() || (Hooks.DistortionFrameOpen && Hooks.DistortionFrameOpen()))
    return true;
  // E.g. a turn toward the user scrolls 33 pixels down or right, away 33 up or left.
  const int step = down ? kWheelScroll : -kWheelScroll;
  switch (zone) {
    case kVertical:
      view.ScrollImageBy(0, step);
      return true;
    case kHorizontal:
      view.ScrollImageBy(step, 0);
      return true;
    default:
      break;
  }
  // without the wheel zoom the wheel scrolls the image, as over the scroll bar
  if (!settings_.TrackBallZoom || !services_.ZoomEnabled()) {
    view.ScrollImageBy(0, step);
    return true;
  }
  const QPoint p = e->position().toPoint();
  // A turn toward the user zooms in.
  const int index = ZoomStepFrom(view.Zoom(), down ? TZoomDirection::In : TZoomDirection::Out);
  // At the last step the event is still swallowed, so nothing scrolls instead.
  if (index == 0) return true;
  zoomBox_->setCurrentIndex(index);
  // The event's position is relative to the watched viewport, i.e. the view's client point
  // ApplyZoomChoice expects.
  ApplyZoomChoice(true, TPoint{p.x(), p.y()});
  return true;
}

// --- View and window commands ---------------------------------------------------------------

void TViewCommands::RelayoutImageWindows() {
  if (!services_.GetActiveImgForm()) return;
  QMdiArea& area = services_.Windows().Area();
  area.setUpdatesEnabled(false);
  services_.Windows().ArrangeImageWindowsAfterResize();
  services_.UpdateStatusBar();
  area.setUpdatesEnabled(true);
}

void TViewCommands::ToggleFilterBar() {
  QAction* item = commands_.Action("MenuAffichageBarreFiltres");
  // The action has already toggled, so isChecked is the new state.
  settings_.FilterBar = item->isChecked();
  commands_.ToolBar("ToolBar3")->setVisible(settings_.FilterBar);
  // Only showing the bar relays the windows out; hiding it does not.
  if (settings_.FilterBar) RelayoutImageWindows();
}

// AttachPlugins in the main window replaces this command's handler with its own once a plug-in
// host exists.
void TViewCommands::TogglePluginBar() {
  QAction* item = commands_.Action("MenuAffichageBarrePlugins");
  settings_.PluginsBar = item->isChecked();
  commands_.ToolBar("ToolBar4")->setVisible(settings_.PluginsBar);
  if (settings_.PluginsBar) RelayoutImageWindows();
}

void TViewCommands::Tile(Qt::Orientation orientation) {
  QMdiArea& area = services_.Windows().Area();
  std::vector<TNewImgForm*> shown;
  for (TNewImgForm* w : services_.Windows().Windows())
    if (!w->isMinimized()) shown.push_back(w);
  // With every window minimised nothing is tiled and the box is not synced.
  if (shown.empty()) return;
  area.setUpdatesEnabled(false);
  const QSize room = area.viewport()->size();
  const int n = int(shown.size());
  // horizontal tiles lie one above the other across the whole width; vertical ones
  // side by side over the whole height
  for (int i = 0; i < n; ++i) {
    TNewImgForm* w = shown[size_t(i)];
    // Restored first, since a maximised window ignores setGeometry.
    if (w->isMaximized()) w->showNormal();
    if (orientation == Qt::Horizontal) {
      // Integer shares make the tiles fill the room exactly: height 100 with 3 windows gives tops
      // 0, 33, 66 and heights 33, 33, 34.
      const int top = room.height() * i / n, bottom = room.height() * (i + 1) / n;
      w->setGeometry(0, top, room.width(), bottom - top);
    } else {
      const int left = room.width() * i / n, right = room.width() * (i + 1) / n;
      w->setGeometry(left, 0, right - left, room.height());
    }
    // Each window is fitted again in its own mode, fit or fixed zoom.
    w->FitWindowToImage(w->FitToWindow, false);
  }
  area.setUpdatesEnabled(true);
  AfterArrange();
}

void TViewCommands::AfterArrange() {
  SyncZoomCombo();
  services_.UpdateStatusBar();
}

void TViewCommands::OpenHelp() {
  // The page the build makes from the user's guide, with the program's own data.
  const std::string page = ProgramDataFolder() + "/Quillomatic.htm";
  // A missing page and a missing viewer get different messages.
  if (!FileExists(page)) {
    ShowMessageDialog(Tr(TextId::GetTrDlgMain1), mtInformation, mbOK);
    return;
  }
  // The page is there: what fails now is the program that would show it.
  const auto noProgram = [] { ShowMessageDialog(Tr(TextId::GetTrDlgExplore2), mtInformation, mbOK); };
  if (!OpenWithAssociatedProgram(page, noProgram)) noProgram();
}

void TViewCommands::Wire() {
  // The guarded commands run only when the services allow a command now; the toggles and Help
  // items below always run.
  auto guarded = [this](std::string_view name, std::function<void()> run) {
    commands_.SetHandler(name, [this, run = std::move(run)](const TCommandSender& s) {
      if (services_.CanRunCommand(s.Action)) run();
    });
  };
  guarded("MenuZoomAvant", [this] { ZoomStep(TZoomDirection::In, true); });
  guarded("MenuZoomArriere", [this] { ZoomStep(TZoomDirection::Out, true); });
  guarded("MenuZoom100", [this] {
    zoomBox_->setCurrentIndex(kZoom100Index);
    ApplyZoomChoice();
  });
  guarded("MenuZoomAuto", [this] {
    zoomBox_->setCurrentIndex(kZoomAutoIndex);
    ApplyZoomChoice();
  });
  guarded("MenuZoomPe", [this] {
    if (Hooks.ShowFullScreen) Hooks.ShowFullScreen();
  });
  commands_.SetHandler("MenuAffichageMaximiser", [this](const TCommandSender& s) {
    // Only the setting changes; the main window reads it when new document windows are made.
    settings_.MaximizeImgWin = s.Action->isChecked();
  });
  commands_.SetHandler("MenuCadreOmbre", [this](const TCommandSender& s) {
    settings_.BorderShadow = s.Action->isChecked();
    // Each document re-reads the view settings before all are repainted.
    for (TNewImgForm* w : services_.Windows().Windows()) w->ApplyViewSettings();
    services_.Windows().RefreshAllImageWindows();
  });
  commands_.SetHandler("MenuAfficherGrille", [this](const TCommandSender& s) {
    if (TNewImgForm* w = services_.GetActiveImgForm()) w->View().SetShowGrid(s.Action->isChecked());
  });
  commands_.SetHandler("MenuAfficherMagnGrille", [this](const TCommandSender& s) {
    if (TNewImgForm* w = services_.GetActiveImgForm()) w->View().SetGridAlign(s.Action->isChecked());
  });
  commands_.SetHandler("MenuAffichageBarreFiltres", [this](const TCommandSender&) { ToggleFilterBar(); });
  commands_.SetHandler("MenuAffichageBarrePlugins", [this](const TCommandSender&) { TogglePluginBar(); });
  guarded("MenuFenetreCascade", [this] {
    QMdiArea& area = services_.Windows().Area();
    area.setUpdatesEnabled(false);
    services_.Windows().CascadeImageWindows();
    area.setUpdatesEnabled(true);
    AfterArrange();
  });
  guarded("MenuFenetreMosaiqueH", [this] { Tile(Qt::Horizontal); });
  guarded("MenuFenetreMosaiqueV", [this] { Tile(Qt::Vertical); });
  guarded("MenuFenetreReduire", [this] {
    for (TNewImgForm* w : services_.Windows().Windows()) w->showMinimized();
  });
  guarded("MenuFenetreRestaure", [this] {
    for (TNewImgForm* w : services_.Windows().Windows()) w->showNormal();
    AfterArrange();
  });
  commands_.SetHandler("MenuAideInfos", [this](const TCommandSender&) { OpenHelp(); });
  commands_.SetHandler("MenuAideWeb", [](const TCommandSender&) { OpenPage(kProductWebPage); });
  commands_.SetHandler("MenuAideForum", [](const TCommandSender&) { OpenPage(kProductForumPage); });
  commands_.SetHandler("MenuAproposQuillomatic", [this](const TCommandSender&) {
    // With translucent dialogs the documents are repainted first so the about box shows them
    // current.
    if (settings_.AlphaBlendForm) services_.Windows().RefreshAllImageWindows();
    ShowAboutBox(&window_);
  });
}

}  // namespace qm
