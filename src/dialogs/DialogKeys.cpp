#include "dialogs/DialogKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "controls/SpinEdit.h"

namespace qm {
bool KeepsPlusMinus(const QObject* control) {
  // A text box's keys reach its viewport's parent, the box itself.
  for (const QObject* o = control; o; o = o->parent()) {
    if (qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QTextEdit*>(o)) return true;
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
  }
  // a field without limits (its two bounds equal) takes any value, negative ones too
  if (const auto* e = dynamic_cast<const TSpinEditBase*>(control)) return e->TakesNegative();
  return false;
}

bool TypePlusMinusAsA(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  const QString text = static_cast<QKeyEvent*>(e)->text();
  if (text != QLatin1String("+") && text != QLatin1String("-")) return false;
  if (KeepsPlusMinus(watched)) return false;
  QKeyEvent replaced(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
  QCoreApplication::sendEvent(watched, &replaced);
  return true;
}

void RefusePastedSigns(QWidget& dialog) {
  // (the edits declare no meta-object of their own: found as line edits)
  for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
    if (auto* field = dynamic_cast<TSpinEditBase*>(edit)) field->SetSignsWithoutNegatives(false);
}

}  // namespace qm
