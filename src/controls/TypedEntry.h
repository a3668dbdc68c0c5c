#pragma once
// What a number field takes other than by a key typed, judged as if typed: a paste (by
// its keys, by the edit's menu, by the middle button's selection), a drop, an input
// method's text. When one of its characters is a key the field would refuse, nothing
// of it goes in: the field keeps its text and the control's beep sounds. A text taken
// goes in as typing it would (the float edit's "." becomes its decimal separator), up
// to the field's length, as typed keys past it are dropped.
#include <QString>
#include <functional>

class QLineEdit;

namespace qm {

// The digits a number field reads: "0" to "9", not the other scripts' (an Arabic-Indic
// "٣" is no 3 here).
inline bool IsFieldDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

struct TTypedRule {
  // The field's whole text as typing it key by key would make it, in place; false when
  // a key would be refused.
  std::function<bool(QString& text)> Typed;
};

// Every road into the edit goes through the rule from now on.
void ApplyTypedRule(QLineEdit& edit, TTypedRule rule);

}  // namespace qm
