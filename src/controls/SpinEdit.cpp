/*
 * Number fields built on a line edit. TSpinEditBase puts a TUpDown button at the right edge, sends
 * its clicks and the Up and Down keys to UpClick and DownClick, and screens keys, pastes and
 * input-method text through the hooks TypedText, IsValidChar, SignsTaken and SeparatorsTaken.
 * TSpinEdit2 reads a whole number and TFloatSpinEdit a decimal written with format_; each clamps
 * to min_..max_ only when the two differ. When focus leaves, LeaveField corrects the text, or
 * leaves a partial entry of typed characters for the dialog to refuse. HoldsNoEntry tells a dialog
 * whether a field holds no usable number.
 */
#include "controls/SpinEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "controls/Beep.h"
#include "controls/TypedEntry.h"

namespace qm {
namespace {

constexpr int kButtonWidth = 13;

// C0 controls and DEL, the characters Backspace and similar keys carry; IsValidChar lets them
// through, except Enter.
bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }
bool IsEnter(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
bool IsSign(QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-'); }

// May be longer than one character; only its first character is compared.
QString DecimalSeparator() { return QString::fromStdString(FormatSettings().DecimalSeparator); }

// Whether the text is made only of what the keys let through: digits, signs, blanks and
// the separator given.
bool OnlyTypedCharacters(const QString& text, const QString& separator) {
  // LeaveField uses this to tell a partial typed entry from pasted text.
  return std::all_of(text.begin(), text.end(), [&](QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char(' ') || (!separator.isEmpty() && c == separator[0]);
  });
}

// A whole number as typed: an optional sign, then digits only. A number past what the
// field can hold saturates (the field's range takes it from there).
bool ParseWhole(const QString& text, int64_t& out) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  // Read before the sign is skipped, so "-12" gives -12 and "+12" gives 12.
  const bool negative = i < t.size() && t[i] == QLatin1Char('-');
  if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
  // "", "+" and "-" hold no digit and are no number.
  if (i >= t.size()) return false;
  // 2^40 = 1099511627776, far past int32, so saturated text still clamps to the range or to int32.
  constexpr int64_t kLimit = int64_t(1) << 40;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c < u'0' || c > u'9') return false;
    // The minimum at each step keeps v * 10 + 9 well inside int64.
    v = std::min(kLimit, v * 10 + (c - u'0'));
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace

// ---- TSpinEditBase ------------------------------------------------------------------

TSpinEditBase::TSpinEditBase(QWidget* parent) : QLineEdit(parent), upDown_(new TUpDown(this)) {
  upDown_->setObjectName(QStringLiteral("UpDown"));
  upDown_->setCursor(Qt::ArrowCursor);
  upDown_->OnClick = [this](TUDBtnType b) { UpDownClick(b); };
  // Called for every change, including those made by setText.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
  // A paste, a drop or an input method's text: refused whole where a key of it would be.
  ApplyTypedRule(*this, {[this](QString& text) { return JudgeText(text); }});
  setMinimumHeight(MinHeight());
  // Starts 65 pixels wide.
  resize(65, std::max(MinHeight(), QLineEdit::sizeHint().height()));
  LayOutButton();
}

int TSpinEditBase::MinHeight() const { return fontMetrics().height() + 8; }

// The text of the largest value, the edit's frame and margins, the button and the
// cursor after the last character.
int TSpinEditBase::MinWidth() const {
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const QMargins margins = textMargins();
  constexpr int kInnerMargin = 2;  // the edit's own, each side of its text
  // The 1 is for the cursor after the last character.
  return fontMetrics().horizontalAdvance(LongestText()) + 1 + 2 * kInnerMargin + margins.left() + margins.right() +
         2 * frame;
}

QSize TSpinEditBase::sizeHint() const {
  return QSize(std::max(65, MinWidth()), std::max(MinHeight(), QLineEdit::sizeHint().height()));
}

QSize TSpinEditBase::minimumSizeHint() const {
  return QSize(std::max(QLineEdit::minimumSizeHint().width(), MinWidth()), MinHeight());
}

bool TSpinEditBase::TakesCharacter(QChar c) const {
  if (IsFieldDigit(c)) return true;
  if (IsSign(c)) return SignsTaken() && IsValidChar(c);
  // A separator counts only when the subclass takes at least one.
  return SeparatorsTaken(c) > 0;
}

bool TSpinEditBase::JudgeText(QString& text) const {
  QString typed;
  typed.reserve(text.size());
  // Each character is mapped as its key would be, e.g. "3.5" becomes "3,5" when the separator is
  // ",".
  for (QChar c : text) typed += TypedText(c);
  for (qsizetype i = 0; i < typed.size(); ++i) {
    const QChar c = typed[i];
    if (!TakesCharacter(c)) return false;
    // Refuses a separator past the number allowed within this text, e.g. the second "," of "1,2,3"
    // when one is taken.
    if (!IsFieldDigit(c) && !IsSign(c) && typed.left(i).count(c) >= SeparatorsTaken(c)) return false;
  }
  text = typed;
  return true;
}

void TSpinEditBase::LayOutButton() {
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // Inside the frame on the right, as tall as the inside, never a negative height.
  upDown_->setGeometry(width() - frame - kButtonWidth, frame, kButtonWidth, std::max(0, height() - 2 * frame));
  // Keeps the text from running under the button, with a 1-pixel gap.
  setTextMargins(0, 0, kButtonWidth + 1, 0);
}

void TSpinEditBase::UpDownClick(TUDBtnType button) {
  if (button == btNext)
    UpClick();
  else
    DownClick();
}

void TSpinEditBase::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    if (e->key() == Qt::Key_Up)
      UpClick();
    else
      DownClick();
    e->accept();
    return;
  }
  // While the field is not writable, editing keys are swallowed silently.
  if (!Writable() && (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
                      e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo) ||
                      e->matches(QKeySequence::Delete) || e->matches(QKeySequence::DeleteEndOfWord) ||
                      e->matches(QKeySequence::DeleteStartOfWord) || e->key() == Qt::Key_Delete)) {
    e->accept();
    return;
  }
  const QString t = e->text();
  // Shortcuts (Ctrl+A, Ctrl+V...) are control characters, whatever text they carry.
  const bool shortcut = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !(e->modifiers() & Qt::AltModifier);
  // An empty text means a navigation key.
  if (t.isEmpty() || IsEnter(t[0]) || shortcut) {
    // Navigation, and Enter, which goes on to the dialog's default button.
    QLineEdit::keyPressEvent(e);
    return;
  }
  const QChar c = t[0];
  // A control character passes as is; others go through TypedText, so "." becomes the separator.
  const QString typed = IsControl(c) ? QString(c) : TypedText(c);
  // When TypedText yields nothing, the key itself is judged.
  const QChar key = typed.isEmpty() ? c : typed[0];
  if (!IsValidChar(key) || (IsSign(key) && !SignsTaken())) {
    ControlBeep();
    e->accept();
    return;
  }
  // A translated key inserts its translation rather than the key's own text.
  if (typed != QString(c)) {
    insert(typed);
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TSpinEditBase::inputMethodEvent(QInputMethodEvent* e) {
  // Only committed text is refused; composition still shows.
  if (!e->commitString().isEmpty() && !Writable()) {
    ControlBeep();
    e->accept();
    return;
  }
  // the text it commits is judged as a paste is
  QLineEdit::inputMethodEvent(e);
}

void TSpinEditBase::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // A click keeps its cursor position; only focus by keyboard selects all.
  if (autoSelect_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectAll();
  if (OnEnter) OnEnter();
}

void TSpinEditBase::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Runs before OnExit, so the handler sees the corrected text.
  LeaveField();
  if (OnExit) OnExit();
}

void TSpinEditBase::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  LayOutButton();
}

void TSpinEditBase::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) setMinimumHeight(MinHeight());
}

void TSpinEditBase::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  if (!Writable()) {
    for (QAction* a : menu->actions()) {
      const QString n = a->objectName();
      // Matched by the object names Qt gives its standard actions.
      if (n == QLatin1String("edit-paste") || n == QLatin1String("edit-cut") || n == QLatin1String("edit-delete") ||
          n == QLatin1String("edit-undo") || n == QLatin1String("edit-redo"))
        a->setEnabled(false);
    }
  }
  // The menu deletes itself on closing; popup does not block.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

// ---- TSpinEdit2 ---------------------------------------------------------------------

TSpinEdit2::TSpinEdit2(QWidget* parent) : TSpinEditBase(parent) { setText(QStringLiteral("0")); }

int TSpinEdit2::CheckValue(int64_t value) const {
  // Equal limits (e.g. 0 and 0) mean no range, only the int32 bounds.
  if (min_ != max_) {
    if (value < min_) return min_;
    if (value > max_) return max_;
  }
  // e.g. 2^40 from ParseWhole becomes INT32_MAX.
  return int(value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : value));
}

int TSpinEdit2::Value() const {
  int64_t v = 0;
  // Text that is no number reads as the lowest value.
  if (!ParseWhole(text(), v)) return min_;
  return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool TSpinEdit2::HoldsNumber() const {
  int64_t v = 0;
  return ParseWhole(text(), v);
}

void TSpinEdit2::SetValue(int value) { setText(QString::number(CheckValue(value))); }

bool TSpinEdit2::IsValidChar(QChar c) const {
  return IsFieldDigit(c) || IsSign(c) || (IsControl(c) && !IsEnter(c));
}

QString TSpinEdit2::LongestText() const {
  // With no range, maxLength zeros (5 gives "00000"), or nothing from 12 on.
  if (min_ == max_) return maxLength() < 12 ? QString(maxLength(), QLatin1Char('0')) : QString();
  QString longest = QString::number(min_);
  // The longer of the two, e.g. "-100" for -100..50.
  if (const QString high = QString::number(max_); high.size() > longest.size()) longest = high;
  return longest.left(maxLength());
}

void TSpinEdit2::UpClick() {
  if (isReadOnly()) {
    ControlBeep();
    return;
  }
  // Added in 64 bits so INT32_MAX + increment cannot overflow before the clamp.
  setText(QString::number(CheckValue(int64_t(Value()) + increment_)));
}

void TSpinEdit2::DownClick() {
  if (isReadOnly()) {
    ControlBeep();
    return;
  }
  setText(QString::number(CheckValue(int64_t(Value()) - increment_)));
}

void TSpinEdit2::LeaveField() {
  int64_t v = 0;
  if (ParseWhole(text(), v)) {
    // Range 1..10: "25" becomes "10"; a value in range, such as "007", stays as typed.
    if (CheckValue(v) != v) SetValue(CheckValue(v));
    return;
  }
  // An entry not made ("", "-", "12-": signs and digits as typed) stays as it is, for
  // the dialogs to refuse; other text (pasted) becomes the lowest value.
  if (!OnlyTypedCharacters(text(), QString())) SetValue(min_);
}

// ---- TFloatSpinEdit -------------------------------------------------------------------

TFloatSpinEdit::TFloatSpinEdit(QWidget* parent) : TSpinEditBase(parent) {
  // e.g. "0,00" where the separator is ",".
  setText(QStringLiteral("0") + DecimalSeparator() + QStringLiteral("00"));
}

double TFloatSpinEdit::CheckValue(double value) const {
  // NaN never reaches the text; it becomes the lowest value.
  if (std::isnan(value)) return min_;
  if (min_ != max_) {
    if (value < min_) return min_;
    if (value > max_) return max_;
  }
  return value;
}

double TFloatSpinEdit::Value() const {
  double v = 0;
  return TryStrToFloat(text().toStdString(), v) ? v : min_;
}

bool TFloatSpinEdit::HoldsNumber() const {
  double v = 0;
  return TryStrToFloat(text().toStdString(), v);
}

void TFloatSpinEdit::SetValue(double value) {
  setText(QString::fromStdString(FormatFloat(format_.toStdString(), CheckValue(value))));
}

void TFloatSpinEdit::SetFormat(const QString& format) {
  if (format == format_) return;
  // An empty format becomes "0.00"; the current value is rewritten in the new format.
  format_ = format.isEmpty() ? QStringLiteral("0.00") : format;
  SetValue(Value());
  updateGeometry();
}

QString TFloatSpinEdit::TypedText(QChar key) const {
  return key == QLatin1Char('.') ? DecimalSeparator() : QString(key);
}

int TFloatSpinEdit::SeparatorsTaken(QChar c) const {
  const QString sep = DecimalSeparator();
  // At most one separator, and only when the format has decimals.
  return !sep.isEmpty() && c == sep[0] && format_.contains(QLatin1Char('.')) ? 1 : 0;
}

QString TFloatSpinEdit::LongestText() const {
  // With no range, the width falls back to the 65-pixel floor of sizeHint.
  if (min_ == max_) return {};
  const auto shown = [this](double v) { return QString::fromStdString(FormatFloat(format_.toStdString(), v)); };
  QString longest = shown(min_);
  if (const QString high = shown(max_); high.size() > longest.size()) longest = high;
  return longest.left(maxLength());
}

bool TFloatSpinEdit::IsValidChar(QChar c) const {
  const QString sep = DecimalSeparator();
  bool valid;
  if (IsFieldDigit(c))
    valid = true;
  else if (IsSign(c))
    valid = !isReadOnly();
  else if (!sep.isEmpty() && c == sep[0])
    valid = format_.contains(QLatin1Char('.')) && !text().contains(sep);
  else
    valid = IsControl(c) && !IsEnter(c);
  return valid;
}

void TFloatSpinEdit::UpClick() {
  if (isReadOnly()) {
    ControlBeep();
    return;
  }
  SetValue(Value() + increment_);
}

void TFloatSpinEdit::DownClick() {
  if (isReadOnly()) {
    ControlBeep();
    return;
  }
  SetValue(Value() - increment_);
}

void TFloatSpinEdit::LeaveField() {
  // An entry not made ("", "-") stays as typed, for the dialogs to refuse.
  if (HoldsNumber() || !OnlyTypedCharacters(text(), DecimalSeparator())) SetValue(Value());
}

bool HoldsNoEntry(const QLineEdit& field) {
  if (field.text().trimmed().isEmpty()) return true;
  // A plain line edit is judged by emptiness alone.
  const auto* spin = dynamic_cast<const TSpinEditBase*>(&field);
  return spin && !spin->HoldsNumber();
}

}  // namespace qm
