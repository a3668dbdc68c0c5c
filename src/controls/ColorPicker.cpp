/*
 * Implements a flat colour button: an indicator filled with the selection colour, an optional
 * arrow strip on the right, and the TColorPopup it drops down. The popup is created as the
 * picker's child on the first drop-down and reused afterwards. A press on the arrow (or anywhere,
 * with click drop-down on), F4 or Alt+Down opens it. The popup reports back through PopupClosed,
 * ShowHint and PlacePopup, which the picker turns into OnDropChanged, OnHint and a new screen
 * position. Settings shared by all colour edits sit in one function-local static record behind
 * free setter and getter functions.
 */
#include "controls/ColorPicker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>
#include <algorithm>

#include "platform/qt/SystemColors.h"

namespace qm {
namespace {

struct TShared {
  QString CustomText, DefaultText;
  TColor DefaultColor = clNone;
  bool ShowHints = false;
};

// Constructed on the first call, so the setters work whenever they run, even before any picker
// exists.
TShared& Shared() {
  static TShared shared;
  return shared;
}

}  // namespace

void SetColorEditCustomText(const QString& text) { Shared().CustomText = text; }
const QString& ColorEditCustomText() { return Shared().CustomText; }
void SetColorEditDefaultText(const QString& text) { Shared().DefaultText = text; }
const QString& ColorEditDefaultText() { return Shared().DefaultText; }
void SetColorEditDefaultColor(TColor c) { Shared().DefaultColor = c; }
TColor ColorEditDefaultColor() { return Shared().DefaultColor; }
void SetColorEditShowHints(bool on) { Shared().ShowHints = on; }
bool ColorEditShowHints() { return Shared().ShowHints; }

// Example: a screen area 768 pixels high (bottom 767) and a popup 200 high. For a picker with top
// 100 and bottom 119, y is 119 and 319 fits. For top 680 and bottom 699, 899 passes 768, so y
// becomes 568. That is above the top 680, so the popup goes above the picker instead, at 480.
QPoint PlaceColorPopup(const QRect& anchor, const QSize& popup, const QRect& screen) {
  int y = anchor.bottom();
  if (y + popup.height() > screen.bottom() + 1) {
    y = screen.bottom() + 1 - popup.height();
    if (y < anchor.top()) y = anchor.top() - popup.height();
  }
  int x = anchor.left();
  if (x + popup.width() > screen.right() + 1) x = screen.right() + 1 - popup.width();
  // The left edge wins: a popup wider than the screen starts at the screen's left and runs off its
  // right.
  return QPoint(std::max(x, screen.left()), y);
}

TColorPicker::TColorPicker(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  resize(sizeHint());
}

TColorPicker::~TColorPicker() {
  // The popup is our child: gone with us, without telling anyone it closed.
  OnDropChanged = nullptr;
  OnHint = nullptr;
  // QPointer yields nullptr when no popup was made or it is already gone, and deleting nullptr
  // does nothing.
  delete popup_.data();
}

// Width 40 for the indicator plus the arrow strip; the height is the font height plus 8, e.g. 24
// for a 16-pixel font.
QSize TColorPicker::sizeHint() const { return QSize(40 + dropDownWidth_, fontMetrics().height() + 8); }

// OnChange fires on every call, even when c equals the current colour.
void TColorPicker::SetSelectionColor(TColor c) {
  selectionColor_ = c;
  update();
  if (OnChange) OnChange();
}

void TColorPicker::SetIndicatorBorder(TIndicatorBorder b) {
  indicatorBorder_ = b;
  update();
}

void TColorPicker::SetMargin(int m) {
  margin_ = std::max(0, m);
  update();
}

void TColorPicker::SetTransparent(bool on) {
  transparent_ = on;
  update();
}

void TColorPicker::SetDropDownWidth(int w) {
  dropDownWidth_ = std::max(0, w);
  // sizeHint depends on the arrow width, so layouts must be told to ask for it again.
  updateGeometry();
  update();
}

QRect TColorPicker::ArrowRect() const {
  // An empty rectangle contains no point, so with no arrow only click drop-down opens the popup by
  // mouse.
  return dropDownWidth_ > 0 ? QRect(width() - dropDownWidth_, 0, dropDownWidth_, height()) : QRect();
}

QRect TColorPicker::IndicatorRect() const {
  // Example: 52×24 with a 12-pixel arrow and margin 2 gives the rectangle at (2, 2), 36×20. Large
  // margins can make it empty, which paintEvent checks.
  return QRect(0, 0, width() - dropDownWidth_, height()).adjusted(margin_, margin_, -margin_, -margin_);
}

bool TColorPicker::DroppedDown() const { return popup_ && popup_->isVisible(); }

void TColorPicker::DropDown() {
  // A disabled picker or an already open popup does nothing, and OnDropChanging is not asked then.
  if (!isEnabled() || DroppedDown()) return;
  bool allow = true;
  if (OnDropChanging) OnDropChanging(allow);
  if (!allow) return;
  // Made once and kept; the QPointer goes null if the popup is destroyed, and a new one is then
  // made here.
  if (!popup_) popup_ = new TColorPopup(*this);
  // Prepare resets the popup and lays it out for the current colour and captions; it must run
  // before PlacePopup, which reads the popup's size.
  popup_->Prepare();
  PlacePopup();
  popup_->show();
  popup_->setFocus(Qt::PopupFocusReason);
  update();
  if (OnDropChanged) OnDropChanged();
}

void TColorPicker::PlacePopup() {
  if (!popup_) return;
  const QScreen* s = screen();
  const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  popup_->move(PlaceColorPopup(QRect(mapToGlobal(QPoint(0, 0)), size()), popup_->size(), area));
}

void TColorPicker::PopupClosed() {
  // The press that opened the popup may not see its release here, so pressed_ is cleared now;
  // otherwise the button would stay drawn sunken.
  pressed_ = false;
  update();
  if (OnDropChanged) OnDropChanged();
}

void TColorPicker::ShowHint(const QString& hint) {
  if (OnHint) OnHint(hint);
}

void TColorPicker::DefaultSelect() {
  // With no shared default colour (clNone) the selection stays as it is, but OnDefaultSelect still
  // runs.
  if (const TColor c = ColorEditDefaultColor(); c != clNone) SetSelectionColor(c);
  if (OnDefaultSelect) OnDefaultSelect();
}

void TColorPicker::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
  // The drop-down happens on the press itself; the following release then finds DroppedDown true
  // and fires no OnClick.
  if (clickDropDown_ || ArrowRect().contains(e->position().toPoint())) DropDown();
}

void TColorPicker::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  // OnClick needs a press that began here, a closed popup and a release inside the button.
  if (wasPressed && !DroppedDown() && rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

void TColorPicker::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TColorPicker::keyPressEvent(QKeyEvent* e) {
  const bool alt = e->modifiers().testFlag(Qt::AltModifier);
  // Space fires OnClick without dropping down; other keys go to the base handler.
  if (e->key() == Qt::Key_F4 || (alt && e->key() == Qt::Key_Down)) DropDown();
  else if (e->key() == Qt::Key_Space && OnClick) OnClick();
  else QWidget::keyPressEvent(e);
}

void TColorPicker::enterEvent(QEnterEvent* e) {
  hot_ = true;
  update();
  QWidget::enterEvent(e);
}

void TColorPicker::leaveEvent(QEvent* e) {
  hot_ = false;
  update();
  QWidget::leaveEvent(e);
}

void TColorPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  // Transparent by default: nothing is filled, and the parent shows around the indicator.
  if (!transparent_) p.fillRect(rect(), pal.color(QPalette::Button));
  // A flat button: its edge shows only under the pointer, sunken while pressed.
  if (isEnabled() && (hot_ || pressed_ || DroppedDown())) qDrawShadePanel(&p, rect(), pal, pressed_ || DroppedDown(), 1);

  const QRect r = IndicatorRect();
  if (r.width() > 0 && r.height() > 0) {
    const bool none = selectionColor_ == clNone;
    // No colour fills the indicator with the Base colour, and the diagonal below marks it.
    const QColor fill = none ? pal.color(QPalette::Base) : ColorToQColor(selectionColor_, pal);
    switch (indicatorBorder_) {
      case ibNone:
        p.fillRect(r, fill);
        break;
      case ibFlat:
        p.fillRect(r, fill);
        // A disabled picker outlines with the disabled Text colour instead of Dark.
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, isEnabled() ? QPalette::Dark : QPalette::Text));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        break;
      case ibSunken:
      case ibRaised: {
        const QBrush brush(fill);
        qDrawShadePanel(&p, r, pal, indicatorBorder_ == ibSunken, 1, &brush);
        break;
      }
    }
    if (none) {  // no colour: a diagonal stroke through the empty indicator
      p.setPen(pal.color(QPalette::Dark));
      p.drawLine(r.bottomLeft() + QPoint(2, -2), r.topRight() + QPoint(-2, 2));
    }
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame hugs the indicator one pixel outside it, not the whole button.
    focus.rect = r.adjusted(-1, -1, 1, 1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
  if (dropDownWidth_ > 0) {
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = ArrowRect().adjusted(2, 0, -2, 0);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
  }
}

}  // namespace qm
