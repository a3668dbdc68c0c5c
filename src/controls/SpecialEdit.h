#pragma once
// A read-only text field with a drop-down button on its right that offers the items of
// a popup menu; the chosen item becomes the field's text (the main window's tool bar
// uses it).
#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>
#include <functional>

#include "controls/PrevNextButton.h"

class QMenu;
class QAction;

namespace qm {

class TSpecialEdit : public QFrame {
 public:
  explicit TSpecialEdit(QWidget* parent = nullptr);

  // With a menu: the caption of the item at ItemIndex (separators not counted),
  // without its accelerator mark; empty when out of range. Without: the stored text.
  QString Text() const;
  // Only without a menu.
  void SetText(const QString& text);

  int ItemIndex() const { return itemIndex_; }
  // A negative index becomes -1; a change checks the menu's item at the index alone.
  void SetItemIndex(int index);

  void SetDropDownMenu(QMenu* menu);

  void SetShowButton(bool on);
  TPrevNextButton* Button() const { return button_; }

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);

  // The background.
  QColor Color() const { return color_; }
  void SetColor(const QColor& c);

  // Opens the menu below the field, at most once every 333 ms (Space, Alt+Down and F4
  // open it at once).
  void DropDown();

  std::function<void()> OnBtnClick, OnChange, OnClick, OnDblClick;
  // An item was chosen; changed tells whether ItemIndex moved.
  std::function<void(bool changed)> OnSelectItem;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void ButtonClicked();
  void OpenMenu();
  void CheckItems();
  void UpdateButton();
  void LayOutButton();
  int MinHeight() const;
  QList<QAction*> Items() const;  // the menu's items without separators

  TPrevNextButton* button_;
  QPointer<QMenu> menu_;
  QString text_;
  int itemIndex_ = -1;
  bool showButton_ = false, readOnly_ = false;
  QColor color_;
  QElapsedTimer lastDropDown_;
};

}  // namespace qm
