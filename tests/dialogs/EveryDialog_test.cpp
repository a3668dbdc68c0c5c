#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>

#include <QPlainTextEdit>
#include <cstdio>
#include <set>

#include "DialogTestSupport.h"
#include "dialogs/DialogKeys.h"
#include "dialogs/command/CommandDialog.h"
#include "shell/palette/PaletteRules.h"
#include "shell/palette/ToolPalette.h"
#include "document/qt/Clipboard.h"
#include "platform/core/Random.h"
#include "pixel/ImgUtils.h"
#include "document/LayerOps.h"
#include "support/DialogAccess.h"
#include "platform/texts/Format.h"

using namespace qm;
using namespace qm::test;

namespace {

// Every dialog registered, as the program registers them, but the fade: it opens over
// the step of a change to fade (its own tests take it from the Edit menu).
std::vector<std::string> Registered() {
  std::vector<std::string> names = ProgramDialogs().Names();
  std::erase(names, "TAttenuerForm");
  return names;
}

// What a user does to see a dialog's effect: every slider taken three quarters of the
// way toward its farther end (an end may change nothing: a noise of 1, a tolerance of 0)
// and let go, every spin edit one step up, then Preview where it can be pressed.
void ChangeAndPreview(QWidget* d) {
  for (QSlider* s : d->findChildren<QSlider*>()) {
    const int far = s->maximum() - s->value() >= s->value() - s->minimum() ? s->maximum() : s->minimum();
    s->setValue(s->value() + (far - s->value()) * 3 / 4);
    QTest::mouseRelease(s, Qt::LeftButton);
  }
  for (TSpinEdit2* e : d->findChildren<TSpinEdit2*>()) QTest::keyClick(e, Qt::Key_Up);
  const char* name = ButtonsOf(d).Preview;
  if (auto* preview = Child<QPushButton>(d, name); preview->isVisible() && preview->isEnabled()) Click(d, name);
}

// The same; a dialog that refuses those values for the picture's size (and says so)
// takes its sliders' lower ends instead.
void ChangeAndPreview(DialogShell& shell, QWidget* d) {
  shell.Messages.clear();
  ChangeAndPreview(d);
  if (!shell.Said(TextId::GetTrDldGlb2)) return;
  for (QSlider* s : d->findChildren<QSlider*>()) {
    s->setValue(s->minimum());
    QTest::mouseRelease(s, Qt::LeftButton);
  }
  Click(d, ButtonsOf(d).Preview);
}

// What a command needs to open besides the document: a picture on the clipboard for
// the ones that read it, a selection (over the whole picture) for the ones that work
// on one.
void MakeOpenable(DialogShell& shell, const std::string& name) {
  const TBitmap picture(20, 10, pf24bit, RGB(0, 128, 255));
  CopyBitmapWithMask(ClipboardData(), &picture, nullptr);
  shell.Form->UpdateCommandStates();
  const TDialogCommandRow* row = RowOf(name);
  if (!row || shell.Form->Commands().Action(row->Name)->isEnabled()) return;
  shell.Doc->Selection().SetShape(ssRect);
  shell.Doc->Selection().SetSelectionRect(GetBitmapRect(shell.Layer()));
  shell.Doc->Selection().Show();
  shell.Form->UpdateCommandStates();
}

// A dialog whose command needs a selection (the 3-D contour, the drop shadow) gets an
// elliptical one first.
void SelectWhereNeeded(DialogShell& shell, const char* name) {
  const TDialogCommandRow* row = RowOf(name);
  QAction* action = row ? shell.Form->Commands().Action(row->Name) : nullptr;
  if (action && !action->isEnabled()) shell.SelectEllipse(TRect{10, 10, 100, 80});
}

// A dialog whose command works on a layer above the background (its menu is disabled
// on the background) opens over such a layer, made active.
void ActivateUpperLayerIfNeeded(DialogShell& shell, const std::string& name) {
  const TDialogCommandRow* row = RowOf(name);
  if (!row || shell.Form->Commands().IsEnabled(row->Name)) return;
  const int i = AddLayerFromBitmap(shell.Services->LayerHost(), "upper", RandomBitmap(40, 30, 8), nullptr, TPoint{10, 10});
  shell.Doc->Image().SetActiveLayerIndex(i);
  shell.Form->UpdateCommandStates();
}

// Closed, a dialog gives the editor back: its own row, its menu and the File menu are
// enabled again at once.
void ExpectMenusBack(DialogShell& shell, const char* name) {
  const TDialogCommandRow* row = RowOf(name);
  TCommandSet& commands = shell.Form->Commands();
  EXPECT_TRUE(commands.IsEnabled(row->Name)) << name;
  EXPECT_TRUE(commands.Menu("MenuFichier")->menuAction()->isEnabled()) << name;
  const TCommandRow* command = FindCommandRow(row->Name);
  if (QMenu* menu = command ? commands.Menu(command->Parent) : nullptr)
    EXPECT_TRUE(menu->menuAction()->isEnabled()) << name << " in " << command->Parent;
}

// The dialogs that follow the parameter dialogs' protocol.
std::vector<std::string> Previewed() {
  std::vector<std::string> names = Registered();
  std::erase_if(names, [](const std::string& n) { return ProgramDialogs().KindOf(n) != TDialogKind::Previewed; });
  return names;
}

class EveryDialog : public ::testing::TestWithParam<std::string> {};
class EveryPreviewedDialog : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Each registered dialog, from its menu: a previewed one previews, and Cancel gives
// everything back; opened again, previewed, OK keeps one step that undo takes back. A
// command dialog opens and its Cancel leaves the document and its history as they were.
TEST_P(EveryDialog, PreviewCancelAndOkUndo) {
  DialogShell shell;
  const char* name = GetParam().c_str();
  ASSERT_TRUE(RowOf(name)) << name << " has no command";
  SelectWhereNeeded(shell, name);
  MakeOpenable(shell, name);
  ActivateUpperLayerIfNeeded(shell, name);
  const uint64_t original = shell.LayerState();
  if (ProgramDialogs().KindOf(name) == TDialogKind::Command) {
    QWidget* d = shell.OpenForm(name);
    ASSERT_TRUE(d) << name;
    Cancel(d);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(shell.LayerState(), original);
    EXPECT_EQ(shell.History().GetUndoStepCount(), 0);
    ExpectMenusBack(shell, name);
    return;
  }

  QWidget* d = shell.OpenForm(name);
  ASSERT_TRUE(d) << name;
  EXPECT_EQ(d->objectName().toStdString(), name);
  EXPECT_EQ(shell.Services->ShellLock(), d);
  ChangeAndPreview(shell, d);
  EXPECT_NE(shell.LayerState(), original);
  Cancel(d);
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(shell.Services->ShellLock());
  EXPECT_EQ(shell.LayerState(), original);
  EXPECT_EQ(shell.History().GetUndoStepCount(), 0);
  ExpectMenusBack(shell, name);

  d = shell.OpenForm(name);
  ASSERT_TRUE(d);
  ChangeAndPreview(shell, d);
  const uint64_t previewed = shell.LayerState();
  Click(d, "BOk");
  EXPECT_EQ(shell.LayerState(), previewed);
  // the Filter menu names the repeat as soon as the dialog is closed
  EXPECT_EQ(shell.Form->Commands().Action("MenuFiltreRepeter")->text().toStdString(),
            shell.Services->Operations().RepeatCaption());
  auto* param = dynamic_cast<TParamDialog*>(d);
  if (param && param->Traits().Variant == dvFilter && !param->Traits().NotRepeated)
    EXPECT_NE(shell.Services->Operations().RepeatCaption(), Tr(TextId::GetTrMnuRepeat));
  EXPECT_NE(previewed, original);
  EXPECT_EQ(shell.History().GetUndoStepCount(), 1);
  shell.Services->UndoCommand(nullptr);
  EXPECT_EQ(shell.LayerState(), original);
}

// Each registered dialog's table, and the controls bound to it at its first showing.
// A command dialog's controls, and its keys: Esc closes it with nothing changed.
TEST_P(EveryDialog, TableAndControls) {
  DialogShell shell;
  const char* name = GetParam().c_str();
  SelectWhereNeeded(shell, name);
  MakeOpenable(shell, name);
  ActivateUpperLayerIfNeeded(shell, name);
  QWidget* d = shell.OpenForm(name);
  ASSERT_TRUE(d);
  if (ProgramDialogs().KindOf(name) == TDialogKind::Command) {
    const uint64_t original = shell.LayerState();
    CheckCommandControls(d);
    EXPECT_EQ(shell.Services->ShellLock(), d);
    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(shell.Services->ShellLock());
    EXPECT_EQ(shell.LayerState(), original);
    EXPECT_EQ(shell.History().GetUndoStepCount(), 0);
    ExpectMenusBack(shell, name);
    return;
  }
  CheckTableAndControls(d);
  Cancel(d);
}

namespace {

// The document made ready for the dialog as the walk makes it.
void Prepare(DialogShell& shell, const char* name) {
  SelectWhereNeeded(shell, name);
  MakeOpenable(shell, name);
  ActivateUpperLayerIfNeeded(shell, name);
}

bool PlusMinusAsA(QWidget* d) {
  if (auto* p = dynamic_cast<TParamDialog*>(d)) return p->Traits().PlusMinusAsA;
  auto* c = dynamic_cast<TCommandDialog*>(d);
  return c && c->Traits().PlusMinusAsA;  // the variations' own form: none
}

// The fields a user types into: every line edit that takes text and every text box.
std::vector<QWidget*> TypedFields(QWidget* d) {
  std::vector<QWidget*> fields;
  for (QWidget* w : d->findChildren<QWidget*>()) {
    auto* line = qobject_cast<QLineEdit*>(w);
    if ((line && !line->isReadOnly()) || qobject_cast<QPlainTextEdit*>(w))
      if (w->isEnabledTo(d)) fields.push_back(w);
  }
  return fields;
}
QString TextOf(QWidget* w) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
  return static_cast<QPlainTextEdit*>(w)->toPlainText();
}
void SetTextOf(QWidget* w, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(text);
  else static_cast<QPlainTextEdit*>(w)->setPlainText(text);
}

// "-" typed over the whole text of each field. In a dialog whose traits ask for it, a
// field that does not keep the key gets "A" in its place (a number field refuses it);
// a number field of any other dialog, a number field taking values below zero and a
// text box take it as typed. Every field gets its text back.
void CheckPlusMinus(QWidget* d) {
  const bool asA = PlusMinusAsA(d);
  for (QWidget* w : TypedFields(d)) {
    SCOPED_TRACE(w->objectName().toStdString());
    const QString before = TextOf(w);
    auto* line = qobject_cast<QLineEdit*>(w);
    if (line) line->selectAll();
    else static_cast<QPlainTextEdit*>(w)->selectAll();
    QTest::keyClick(w, '-');
    const bool number = dynamic_cast<TSpinEditBase*>(w);
    if (asA && !KeepsPlusMinus(w)) EXPECT_FALSE(TextOf(w).contains('-'));
    else if (number || !line) EXPECT_EQ(TextOf(w).toStdString(), "-");
    SetTextOf(w, before);
  }
}

// Each field a user can empty, emptied, then OK: the warning, the dialog open, the
// image as it was and no step; the field then gets its text back. A parameter
// dialog's field whose empty text stands for a value takes that value instead.
// Says what the dialog's fields do when emptied, for the table.
const char* CheckEmptyFields(DialogShell& shell, QWidget* d, uint64_t original) {
  auto* param = dynamic_cast<TParamDialog*>(d);
  const char* seen = "no field";
  for (QWidget* w : TypedFields(d)) {
    auto* line = qobject_cast<QLineEdit*>(w);
    std::optional<int> reads;
    if (param) {
      bool bound = false;
      for (const TBoundControl& c : BoundControls(*param))
        if (c.Widget == w) bound = true, reads = c.EmptyReads;
      if (!bound) continue;  // a pattern's file name: the dialog's own rule
    }
    if (!line) continue;  // a text box may be empty
    seen = reads ? "reads a value" : "refused";
    SCOPED_TRACE(w->objectName().toStdString());
    const QString before = line->text();
    shell.Messages.clear();
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    if (reads) {
      Click(d, ButtonsOf(d).Preview);
      EXPECT_FALSE(shell.Said(TextId::GetTrDldGlb1));
      EXPECT_FALSE(line->text().isEmpty());  // the value it read, as the dialog takes it
    } else {
      Click(d, "BOk");
      EXPECT_TRUE(shell.Said(TextId::GetTrDldGlb1));
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(shell.LayerState(), original);
    }
    if (!d->isVisible()) return seen;
    line->setText(before);
  }
  return seen;
}

}  // namespace

// Each registered dialog's keys and empty fields, as a user meets them: "+" and "-"
// become "A" only where the dialog asks for it and never in a text box or a field
// that takes values below zero; an emptied field is refused. Cancel then leaves
// nothing. Prints the dialog's row of the table of these rules.
TEST_P(EveryDialog, KeysAndEmptyFields) {
  DialogShell shell;
  const char* name = GetParam().c_str();
  Prepare(shell, name);
  const uint64_t original = shell.LayerState();
  QWidget* d = shell.OpenForm(name);
  ASSERT_TRUE(d) << name;
  CheckPlusMinus(d);
  const char* fields = CheckEmptyFields(shell, d, original);
  ASSERT_TRUE(d->isVisible());
  Cancel(d);
  EXPECT_EQ(shell.History().GetUndoStepCount(), 0);
  EXPECT_EQ(shell.LayerState(), original);
  auto* param = dynamic_cast<TParamDialog*>(d);
  const bool previews = param || d->findChild<QPushButton*>(QStringLiteral("BApercu"));
  std::printf("| %s | %s | %s | %s |\n", name, PlusMinusAsA(d) ? "yes" : "no", fields,
              !previews ? "no preview" : !param ? "yes (its own)" : param->Traits().ReadsSource ? "no: reads the copy" : "yes");
}

namespace {

// What the bound controls show, one value each.
std::vector<double> Shown(TParamDialog* d) {
  std::vector<double> v;
  for (const TBoundControl& c : BoundControls(*d)) {
    if (auto* s = qobject_cast<QSlider*>(c.Widget)) v.push_back(s->value());
    else if (auto* e = qobject_cast<QLineEdit*>(c.Widget)) v.push_back(e->text().toDouble());
    else if (auto* b = qobject_cast<QCheckBox*>(c.Widget)) v.push_back(b->isChecked());
    else if (auto* combo = qobject_cast<QComboBox*>(c.Widget)) v.push_back(combo->currentIndex());
    else if (auto* pages = qobject_cast<QTabWidget*>(c.Widget)) v.push_back(pages->currentIndex());
    else if (auto* color = dynamic_cast<TColorEdit*>(c.Widget)) v.push_back(color->Color());
    else if (auto* g = qobject_cast<QGroupBox*>(c.Widget))
      for (QRadioButton* r : g->findChildren<QRadioButton*>()) v.push_back(r->isChecked());
  }
  return v;
}

// A preview from the same draws of the random generator: the noise, diffusion and
// jitter of a kernel fall the same way at each.
void SeededPreview(TParamDialog* d) {
  RandSeed(1234);
  d->Preview();
}

}  // namespace

// Two previews of different values, and a third of the same, show what one preview of
// the last values shows over the original: a dialog that restores before each preview,
// and one whose operation reads only the copy taken before the change, alike. Shown
// again with the values it kept, one preview shows the same.
TEST_P(EveryPreviewedDialog, TwoPreviewsShowOne) {
  const char* name = GetParam().c_str();
  DialogShell shell;
  Prepare(shell, name);
  auto* d = dynamic_cast<TParamDialog*>(shell.OpenForm(name));
  ASSERT_TRUE(d) << name;
  SeededPreview(d);
  // every slider three quarters of the way to its farther end, every spin edit a step
  // up; values a dialog refuses for the picture's size give way to the sliders' lower
  // ends
  for (QSlider* s : d->findChildren<QSlider*>()) {
    const int far = s->maximum() - s->value() >= s->value() - s->minimum() ? s->maximum() : s->minimum();
    s->setValue(s->value() + (far - s->value()) * 3 / 4);
  }
  for (TSpinEdit2* e : d->findChildren<TSpinEdit2*>()) QTest::keyClick(e, Qt::Key_Up);
  shell.Messages.clear();
  SeededPreview(d);
  if (shell.Said(TextId::GetTrDldGlb2)) {
    for (QSlider* s : d->findChildren<QSlider*>()) s->setValue(s->minimum());
    SeededPreview(d);
  }
  const uint64_t once = shell.LayerState();
  SeededPreview(d);
  EXPECT_EQ(shell.LayerState(), once);
  const std::vector<double> values = Shown(d);
  const bool kept = d->Traits().Variant == dvFilter && !d->Traits().ResetEachShowing;
  Cancel(d);
  if (!kept) return;
  d = dynamic_cast<TParamDialog*>(shell.OpenForm(name));
  ASSERT_TRUE(d);
  // (a control set at each showing, the outline's opacity, leaves nothing to compare)
  if (Shown(d) == values) {
    SeededPreview(d);
    EXPECT_EQ(shell.LayerState(), once);
  }
  Cancel(d);
}

namespace {

// A field's whole text erased, or replaced at once (as pasted: a live preview sees
// only the value, none of the digits on the way).
void TypeOver(QLineEdit* e, const QString& text) {
  e->setFocus();
  e->selectAll();
  if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Backspace);
  else e->setText(text);
}

// Preview, by its button where it shows.
void PreviewNow(TParamDialog* d) {
  auto* button = Child<QPushButton>(d, ButtonsOf(d).Preview);
  if (button->isVisible() && button->isEnabled()) QTest::mouseClick(button, Qt::LeftButton);
  else d->Preview();
}

}  // namespace

// A refused preview changes nothing else. Over a preview on the image, each bound field
// emptied and each set to its largest value in turn: a preview the dialog refuses (an
// empty field, a size the picture cannot take) says why and leaves the earlier preview
// as it was, and OK refuses the same values, the dialog staying open. Cancel then
// gives the picture back.
TEST_P(EveryPreviewedDialog, RefusedPreviewKeepsTheEarlier) {
  const char* name = GetParam().c_str();
  DialogShell shell;
  Prepare(shell, name);
  const uint64_t original = shell.LayerState();
  auto* d = dynamic_cast<TParamDialog*>(shell.OpenForm(name));
  ASSERT_TRUE(d) << name;
  ChangeAndPreview(shell, d);
  int emptiable = 0, refused = 0;
  for (const TBoundControl& c : BoundControls(*d)) {
    auto* field = dynamic_cast<TSpinEditBase*>(c.Widget);
    if (!field || !field->isEnabledTo(d) || field->isReadOnly()) continue;
    if (!c.EmptyReads) ++emptiable;
    SCOPED_TRACE(field->objectName().toStdString());
    const QString before = field->text();
    const QString largest = QString::number(c.Field.Range.Max);
    for (const QString& typed : {QString(), largest}) {
      if (typed.isEmpty() && c.EmptyReads) continue;
      PreviewNow(d);  // the values as they stand, on the image
      const uint64_t shown = shell.LayerState();
      shell.Messages.clear();
      TypeOver(field, typed);
      PreviewNow(d);
      const TextId said = typed.isEmpty() ? TextId::GetTrDldGlb1 : TextId::GetTrDldGlb2;
      if (!shell.Said(said)) continue;  // taken
      ++refused;
      EXPECT_EQ(shell.LayerState(), shown);
      shell.Messages.clear();
      Click(d, "BOk");
      EXPECT_TRUE(shell.Said(said));
      ASSERT_TRUE(d->isVisible());
      EXPECT_EQ(shell.LayerState(), shown);
    }
    TypeOver(field, before);
  }
  if (emptiable > 0) EXPECT_GT(refused, 0);
  Cancel(d);
  EXPECT_EQ(shell.LayerState(), original);
  EXPECT_EQ(shell.History().GetUndoStepCount(), 0);
}

// A typed number stays the number typed: a table of keys typed into every editable
// list of every dialog and of the tool palette reads back as its digits (no list
// completes "2" into "24" or "20" into "200"; "+", "-" and letters are refused with a
// beep), and a size within every list's range stays as typed when the list is left.
TEST(EveryEditableList, KeepsTheNumberTyped) {
  struct Row {
    const char* Keys;
    const char* Reads;
    int Beeps;
    bool InRange;  // within every list's range: the same once the list is left
  };
  const Row rows[] = {{"20", "20", 0, true},  {"15", "15", 0, true}, {"7", "7", 0, true},
                      {"2", "2", 0, false},   {"1+-H0", "10", 3, true}, {"100", "100", 0, true},
                      {"30", "30", 0, true}};
  std::vector<std::string> seen;
  const auto check = [&](DialogShell& shell, QWidget* owner) {
    for (QComboBox* list : owner->findChildren<QComboBox*>()) {
      if (!list->isEditable()) continue;
      seen.push_back(list->objectName().toStdString());
      SCOPED_TRACE(seen.back());
      for (const Row& r : rows) {
        SCOPED_TRACE(r.Keys);
        list->lineEdit()->selectAll();
        const int beeps = shell.Beeps;
        QTest::keyClicks(list, QLatin1String(r.Keys));
        EXPECT_EQ(list->currentText().toStdString(), r.Reads);
        EXPECT_EQ(shell.Beeps, beeps + r.Beeps);
        QTest::keyClick(list, Qt::Key_Return);  // the list left
        if (r.InRange) {
          EXPECT_EQ(list->currentText().toStdString(), r.Reads);
        }
      }
    }
  };
  {
    DialogShell shell;
    check(shell, &shell.Form->Palette());
  }
  for (const std::string& name : Registered()) {
    DialogShell shell;
    Prepare(shell, name.c_str());
    QWidget* d = shell.OpenForm(name.c_str());
    if (!d) continue;
    check(shell, d);
    if (d->isVisible()) Cancel(d);
  }
  for (const char* list : {"CBTailleBrush", "CBTailleBrush2", "CBTailleBrush3", "CBTaille"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), list), seen.end()) << list;
}

namespace {

// The fields a user types a number into, each on the page that shows it: every writable
// spin edit, and the edit of every editable list.
std::vector<QLineEdit*> NumberFields(QWidget* owner) {
  std::vector<QLineEdit*> fields;
  for (QLineEdit* e : owner->findChildren<QLineEdit*>()) {
    auto* list = qobject_cast<QComboBox*>(e->parentWidget());
    const bool number = dynamic_cast<TSpinEditBase*>(e) || (list && list->isEditable());
    if (!number || e->isReadOnly()) continue;
    for (QWidget* w = e; w && w != owner; w = w->parentWidget())
      if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget())) pages->setCurrentWidget(w);
    if (e->isEnabledTo(owner)) fields.push_back(e);
  }
  QApplication::processEvents();  // the pages shown lay their controls out
  return fields;
}

// The widest text a field shows: a spin edit's ends in its format (as many characters as
// it takes), a list's widest item or as many digits as it takes. Empty: no bound.
QString Widest(QLineEdit* e) {
  QStringList texts;
  if (auto* i = dynamic_cast<TSpinEdit2*>(e); i && i->MinValue() != i->MaxValue())
    texts = {QString::number(i->MinValue()), QString::number(i->MaxValue())};
  if (auto* f = dynamic_cast<TFloatSpinEdit*>(e); f && f->MinValue() != f->MaxValue())
    for (double v : {f->MinValue(), f->MaxValue()})
      texts.push_back(QString::fromStdString(FormatFloat(f->Format().toStdString(), v)));
  if (auto* list = qobject_cast<QComboBox*>(e->parentWidget())) {
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i));
    if (e->maxLength() < 12) texts.push_back(QString(e->maxLength(), QLatin1Char('0')));
  }
  QString widest;
  for (QString t : texts) {
    t = t.left(e->maxLength());
    if (e->fontMetrics().horizontalAdvance(t) > e->fontMetrics().horizontalAdvance(widest)) widest = t;
  }
  return widest;
}

// Whether the text shows whole in the field, the cursor after it: the edit's width less
// its frame, its margins and its own 2 pixels each side.
bool ShowsWhole(QLineEdit* e, const QString& text) {
  const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
  const int room = e->width() - 2 * frame - e->textMargins().left() - e->textMargins().right() - 4;
  return e->fontMetrics().horizontalAdvance(text) + 1 <= room;
}

// Keys typed one by one into the field (a list's reach it through the list), each with
// its character, whatever its script.
void TypeKeys(QLineEdit* e, const QString& text) {
  QWidget* target = qobject_cast<QComboBox*>(e->parentWidget()) ? e->parentWidget() : e;
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void Leave(QLineEdit* e) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(e, &out);
}

// Each pasted text into each field: taken as typing it key by key takes it, or, where
// one of its keys is refused, refused whole with a beep, the field keeping its text;
// once left, a field shows the value it is read as.
void CheckPastes(DialogShell& shell, QWidget* owner, std::vector<std::string>& seen) {
  for (QLineEdit* e : NumberFields(owner)) {
    auto* spin = dynamic_cast<TSpinEditBase*>(e);
    seen.push_back((spin ? e : e->parentWidget())->objectName().toStdString());
    SCOPED_TRACE(seen.back());
    const QString widest = Widest(e);
    EXPECT_TRUE(ShowsWhole(e, widest)) << widest.toStdString() << " in " << e->width() << " pixels";
    const QString before = e->text();
    for (const QString& text : {QStringLiteral("600px"), QStringLiteral("1.5"), QStringLiteral("-5"),
                                QString::fromUtf8("٣٠"), QStringLiteral("600 px"), QStringLiteral("25")}) {
      SCOPED_TRACE(text.toStdString());
      e->setFocus();
      e->selectAll();
      int beeps = shell.Beeps;
      TypeKeys(e, text);
      const QString typed = e->text();
      const bool refused = shell.Beeps > beeps;
      e->setText(before);
      QApplication::clipboard()->setText(text);
      e->selectAll();
      beeps = shell.Beeps;
      QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(e->text().toStdString(), (refused ? before : typed).toStdString());
      EXPECT_EQ(shell.Beeps > beeps, refused);
      Leave(e);
      const QString shown = e->text();
      if (auto* i = dynamic_cast<TSpinEdit2*>(e); i && i->HoldsNumber()) {
        EXPECT_EQ(shown, QString::number(i->CheckValue(i->Value())));
      } else if (auto* f = dynamic_cast<TFloatSpinEdit*>(e); f && f->HoldsNumber()) {
        EXPECT_EQ(shown.toStdString(), FormatFloat(f->Format().toStdString(), f->CheckValue(f->Value())));
      } else if (!spin) {
        for (QChar c : shown) EXPECT_TRUE(c >= QLatin1Char('0') && c <= QLatin1Char('9')) << shown.toStdString();
      }
      e->setText(before);
    }
  }
}

}  // namespace

// A number field takes a pasted text as it takes the text typed, and is wide enough to
// show its largest value: every number field of every dialog and of the tool palette,
// with texts a user may paste ("600px", "1.5", "-5", Arabic-Indic digits, "600 px").
TEST(EveryNumberField, TakesAPasteAsTypedAndShowsItsLargestValue) {
  std::vector<std::string> seen;
  {
    DialogShell shell;
    CheckPastes(shell, &shell.Form->Palette(), seen);
  }
  for (const std::string& name : Registered()) {
    SCOPED_TRACE(name);
    DialogShell shell;
    Prepare(shell, name.c_str());
    QWidget* d = shell.OpenForm(name.c_str());
    if (!d) continue;
    CheckPastes(shell, d, seen);
    if (d->isVisible()) Cancel(d);
  }
  for (const char* field : {"CBTailleBrush", "EdiLineWidth", "CBTaille", "EdiL", "EdiRes", "SETrait"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), field), seen.end()) << field;
}

// A label greys with the field it names: in every registered dialog, each label that
// names a field (its buddy) is enabled exactly while the field is, as the dialog shows
// and as the field is disabled and enabled again.
TEST(EveryDialogLabel, GreysWithItsField) {
  int labels = 0;
  for (const std::string& name : Registered()) {
    SCOPED_TRACE(name);
    DialogShell shell;
    Prepare(shell, name.c_str());
    QWidget* d = shell.OpenForm(name.c_str());
    ASSERT_TRUE(d);
    for (QLabel* label : d->findChildren<QLabel*>()) {
      QWidget* field = label->buddy();
      if (!field) continue;
      ++labels;
      SCOPED_TRACE(field->objectName().toStdString());
      EXPECT_EQ(label->isEnabled(), field->isEnabled());
      const bool was = field->isEnabled();
      field->setEnabled(false);
      EXPECT_FALSE(label->isEnabled());
      field->setEnabled(true);
      EXPECT_EQ(label->isEnabled(), field->isEnabled());
      field->setEnabled(was);
    }
    if (d->isVisible()) Cancel(d);
  }
  EXPECT_GT(labels, 50);
}

// A modal dialog leaves the tool as it found it: every modal command of the table
// opened with each tool of the palette pressed, then cancelled.
TEST(EveryModalDialog, LeavesTheToolAsItFoundIt) {
  std::set<std::string_view> names;
  for (const TDialogCommandRow& row : DialogCommandRows()) {
    if (!row.Modal || !names.insert(row.Name).second) continue;
    SCOPED_TRACE(std::string(row.Name));
    DialogShell shell;
    TCommandSet& commands = shell.Form->Commands();
    // what the commands need: a picture on the clipboard, a layer above the background,
    // a selection over its pixels
    const TBitmap picture(20, 10, pf24bit, RGB(0, 128, 255));
    CopyBitmapWithMask(ClipboardData(), &picture, nullptr);
    shell.Form->UpdateCommandStates();
    if (!commands.IsEnabled(row.Name)) {
      const int i = AddLayerFromBitmap(shell.Services->LayerHost(), "upper", RandomBitmap(40, 30, 8), nullptr,
                                       TPoint{10, 10});
      shell.Doc->Image().SetActiveLayerIndex(i);
      shell.Form->UpdateCommandStates();
    }
    if (!commands.IsEnabled(row.Name)) shell.SelectEllipse(TRect{15, 15, 45, 35});
    ASSERT_TRUE(commands.IsEnabled(row.Name));
    TOutilsForm& palette = shell.Form->Palette();
    int pressed = 0;
    for (int tool = 0; tool < kToolCount; ++tool) {
      palette.SelectTool(tool);
      shell.Form->UpdateCommandStates();
      // a tool not offered on this document, or one under which the command is not (the
      // layer tool hides the selection: showing it again presses the selection tool)
      if (palette.Tool() != TTool(tool) || !commands.IsEnabled(row.Name)) continue;
      ++pressed;
      SCOPED_TRACE(tool);
      ASSERT_TRUE(commands.Trigger(row.Name));
      QWidget* d = QApplication::activeModalWidget();
      ASSERT_TRUE(d);
      // (a command that adds the layer its dialog sets up, a colour layer, takes away
      // the painting tools that layer does not offer, as any new layer does)
      auto* button = palette.findChild<QWidget*>(QLatin1String(ToolRowOf(TTool(tool)).Button));
      ASSERT_TRUE(button);
      const TTool kept = button->isEnabledTo(&palette) ? TTool(tool) : TTool::Selection;
      EXPECT_EQ(palette.Tool(), kept);
      QTest::keyClick(d, Qt::Key_Escape);
      EXPECT_FALSE(d->isVisible());
      EXPECT_FALSE(shell.Services->ShellLock());
      EXPECT_EQ(palette.Tool(), kept);
    }
    EXPECT_GE(pressed, 10);
  }
  EXPECT_GE(names.size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Registered, EveryDialog, ::testing::ValuesIn(Registered()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Registered, EveryPreviewedDialog, ::testing::ValuesIn(Previewed()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
