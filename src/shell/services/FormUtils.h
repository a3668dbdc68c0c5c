#pragma once
// Helpers for forms, menus and buttons shared by the shell and the dialogs.
#include <QPointer>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QKeyEvent;
class QMenu;
class QToolBar;

namespace qm {

// Called with every form CreateFormOnce makes (the shell installs the transparent
// dialogs this way); empty by default.
using TFormCreationHook = std::function<void(QWidget*)>;
void SetFormCreationHook(TFormCreationHook hook);

void CallFormCreationHook(QWidget* form);

// The opacity every window of the program shows at (1 opaque, the default): the dialogs,
// the message boxes, the about boxes, the tool windows and the program's other
// windows, whoever made them, once shown. The main window, the bars docked in it or
// floating from it, menus and tips, and a window shown full screen stay opaque. One
// filter on the application applies it.
void SetWindowsOpacity(double opacity);
// Whether the window w takes that opacity.
bool TakesWindowsOpacity(const QWidget* w);

// Whether the focused control takes the key itself rather than leave it to a shortcut
// of the same key: an edit (line, spin, text, editable list) every key typed without
// Ctrl, Alt or Meta; a track bar, a scroll bar, a list its moving keys (the arrows, the
// page keys, Home and End).
bool ControlKeepsKey(const QObject* focus, const QKeyEvent& key);

// Deletes the form when the application quits.
void KeepUntilQuit(QWidget* form);

// A form is made on first use, handed to the creation hook and kept until the
// application quits; later calls return it.
template <class TForm>
TForm* CreateFormOnce(QPointer<TForm>& form) {
  if (!form) {
    form = new TForm();
    KeepUntilQuit(form);
    CallFormCreationHook(form);
  }
  return form;
}

// Sets every child, from the last to the first and each with its own children, then
// the container itself.
void SetEnabledRecursive(QWidget* container, bool enabled);

// The cursor of the whole application, at once; the arrow gives the windows their own
// cursors back.
void SetCursorById(Qt::CursorShape cursor);

// Appends " [shortcut]" to the control's hint: the item's shortcut, or text when there
// is no item.
void AppendShortcutText(QWidget* control, const QAction* item, const std::string& text);

// The glyph and hint of a button that chooses a folder / picks a colour.
void SetFolderButtonGlyph(QAbstractButton* button);
void SetColorButtonGlyph(QAbstractButton* button);

// The tool bars' glyphs of the advanced display: shaded, the glyph over its shadow one
// pixel down and right at a third of black; disabled, its greys moved halfway toward the
// button face colour. Both keep the glyph's size.
QPixmap ShadedGlyph(const QPixmap& glyph);
QPixmap DisabledGlyph(const QPixmap& glyph);
// Every action of the bar with a glyph shows the shaded glyph, and the disabled one
// while disabled.
void ShadeToolBarGlyphs(QToolBar* bar);

// The scalable font families (names up to 32 characters), sorted; "Arial" selected
// when present, else the first.
void FillFontList(QComboBox* combo);

}  // namespace qm
