/*
 * Keeps the list of open image windows in step with one checkable Window-menu action per window,
 * where entries_[i] belongs to windows_[i], and tracks the current window. Activation goes through
 * MakeCurrent, whether it is requested through ActivateImageWindow or reported by the MDI area.
 * MakeCurrent tells every other window to leave and the new one to become current. The remaining
 * methods apply one setting or action over every listed window, and the destructor deletes the
 * windows still listed.
 */
#include "views/ImageWindows.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"

namespace qm {
namespace {

// The Window menu shows captions up to this many characters.
constexpr size_t kMenuCaptionLength = 30;

// A file name as the file system resolves it: the canonical path of an existing file,
// else the absolute path cleaned of "." and ".."; a name without a folder (an untitled
// document) as it is.
// Compared as bytes: a name that is not UTF-8 has no faithful text, and two such names
// would read alike once made text.
std::string ResolvedName(const std::string& name) {
  // Example: "Untitled 2" has no slash and comes back unchanged; "img/../a.png" for a missing file
  // becomes the absolute path with ".." folded away.
  if (name.find('/') == std::string::npos) return name;
  // Called with a null buffer, realpath allocates the result, which is freed here after copying.
  if (char* real = ::realpath(name.c_str(), nullptr)) {
    std::string canonical(real);
    std::free(real);
    return canonical;
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
  // If absolute fails, the name is only normalised as given.
  std::string clean = (ec ? std::filesystem::path(name) : absolute).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

}  // namespace

// A null host is replaced by defaultHost_, so host_ is never null. The exclusive group keeps at
// most one menu entry checked.
TImageWindows::TImageWindows(QMdiArea& area, TDocumentWindowHost* host)
    : area_(area), host_(host ? host : &defaultHost_), group_(new QActionGroup(this)) {
  group_->setExclusive(true);
  connect(&area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) { SubWindowActivated(sub); });
}

TImageWindows::~TImageWindows() {
  // Iterates over a copy in case a window's deletion removes it from windows_ through
  // RemoveImageWindow.
  const std::vector<TNewImgForm*> open = windows_;
  for (TNewImgForm* w : open) delete w;
}

// The counter only grows, so each untitled name gets a new number even after earlier untitled
// documents were closed.
std::string TImageWindows::NextUntitledName() { return Format(TextId::GetTrFmtUntitled, {++untitledCounter_}); }

// --- The list and the Window menu -----------------------------------------------------------

void TImageWindows::SetWindowMenu(QMenu* menu) {
  // Moves every entry from the old menu to the new one; with a null menu the entries stay only in
  // the list.
  if (menu_)
    for (QAction* a : entries_) menu_->removeAction(a);
  menu_ = menu;
  if (menu_)
    for (QAction* a : entries_) menu_->addAction(a);
}

QAction* TImageWindows::MenuEntry(const TNewImgForm* window) const {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  // Relies on entries_ and windows_ staying index-aligned.
  return it == windows_.end() ? nullptr : entries_[size_t(it - windows_.begin())];
}

void TImageWindows::AddImageWindow(TNewImgForm* window) {
  windows_.push_back(window);
  auto* entry = new QAction(this);
  entry->setCheckable(true);
  entry->setActionGroup(group_);
  entries_.push_back(entry);
  // Choosing the entry of a minimized window restores it instead of activating it.
  connect(entry, &QAction::triggered, this, [this, window] {
    if (window->isMinimized()) window->showNormal();
    else ActivateImageWindow(window);
  });
  // The caption follows the window title. The connection's context is the entry, so deleting the
  // entry ends it.
  connect(window, &QWidget::windowTitleChanged, entry, [this, window] { UpdateWindowMenuCaption(window); });
  UpdateWindowMenuCaption(window);
  if (menu_) menu_->addAction(entry);
}

// Deleting the action takes it out of the menu and the group; a window that is not listed is
// ignored.
void TImageWindows::RemoveImageWindow(TNewImgForm* window) {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return;
  const size_t i = size_t(it - windows_.begin());
  delete entries_[i];
  entries_.erase(entries_.begin() + std::ptrdiff_t(i));
  windows_.erase(it);
  if (current_ == window) current_ = nullptr;
  host_->ClearCursorPosStatus();
}

void TImageWindows::UpdateWindowMenuCaption(TNewImgForm* window) {
  if (QAction* entry = MenuEntry(window))
    entry->setText(QString::fromStdString(
        EscapeAmpersands(ShortenInMiddle(window->windowTitle().toStdString(), kMenuCaptionLength))));
}

void TImageWindows::CheckWindowMenuItem(TNewImgForm* window) {
  if (QAction* entry = MenuEntry(window)) entry->setChecked(true);
}

// --- Activation ---------------------------------------------------------------------------

void TImageWindows::ActivateImageWindow(TNewImgForm* window) {
  // Ignores null windows, the current window, disabled windows and windows that are not listed.
  if (!window || window == current_ || !window->isEnabled() || !MenuEntry(window)) return;
  area_.setActiveSubWindow(window);
  // the area reports the activation only when it changed its own active window
  MakeCurrent(window);
}

void TImageWindows::SubWindowActivated(QMdiSubWindow* sub) {
  // The area also reports null when the main window loses the focus: the current
  // document stays what the commands work on.
  auto* window = dynamic_cast<TNewImgForm*>(sub);
  if (window && MenuEntry(window)) MakeCurrent(window);
}

// The other windows leave first, then the menu entry is checked, and last the new window becomes
// current.
void TImageWindows::MakeCurrent(TNewImgForm* window) {
  if (window == current_) return;
  current_ = window;
  for (TNewImgForm* w : windows_)
    if (w != window) w->LeaveCurrent();
  CheckWindowMenuItem(window);
  window->BecomeCurrent();
}

// --- Over every window ----------------------------------------------------------------------

void TImageWindows::CascadeImageWindows() {
  // Only windows that are not minimized get cascade indices, so minimized ones leave no gaps. Each
  // is activated in turn, leaving the last one current.
  int index = 0;
  const std::vector<TNewImgForm*> all = windows_;
  for (TNewImgForm* w : all) {
    if (w->isMinimized()) continue;
    if (w->isMaximized()) w->showNormal();
    w->PlaceImageWindow(index++, true, true, true, false);
    ActivateImageWindow(w);
  }
}

// Disables every other window and every navigator, including the given window's own.
void TImageWindows::DisableOtherImageWindows(TNewImgForm* window) {
  for (TNewImgForm* w : windows_) {
    if (w != window) w->setEnabled(false);
    w->Navigator().setEnabled(false);
  }
}

void TImageWindows::EnableAllImageWindows() {
  for (TNewImgForm* w : windows_) {
    w->setEnabled(true);
    w->Navigator().setEnabled(true);
  }
}

bool TImageWindows::HasUndoableImage() const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [](TNewImgForm* w) { return w->History().GetUndoStepCount() > 0; });
}

void TImageWindows::PurgeAllHistories() {
  for (TNewImgForm* w : windows_) w->PurgeHistory();
}

void TImageWindows::RefreshAllImageWindows() {
  for (TNewImgForm* w : windows_) w->View().viewport()->update();
}

void TImageWindows::SetSelectionHitTestAll(bool bounds) {
  for (TNewImgForm* w : windows_) w->Selection().SetBoundsHitTest(bounds);
}

void TImageWindows::ApplyViewSettingsToAll() {
  const TDocumentViewSettings s = host_->ViewSettings();
  for (TNewImgForm* w : windows_) {
    w->View().SetGridWidth(s.GridWidth);
    w->View().SetGridColor(s.GridColor);
  }
}

void TImageWindows::UpdateLayerStripAll() {
  for (TNewImgForm* w : windows_) {
    w->LayOutLayerStrip();
    if (w->Navigator().isVisibleTo(w)) w->Navigator().InvalidateLayerNavigator(true);
    w->FitWindowToImage(w->FitToWindow, false);
  }
}

// Two spellings of the same file, such as a relative and an absolute path, or for an existing file
// one through a symbolic link, match once resolved.
TNewImgForm* TImageWindows::FindImageWindowByFileName(const std::string& name) const {
  const std::string wanted = ResolvedName(name);
  for (TNewImgForm* w : windows_)
    if (ResolvedName(w->FileName()) == wanted) return w;
  return nullptr;
}

void TImageWindows::ArrangeImageWindowsAfterResize() {
  // Keeps each normal window inside the area with a 3-pixel margin, never below its minimum size
  // hint. Example: a 400-wide window at x 500 in an 800-wide area shrinks to 297.
  const QSize area = area_.viewport()->size();
  for (TNewImgForm* w : windows_) {
    if (w->isMaximized() || w->isMinimized()) continue;
    const QSize least = w->minimumSizeHint();
    const int width = std::max(least.width(), std::min(w->width(), area.width() - 3 - w->x()));
    const int height = std::max(least.height(), std::min(w->height(), area.height() - 3 - w->y()));
    if (width != w->width() || height != w->height()) w->resize(width, height);
  }
}

}  // namespace qm
