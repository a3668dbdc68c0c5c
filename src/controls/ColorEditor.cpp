/*
 * Builds the colour field from a borderless picker and a narrow arrow button placed side by side
 * inside the frame's contents. A change in the picker first refreshes its tooltip, then is passed
 * on to OnChange. Clicking the picker or the button opens the drop-down unless the edit is
 * read-only. The button is enabled only while the edit is enabled and not read-only, and a font
 * change resets the fixed height.
 */
#include "controls/ColorEditor.h"

#include <QEvent>

#include "platform/texts/UiTexts.h"

namespace qm {
namespace {
// Width in pixels of the arrow button; resizeEvent takes it off the picker's width.
constexpr int kButtonWidth = 15;
}  // namespace

TColorEdit::TColorEdit(QWidget* parent)
    : QFrame(parent), picker_(new TColorPicker(this)), button_(new TPrevNextButton(this)) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  picker_->setObjectName(QStringLiteral("ColorPicker"));
  picker_->SetDropDownWidth(0);
  picker_->SetMargin(1);
  picker_->SetTransparent(true);
  picker_->SetIndicatorBorder(ibFlat);
  picker_->SetClickDropDown(false);
  picker_->SetCustomText(ColorEditCustomText());
  picker_->SetDefaultText(ColorEditDefaultText());
  picker_->OnClick = [this] { PickerClicked(); };
  picker_->OnChange = [this] {
    UpdateHint();
    if (OnChange) OnChange();
  };
  button_->setObjectName(QStringLiteral("DropButton"));
  button_->setToolTip(QString::fromStdString(Tr(TextId::GetTrHntColorList)));
  button_->SetStyle(stDown);
  button_->OnClick = [this] {
    if (!readOnly_) picker_->DropDown();
  };
  setFixedHeight(LineHeight());
  resize(80, LineHeight());
  UpdateHint();
}

// Font height plus 8, so a 16-pixel font gives a 24-pixel field.
int TColorEdit::LineHeight() const { return fontMetrics().height() + 8; }
QSize TColorEdit::sizeHint() const { return QSize(80, LineHeight()); }
QSize TColorEdit::minimumSizeHint() const { return QSize(kButtonWidth + 12, LineHeight()); }

void TColorEdit::SetColor(TColor c) {
  if (c != picker_->SelectionColor()) picker_->SetSelectionColor(c);
}

void TColorEdit::SetCustomText(const QString& text) {
  // A non-empty shared caption was already set in the constructor and keeps precedence.
  if (ColorEditCustomText().isEmpty()) picker_->SetCustomText(text);
}

void TColorEdit::SetDefaultText(const QString& text) {
  if (ColorEditDefaultText().isEmpty()) picker_->SetDefaultText(text);
}

void TColorEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  UpdateButton();
}

void TColorEdit::PickerClicked() {
  if (!readOnly_ && isEnabled()) picker_->DropDown();
}

void TColorEdit::UpdateButton() { button_->setEnabled(isEnabled() && !readOnly_); }

void TColorEdit::UpdateHint() { picker_->setToolTip(ColorEditShowHints() ? ColorHint(Color()) : QString()); }

void TColorEdit::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  const QRect c = contentsRect();
  // The button hugs the right edge: with contents from x=2 to x=77 it spans 63 to 77, and the
  // picker gets 2 to 62.
  button_->setGeometry(c.right() + 1 - kButtonWidth, c.top(), kButtonWidth, c.height());
  picker_->setGeometry(c.left(), c.top(), c.width() - kButtonWidth, c.height());
}

void TColorEdit::changeEvent(QEvent* e) {
  QFrame::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) UpdateButton();
  else if (e->type() == QEvent::FontChange) setFixedHeight(LineHeight());
}

}  // namespace qm
