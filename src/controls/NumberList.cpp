#include "controls/NumberList.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "controls/Beep.h"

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
    if (t.isEmpty() || !t[0].isPrint() || t[0].isDigit()) return false;
    ControlBeep();
    return true;
  }
};

}  // namespace

void MakeNumberList(QComboBox& box) {
  box.setEditable(true);
  box.setInsertPolicy(QComboBox::NoInsert);
  box.setCompleter(nullptr);
  auto* keys = new TDigitKeys(&box);
  // An editable list hands the keys it gets to its edit directly: both are watched.
  box.installEventFilter(keys);
  box.lineEdit()->installEventFilter(keys);
}

}  // namespace qm
