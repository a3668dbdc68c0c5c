/*
 * Gathers helpers the shell's forms share. They decide whether a focused control keeps a key and
 * call a process-wide hook as each form is created. They set a common opacity on dialog-like
 * windows, delete forms at quit, enable a whole widget tree, and manage the override cursor. They
 * also give tool bar and button glyphs their default, shaded and disabled looks, and fill a font
 * list. The creation hook and the opacity filter are function-local statics shared by every
 * caller. SetWindowsOpacity installs its filter on the application the first time it runs with an
 * application present, and from then on each qualifying window receives the opacity as it shows.
 */
#include "shell/services/FormUtils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>

#include "pixel/ColorAdjust.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/Format.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/ShortcutKeys.h"

namespace qm {
namespace {

// The shadow of a shaded glyph: a third of black (of 255).
constexpr int kGlyphShadowAlpha = 84;
// How far a disabled glyph's greys move toward the button face.
constexpr int kDisabledTintPercent = 50;
// Set on an action whose glyph is shaded already.
constexpr char kShadedProperty[] = "qmShadedGlyph";

// An editable text of any kind: a line edit, a spin edit, a text box, an editable combo.
bool IsTextEntry(const QObject* o) {
  // Read-only text controls do not count, so their keys still reach the window's shortcuts; a
  // combo counts only when it is editable.
  if (auto* line = qobject_cast<const QLineEdit*>(o)) return !line->isReadOnly();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(o)) return !spin->isReadOnly();
  if (auto* text = qobject_cast<const QTextEdit*>(o)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(o)) return !plain->isReadOnly();
  if (auto* combo = qobject_cast<const QComboBox*>(o)) return combo->isEditable();
  return false;
}

// One hook for the whole process, empty until SetFormCreationHook sets it.
TFormCreationHook& Hook() {
  static TFormCreationHook hook;
  return hook;
}

}  // namespace

bool ControlKeepsKey(const QObject* focus, const QKeyEvent& key) {
  // Any chord with Ctrl, Alt or Meta goes to the shortcuts even from a text entry; Shift alone
  // does not block.
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (IsTextEntry(focus)) return true;
  switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // Navigation keys are kept only by sliders, combos and item views; a read-only spin box, for
      // instance, lets Left through to the shortcuts.
      return qobject_cast<const QAbstractSlider*>(focus) || qobject_cast<const QComboBox*>(focus) ||
             qobject_cast<const QAbstractItemView*>(focus);
    default:
      return false;
  }
}

void SetFormCreationHook(TFormCreationHook hook) { Hook() = std::move(hook); }

void CallFormCreationHook(QWidget* form) {
  // Nothing happens for a null form or while no hook is set.
  if (Hook() && form) Hook()(form);
}

namespace {

// Gives each window its opacity as it shows.
class TWindowOpacity : public QObject {
 public:
  // The opacity last given to SetWindowsOpacity; 1.0 is fully opaque.
  double Opacity = 1.0;

  // Installed on the application, this filter sees the Show events of every object. Returning
  // false lets each event go on to its target, and the comparison skips windows that already have
  // the value.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (TakesWindowsOpacity(w) && w->windowOpacity() != Opacity) w->setWindowOpacity(Opacity);
    }
    return false;
  }
};

// A QPointer reads as null once the filter is destroyed, so SetWindowsOpacity then installs a new
// one.
QPointer<TWindowOpacity>& WindowOpacity() {
  static QPointer<TWindowOpacity> filter;
  return filter;
}

}  // namespace

bool TakesWindowsOpacity(const QWidget* w) {
  // Main windows, docks, menus and full-screen windows keep their own opacity.
  if (!w || !w->isWindow() || qobject_cast<const QMainWindow*>(w) || qobject_cast<const QDockWidget*>(w) ||
      qobject_cast<const QMenu*>(w) || w->isFullScreen())
    return false;
  switch (w->windowType()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
    case Qt::Window: return true;
    default: return false;  // popups, tips, splash screens, the desktop
  }
}

void SetWindowsOpacity(double opacity) {
  QPointer<TWindowOpacity>& filter = WindowOpacity();
  // Without an application nothing is installed and the value is not kept.
  if (!QCoreApplication::instance()) return;
  if (!filter) {
    filter = new TWindowOpacity;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
  }
  filter->Opacity = opacity;
  // The filter covers windows shown from now on; this loop updates the ones already visible.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && TakesWindowsOpacity(w)) w->setWindowOpacity(opacity);
}

void KeepUntilQuit(QWidget* form) {
  if (!form || !QCoreApplication::instance()) return;
  // If the form is deleted before quit, the guard reads null and the delete does nothing. The form
  // is also the connection's context, so its destruction drops the connection.
  QPointer<QWidget> guard(form);
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, form, [guard] { delete guard.data(); });
}

void SetEnabledRecursive(QWidget* container, bool enabled) {
  if (!container) return;
  // Each child is set explicitly, deepest first, because enabling a container does not re-enable a
  // child that was disabled on its own.
  const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (auto it = children.rbegin(); it != children.rend(); ++it) SetEnabledRecursive(*it, enabled);
  container->setEnabled(enabled);
}

void SetCursorById(Qt::CursorShape cursor) {
  // Arrow pops the whole override stack, not just the top cursor.
  if (cursor == Qt::ArrowCursor) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  } else if (QGuiApplication::overrideCursor()) {
    // Replacing the top cursor instead of pushing keeps repeated calls from growing the stack.
    QGuiApplication::changeOverrideCursor(QCursor(cursor));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(cursor));
  }
}

void AppendShortcutText(QWidget* control, const QAction* item, const std::string& text) {
  if (!control) return;
  // Given an action, its current shortcut is shown and text is ignored; for example, tooltip
  // "Open" becomes "Open [Ctrl+O]". Each call appends again.
  const std::string shortcut = item ? ShortCutToText(KeySequenceToShortcut(item->shortcut())) : text;
  control->setToolTip(control->toolTip() + QString::fromStdString(Format(" [%s]", {shortcut})));
}

void SetFolderButtonGlyph(QAbstractButton* button) {
  if (!button) return;
  // Fills only the icon and tooltip the caller left unset.
  if (button->icon().isNull()) button->setIcon(button->style()->standardIcon(QStyle::SP_DirOpenIcon));
  if (button->toolTip().isEmpty()) button->setToolTip(QString::fromStdString(Tr(TextId::GetTrHntChooseFolder)));
}

void SetColorButtonGlyph(QAbstractButton* button) {
  if (!button) return;
  if (button->toolTip().isEmpty()) button->setToolTip(QString::fromStdString(Tr(TextId::GetTrHntPickColor)));
  // A button with its own icon keeps it, though an empty tooltip has still been filled.
  if (!button->icon().isNull()) return;
  // A dropper of our own, so that a flat button never shows empty.
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(2.5, 13.5), QPointF(9.5, 6.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(QPointF(11.5, 4.5), 3.2, 3.2);
  p.end();
  button->setIcon(QIcon(glyph));
}

QPixmap ShadedGlyph(const QPixmap& glyph) {
  // Premultiplied, so composition and drawing blend alpha directly.
  const QImage source = glyph.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage shadow = source;
  {
    QPainter p(&shadow);
    // SourceIn keeps the glyph's shape and paints it black at 84/255 of the glyph's own alpha at
    // each pixel.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), QColor(0, 0, 0, kGlyphShadowAlpha));
  }
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // The shadow sits one pixel right and down under the glyph. The output keeps the source's size,
  // so the shadow's last row and column are cut off.
  p.drawImage(1, 1, shadow);
  p.drawImage(0, 0, source);
  p.end();
  QPixmap shaded = QPixmap::fromImage(out);
  // Keeping the device pixel ratio makes a high-DPI glyph show at the same logical size.
  shaded.setDevicePixelRatio(glyph.devicePixelRatio());
  return shaded;
}

QPixmap DisabledGlyph(const QPixmap& glyph) {
  // Kept non-premultiplied, so its alpha bytes can be copied onto the result unchanged.
  const QImage source = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
  // the colours tinted by the engine's kernel (its key a colour no glyph uses: every
  // pixel is a grey of the glyph), the glyph's own alpha kept
  TBitmap greys = BitmapFromQImage(source);
  const TColor face = QRgbToColor(QApplication::palette().color(QPalette::Button).rgb());
  GrayTintBitmap(greys, RGB(255, 0, 255), face, kDisabledTintPercent);
  QImage out = BitmapAsQImage(std::as_const(greys)).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    const auto* alpha = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    // Keeps the tinted colour bits and takes the top byte, the alpha, from the source pixel.
    for (int x = 0; x < out.width(); ++x) row[x] = (row[x] & 0x00FFFFFF) | (alpha[x] & 0xFF000000);
  }
  QPixmap disabled = QPixmap::fromImage(out);
  disabled.setDevicePixelRatio(glyph.devicePixelRatio());
  return disabled;
}

void ShadeToolBarGlyphs(QToolBar* bar) {
  if (!bar) return;
  for (QAction* a : bar->actions()) {
    const QIcon plain = a->icon();
    // The property marks an action as done, so a second call does not stack another shadow.
    if (plain.isNull() || a->property(kShadedProperty).toBool()) continue;
    const QList<QSize> sizes = plain.availableSizes();
    // Takes the icon's first fixed size, or the bar's icon size for an icon that lists none.
    const QPixmap glyph = plain.pixmap(sizes.isEmpty() ? bar->iconSize() : sizes.first());
    if (glyph.isNull()) continue;
    QIcon icon(ShadedGlyph(glyph));
    // The normal state shows the shaded glyph and the disabled state shows the tinted one.
    icon.addPixmap(DisabledGlyph(glyph), QIcon::Disabled);
    a->setIcon(icon);
    a->setProperty(kShadedProperty, true);
  }
}

void FillFontList(QComboBox* combo) {
  if (!combo) return;
  QStringList names;
  for (const QString& family : QFontDatabase::families()) {
    // Only smoothly scalable families are offered.
    if (!QFontDatabase::isSmoothlyScalable(family)) continue;
    // A family several foundries make is listed once per foundry, "C059 [urw]": the
    // user chooses the family, and the name alone finds it.
    QString name = family;
    // For example, "C059 [urw]" becomes "C059"; requiring foundry > 0 keeps a name that starts
    // with " [" from being emptied.
    if (const qsizetype foundry = name.lastIndexOf(QStringLiteral(" [")); foundry > 0 && name.endsWith(u']'))
      name.truncate(foundry);
    // Names longer than 32 characters are left out.
    if (name.size() <= 32) names << name;
  }
  // Sorted without regard to case. removeDuplicates then merges foundry variants that are now
  // equal, but names differing only in case stay separate.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  names.removeDuplicates();
  combo->clear();
  combo->addItems(names);
  const int arial = combo->findText(QStringLiteral("Arial"));
  // Selects Arial when it is listed, otherwise the first family, and -1 for an empty list.
  combo->setCurrentIndex(arial >= 0 ? arial : (names.isEmpty() ? -1 : 0));
}

}  // namespace qm
