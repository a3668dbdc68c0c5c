#include "controls/NumberList.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "controls/Beep.h"
#include "controls/TypedEntry.h"

namespace qm {
namespace {

class TDigitKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QObject::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    // Shortcuts (Ctrl+C, Ctrl+V...) keep their meaning; pasted text is the edit's own.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString t = key->text();
    if (t.isEmpty() || !t[0].isPrint() || IsFieldDigit(t[0])) return false;
    ControlBeep();
    return true;
  }
};

}  // namespace

void MakeNumberList(QComboBox& box, int largest) {
  box.setEditable(true);
  box.setInsertPolicy(QComboBox::NoInsert);
  box.setCompleter(nullptr);
  auto* keys = new TDigitKeys(&box);
  // An editable list hands the keys it gets to its edit directly: both are watched.
  box.installEventFilter(keys);
  QLineEdit* edit = box.lineEdit();
  edit->installEventFilter(keys);
  // what reaches the edit other than by a key: digits only, or nothing of it
  ApplyTypedRule(*edit, {[](QString& text) { return std::all_of(text.begin(), text.end(), IsFieldDigit); }});
  // The edit field as wide as the largest value and the cursor after it, with the
  // edit's own margin of 2 pixels each side; the list's frame and arrow around it.
  QStyleOptionComboBox option;
  option.initFrom(&box);
  option.editable = true;
  const QSize field(box.fontMetrics().horizontalAdvance(QString::number(largest)) + 1 + 4, box.sizeHint().height());
  box.setMinimumWidth(box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, field, &box).width());
}

}  // namespace qm
