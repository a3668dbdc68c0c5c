#pragma once
// Numeric edits with a small up-down button at their right edge: TSpinEdit2 for
// integers, TFloatSpinEdit for floating values. Dialogs read and write Value.
//
// Reading Value converts the text and does not clamp (an unreadable text reads as
// MinValue); writing clamps to MinValue..MaxValue unless the two are equal, then
// rewrites the text. Keys other than digits, signs and (for floats) the decimal
// separator are refused with a beep.
//
// What reaches the text otherwise (a paste, a drop, the middle-click selection, an
// input method) is judged as if typed: when the field would refuse one of its
// characters as a key, the whole text is refused with the beep and the field keeps
// what it held. Digits are the ten the field reads, "0" to "9", nothing else.
//
// Each field is wide enough to show its largest value whole (its two ends in its
// format, as many characters as it takes at most).
//
// A text that holds no number yet (empty, a lone sign, a sign after the digits: "-",
// "12-", "--5") is an entry not made: it reads as no value, leaving the field keeps it
// as typed, and the dialogs refuse it as they refuse an empty field.
#include <QLineEdit>
#include <functional>

#include "controls/UpDown.h"

namespace qm {

class TSpinEditBase : public QLineEdit {
 public:
  explicit TSpinEditBase(QWidget* parent = nullptr);

  TUpDown* Button() const { return upDown_; }

  // Fired when the text changes, when the field gains and loses the focus.
  std::function<void()> OnChange, OnEnter, OnExit;

  // Whether a typed character may reach the text.
  virtual bool IsValidChar(QChar key) const = 0;
  // Whether the field takes values below zero (or has no limits).
  virtual bool TakesNegative() const = 0;
  // Whether "+" and "-" reach a field that takes no value below zero; a dialog that
  // turns them into a refused key clears it, so that a pasted sign is refused there as a
  // typed one is.
  void SetSignsWithoutNegatives(bool taken) { signsWithoutNegatives_ = taken; }
  // The field's value read and written back, clamped and in its format, as leaving it
  // does: it then shows the value a reader takes.
  void ShowValueRead() { LeaveField(); }
  // Whether the text is a whole number of the field's kind (not empty, not a lone or
  // misplaced sign).
  virtual bool HoldsNumber() const = 0;
  virtual void UpClick() = 0;
  virtual void DownClick() = 0;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  virtual void UpDownClick(TUDBtnType button);
  // Leaving the field: the subclasses write their value back.
  virtual void LeaveField() = 0;

  // A typed character after the class's own replacement (the float edit turns "." into
  // the decimal separator).
  virtual QString TypedText(QChar key) const { return QString(key); }
  // Whether a character other than a digit or a sign (the decimal separator) may
  // stand in the text, and how many times.
  virtual int SeparatorsTaken(QChar) const { return 0; }
  // The text of the largest value the field shows, by its width.
  virtual QString LongestText() const = 0;

  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

 private:
  bool Writable() const { return !isReadOnly(); }
  bool SignsTaken() const { return signsWithoutNegatives_ || TakesNegative(); }
  // Whether a character may stand in the text (as a typed key reaches it; a sign only
  // where signs are taken).
  bool TakesCharacter(QChar c) const;
  // The text as typing it key by key would make it (the float edit turns "." into its
  // decimal separator), or false when one of its keys would be refused: the rule every
  // road into the text goes through.
  bool JudgeText(QString& text) const;
  int MinHeight() const;
  int MinWidth() const;
  void LayOutButton();

  TUpDown* upDown_;
  bool autoSelect_ = true;
  bool signsWithoutNegatives_ = true;
};

class TSpinEdit2 : public TSpinEditBase {
 public:
  explicit TSpinEdit2(QWidget* parent = nullptr);

  int Value() const;
  void SetValue(int value);
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = v; }
  int MinValue() const { return min_; }
  void SetMinValue(int v) {
    min_ = v;
    updateGeometry();
  }
  int MaxValue() const { return max_; }
  void SetMaxValue(int v) {
    max_ = v;
    updateGeometry();
  }

  // The value within MinValue..MaxValue (any value when they are equal).
  int CheckValue(int64_t value) const;

  bool IsValidChar(QChar key) const override;
  bool TakesNegative() const override { return min_ < 0 || min_ == max_; }
  bool HoldsNumber() const override;
  void UpClick() override;
  void DownClick() override;

 protected:
  void LeaveField() override;
  QString LongestText() const override;

 private:
  int increment_ = 1, min_ = 0, max_ = 0;
};

class TFloatSpinEdit : public TSpinEditBase {
 public:
  explicit TFloatSpinEdit(QWidget* parent = nullptr);

  double Value() const;
  void SetValue(double value);
  double Increment() const { return increment_; }
  void SetIncrement(double v) { increment_ = v; }
  double MinValue() const { return min_; }
  void SetMinValue(double v) {
    min_ = v;
    updateGeometry();
  }
  double MaxValue() const { return max_; }
  void SetMaxValue(double v) {
    max_ = v;
    updateGeometry();
  }
  // The picture the value is shown with ("0.00"); an empty one becomes "0.00".
  const QString& Format() const { return format_; }
  void SetFormat(const QString& format);

  double CheckValue(double value) const;

  bool IsValidChar(QChar key) const override;
  bool TakesNegative() const override { return min_ < 0 || min_ == max_; }
  bool HoldsNumber() const override;
  void UpClick() override;
  void DownClick() override;

 protected:
  void LeaveField() override;
  QString TypedText(QChar key) const override;
  int SeparatorsTaken(QChar c) const override;
  QString LongestText() const override;

 private:
  double increment_ = 1.0, min_ = 0.0, max_ = 0.0;
  QString format_ = QStringLiteral("0.00");
};

// Whether a field holds no entry a dialog can take: an empty text, or a spin edit's
// text that is no number yet.
bool HoldsNoEntry(const QLineEdit& field);

}  // namespace qm
