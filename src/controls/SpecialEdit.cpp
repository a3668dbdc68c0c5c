/*
 * Draws a one-line frame whose text is either a stored string or, once a drop-down menu is set,
 * the caption of the menu item at ItemIndex, counting items without separators. A click on the
 * field or on its optional right-hand button, or the keys Space, Alt+Down and F4, open the menu
 * below the field through OpenMenu. The chosen item becomes ItemIndex, is checked alone in the
 * menu, and is reported through OnChange and OnSelectItem. The time the menu last closed is kept
 * so that a click does not reopen it within 333 ms.
 */
#include "controls/SpecialEdit.h"

#include <QAction>
#include <QBitmap>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {
constexpr qint64 kDropDownInterval = 333;  // ms; a click that closed the menu must not reopen it
}  // namespace

// The button stays hidden until SetShowButton; its click goes through ButtonClicked, which drops
// the menu down and then calls OnBtnClick.
TSpecialEdit::TSpecialEdit(QWidget* parent) : QFrame(parent), button_(new TPrevNextButton(this)) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // one line, like an edit
  button_->setObjectName(QStringLiteral("DropButton"));
  button_->setToolTip(QString::fromStdString(Tr(TextId::GetTrHntChoices)));
  button_->SetStyle(stDown);
  button_->hide();
  button_->OnClick = [this] { ButtonClicked(); };
  color_ = palette().color(QPalette::Base);
  setMinimumHeight(MinHeight());
  resize(80, MinHeight());
}

// The font height plus 8 pixels, e.g. 13 + 8 = 21 for a 13-pixel font; changeEvent reapplies it as
// the minimum height after a font change.
int TSpecialEdit::MinHeight() const { return fontMetrics().height() + 8; }
QSize TSpecialEdit::sizeHint() const { return QSize(80, MinHeight()); }
// The button plus 4 pixels: the 2-pixel inset paintEvent gives the text on each side.
QSize TSpecialEdit::minimumSizeHint() const { return QSize(button_->width() + 4, MinHeight()); }

QList<QAction*> TSpecialEdit::Items() const {
  QList<QAction*> items;
  if (menu_)
    for (QAction* a : menu_->actions())
      if (!a->isSeparator()) items << a;
  return items;
}

QString TSpecialEdit::Text() const {
  if (!menu_) return text_;
  const QList<QAction*> items = Items();
  // Covers -1 and an index left past the end when the menu loses items.
  if (itemIndex_ < 0 || itemIndex_ >= items.size()) return {};
  return QString::fromStdString(StripHotkey(items[itemIndex_]->text().toStdString()));
}

void TSpecialEdit::SetText(const QString& text) {
  // With a menu the text comes from the item, so a stored text would never show.
  if (menu_) return;
  text_ = text;
  update();
  if (OnChange) OnChange();
}

void TSpecialEdit::CheckItems() {
  const QList<QAction*> items = Items();
  for (int i = 0; i < items.size(); ++i) {
    items[i]->setCheckable(true);
    // With ItemIndex -1, no item stays checked.
    items[i]->setChecked(i == itemIndex_);
  }
}

void TSpecialEdit::SetItemIndex(int index) {
  // Any negative index is -1, so -5 while at -1 is no change and calls nothing.
  if (index < 0) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  if (menu_) CheckItems();
  update();
  if (OnChange) OnChange();
}

void TSpecialEdit::SetDropDownMenu(QMenu* menu) {
  menu_ = menu;
  // OnChange is called even for the same menu, since Text now reads from it.
  CheckItems();
  update();
  if (OnChange) OnChange();
}

void TSpecialEdit::SetShowButton(bool on) {
  showButton_ = on;
  button_->setVisible(on);
  LayOutButton();
  update();
}

void TSpecialEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  UpdateButton();
}

void TSpecialEdit::SetColor(const QColor& c) {
  color_ = c;
  update();
}

void TSpecialEdit::UpdateButton() { button_->setEnabled(isEnabled() && !readOnly_); }

void TSpecialEdit::LayOutButton() {
  const QRect c = contentsRect();
  const int w = button_->sizeHint().width();
  button_->setGeometry(c.right() + 1 - w, c.top(), w, c.height());
}

void TSpecialEdit::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  LayOutButton();
}

void TSpecialEdit::changeEvent(QEvent* e) {
  QFrame::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    UpdateButton();
    update();
  } else if (e->type() == QEvent::FontChange) {
    setMinimumHeight(MinHeight());
  }
}

void TSpecialEdit::ButtonClicked() {
  DropDown();
  if (OnBtnClick) OnBtnClick();
}

void TSpecialEdit::DropDown() {
  // The timer is invalid until the menu first closes; within 333 ms of a close the request is
  // dropped.
  if (lastDropDown_.isValid() && lastDropDown_.elapsed() < kDropDownInterval) return;
  OpenMenu();
}

void TSpecialEdit::OpenMenu() {
  if (!menu_ || !isEnabled() || readOnly_) return;
  QAction* chosen = menu_->exec(mapToGlobal(QPoint(0, height())));
  // Started once exec returns, whether or not an item was chosen.
  lastDropDown_.start();
  if (!chosen) return;
  const int index = Items().indexOf(chosen);
  // An action not among Items, such as one of a submenu, leaves the index as it is.
  if (index < 0) return;
  // Taken before SetItemIndex, which updates itemIndex_.
  const bool changed = index != itemIndex_;
  SetItemIndex(index);
  if (OnSelectItem) OnSelectItem(changed);
}

void TSpecialEdit::mouseReleaseEvent(QMouseEvent* e) {
  // A release after the pointer left the field does nothing.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  if (OnClick) OnClick();
  DropDown();
}

void TSpecialEdit::keyPressEvent(QKeyEvent* e) {
  // The keys of a drop-down list: a key that closed the menu never reaches the field,
  // so these open it at once.
  const bool alt = e->modifiers() & Qt::AltModifier;
  if ((e->key() == Qt::Key_Space && !alt) || (e->key() == Qt::Key_Down && alt) || e->key() == Qt::Key_F4) {
    OpenMenu();
    return;
  }
  QFrame::keyPressEvent(e);
}

void TSpecialEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TSpecialEdit::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  QRect r = contentsRect();
  p.fillRect(r, color_);
  p.end();
  // Painted after the fill so the border lies on top of the background.
  QFrame::paintEvent(e);  // the border
  p.begin(this);

  if (showButton_) r.setRight(r.right() - button_->width());
  r.adjust(2, 2, -2, -2);
  const QString shown = Text();
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                           isEnabled() ? QPalette::WindowText : QPalette::Text));
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace qm
