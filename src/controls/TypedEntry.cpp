#include "controls/TypedEntry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

#include "controls/Beep.h"

namespace qm {
namespace {

class TTypedEntry final : public QValidator {
 public:
  TTypedEntry(QLineEdit& edit, TTypedRule rule) : QValidator(&edit), edit_(edit), rule_(std::move(rule)) {
    edit.setValidator(this);
    edit.installEventFilter(this);
    // what the edit refuses itself (a road none of the filter's) beeps as a key does
    connect(&edit, &QLineEdit::inputRejected, this, [] { ControlBeep(); });
  }

  // The text the edit is about to hold: taken as typed (the edit truncates it to its
  // length first).
  State validate(QString& text, int&) const override { return rule_.Typed(text) ? Acceptable : Invalid; }

  // The edit's text with inserted in place of its selection, or at its cursor, judged
  // whole: the edit would cut it to its length before the validator saw it, where the
  // keys past its length are refused.
  bool Takes(const QString& inserted) const {
    QString text = edit_.text();
    if (edit_.hasSelectedText())
      text.replace(edit_.selectionStart(), edit_.selectedText().size(), inserted);
    else
      text.insert(edit_.cursorPosition(), inserted);
    return text.size() <= edit_.maxLength() && rule_.Typed(text);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // (the type first: the edit sees events of its own end, when it is no edit any more)
    const QEvent::Type type = e->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease && type != QEvent::Drop &&
        type != QEvent::InputMethod && type != QEvent::ContextMenu)
      return false;
    if (watched != &edit_ || edit_.isReadOnly()) return false;
    QString inserted;
    switch (type) {
      case QEvent::KeyPress:
        if (!static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste)) return false;
        inserted = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        break;
      case QEvent::MouseButtonRelease: {
        const auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) return false;
        edit_.deselect();  // the middle button pastes at the cursor, whatever was selected
        inserted = QGuiApplication::clipboard()->text(QClipboard::Selection);
        break;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        if (!drop->mimeData()->hasText()) return false;
        edit_.deselect();
        edit_.setCursorPosition(edit_.cursorPositionAt(drop->position().toPoint()));
        inserted = drop->mimeData()->text();
        break;
      }
      case QEvent::InputMethod:
        inserted = static_cast<QInputMethodEvent*>(e)->commitString();
        break;
      case QEvent::ContextMenu: {
        // the edit's own menu, its Paste judged as the keys' is
        QMenu* menu = edit_.createStandardContextMenu();
        for (QAction* a : menu->actions()) {
          if (a->objectName() != QLatin1String("edit-paste")) continue;
          disconnect(a, &QAction::triggered, &edit_, &QLineEdit::paste);
          connect(a, &QAction::triggered, &edit_, [this] {
            if (Takes(QGuiApplication::clipboard()->text(QClipboard::Clipboard))) edit_.paste();
            else ControlBeep();
          });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
      }
      default: return false;
    }
    if (inserted.isEmpty() || Takes(inserted)) return false;
    ControlBeep();
    e->accept();
    return true;
  }

 private:
  QLineEdit& edit_;
  TTypedRule rule_;
};

}  // namespace

void ApplyTypedRule(QLineEdit& edit, TTypedRule rule) { new TTypedEntry(edit, std::move(rule)); }

}  // namespace qm
