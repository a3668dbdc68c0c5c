// The keys a user types into the real main window over a document: every shortcut the
// menus show, the zoom keys, the arrows on a selection and the combine modes of Ctrl
// and Alt.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QTest>
#include <map>

#include "shell/commands/SelectionCommands.h"
#include "shell/commands/ViewCommands.h"
#include "shell/palette/ToolPalette.h"
#include "shell/services/CommandSet.h"
#include "shell/services/CommandTable.h"
#include "support/MainFormFixture.h"
#include "support/ViewTestSupport.h"
#include "support/ShellAccess.h"

using namespace qm;
using namespace qm::test;

namespace {

struct KeysEditor : Editor {
  TNewImgForm* Doc = nullptr;

  TMainForm& StartOnDocument(int w = 300, int h = 200) {
    WriteSettings("[Tools]\nToolsPalette=1\n");
    TMainForm& form = Start();
    Doc = &NewDocument(Picture(w, h, 20));
    Focus();
    return form;
  }
  TMyImageLayered& View() { return Doc->View(); }
  TSelectionControl& Selection() { return Doc->Selection(); }
  void Focus() {
    Form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    View().setFocus();
    QApplication::processEvents();
  }
  QPoint At(int x, int y) {
    const TPoint p = View().ImageToClientPoint(TPoint{x, y});
    return QPoint(p.X, p.Y);
  }
  // The rectangle drawn with the selection tool ("A").
  void DrawRect(const TRect& r) {
    QTest::keyClick(&View(), Qt::Key_A);
    Drag(View(), At(r.Left, r.Top), {At((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), At(r.Right, r.Bottom)});
    ASSERT_TRUE(Selection().Visible);
    ASSERT_EQ(Selection().SelRect, r);
  }
  std::string Status() { return Services().StatusPanel(spStatus)->text().toStdString(); }
};

}  // namespace

TEST(WindowKeys, EveryShortcutTheMenusShowRunsItsCommandAndOnlyIt) {
  KeysEditor e;
  TMainForm& form = e.StartOnDocument();
  TCommandSet& commands = form.Commands();
  // Each row with a shortcut records its runs, whatever the state of the document: the
  // rules that enable the rows have tests of their own.
  std::string ran;
  int runs = 0;
  std::vector<const TCommandRow*> rows;
  for (const TCommandRow& row : CommandRows()) {
    if (row.Kind != TCommandKind::Item || row.Shortcut == 0) continue;
    rows.push_back(&row);
    commands.SetHandler(row.Name, [&ran, &runs, name = row.Name](const TCommandSender&) {
      ran = std::string(name);
      ++runs;
    });
    for (const TCommandRow* r = &row; r && r->Kind != TCommandKind::MenuBar; r = FindCommandRow(r->Parent))
      commands.SetPredicate(r->Name, [] { return true; });
  }
  ASSERT_GT(rows.size(), 40u);

  // No two actions of the window, the document windows' own included, share a key.
  std::map<std::string, std::vector<std::string>> byKey;
  for (QAction* a : form.findChildren<QAction*>()) {
    bool onWidget = false;
    for (QObject* o : a->associatedObjects())
      onWidget = onWidget || (qobject_cast<QWidget*>(o) && !qobject_cast<QMenu*>(o));
    if (!onWidget) continue;
    for (const QKeySequence& k : a->shortcuts())
      byKey[k.toString().toStdString()].push_back(a->objectName().toStdString() + "/" + a->text().toStdString());
  }
  for (const auto& [key, actions] : byKey) EXPECT_EQ(actions.size(), 1u) << key << ": " << ::testing::PrintToString(actions);

  for (const TCommandRow* row : rows) {
    const QKeySequence keys = commands.Action(row->Name)->shortcut();
    ASSERT_FALSE(keys.isEmpty()) << row->Name;
    e.Focus();
    ran.clear();
    runs = 0;
    QTest::keyClick(&e.View(), keys[0].key(), keys[0].keyboardModifiers());
    EXPECT_EQ(ran, row->Name) << keys.toString().toStdString();
    EXPECT_EQ(runs, 1) << row->Name;
  }

  // Typing in a field of the palette runs no command.
  QWidget* width = form.Palette().findChild<QWidget*>(QStringLiteral("EdiLineWidth"));
  ASSERT_TRUE(width);
  form.Palette().SelectTool(TTool::Line);
  width->setFocus();
  ASSERT_TRUE(form.Palette().PaletteEditHasFocus());
  runs = 0;
  QTest::keyClick(width, Qt::Key_W, Qt::ControlModifier);
  QTest::keyClick(width, Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(runs, 0);

  // Ctrl+F4 closes the document window that has the focus, and that one only.
  TNewImgForm& other = e.NewDocument(Picture(80, 60, 90));
  e.Answer = [](const std::string&, int) { return int(mrNo); };  // not saved
  other.View().setFocus();
  QApplication::processEvents();
  QTest::keyClick(&other.View(), Qt::Key_F4, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(e.Services().Windows().Windows(), std::vector<TNewImgForm*>{e.Doc});
}

TEST(WindowKeys, ZoomKeysRunTheViewMenusZoom) {
  KeysEditor e;
  TMainForm& form = e.StartOnDocument(600, 400);
  ASSERT_TRUE(form.Commands().Trigger("MenuZoom100"));
  e.Focus();
  struct Step {
    Qt::Key key;
    double zoom;
  };
  for (const Step& s : {Step{Qt::Key_Plus, 2}, Step{Qt::Key_Equal, 3}, Step{Qt::Key_Minus, 2}, Step{Qt::Key_1, 1}}) {
    QTest::keyClick(&e.View(), s.key);
    EXPECT_EQ(e.View().Zoom(), s.zoom) << QKeySequence(s.key).toString().toStdString();
  }
  QTest::keyClick(&e.View(), Qt::Key_0);
  EXPECT_TRUE(e.Doc->FitToWindow);
  EXPECT_EQ(Views(form).ZoomBox().currentIndex(), kZoomAutoIndex);
}

TEST(WindowKeys, ArrowsMoveAndCtrlArrowsGrowTheSelectionWhateverTheTool) {
  KeysEditor e;
  TMainForm& form = e.StartOnDocument();
  e.DrawRect(TRect{20, 30, 80, 70});
  TMyImageLayered& view = e.View();
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(e.Selection().SelRect, (TRect{21, 38, 81, 78}));
  // Ctrl starts the add mode, and its arrows still grow the right and bottom edges
  QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(e.Selection().SelRect, (TRect{21, 38, 82, 86}));
  EXPECT_EQ(CombineMode(form.Selection()), TCombineMode::None);
  // with a painting tool the overlay ignores the mouse, not the keys
  form.Palette().SelectTool(TTool::Brush);
  e.Focus();
  QTest::keyClick(&view, Qt::Key_Left);
  EXPECT_EQ(e.Selection().SelRect, (TRect{20, 38, 81, 86}));
}

TEST(WindowKeys, TheCombineModeEndsWhenItsKeyIsLostElsewhere) {
  KeysEditor e;
  TMainForm& form = e.StartOnDocument();
  e.DrawRect(TRect{20, 30, 80, 70});
  TMyImageLayered& view = e.View();

  // Alt pressed over the image, released where the menu bar has taken the focus.
  QTest::keyPress(&view, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(e.Status(), "Outil Sélection (-)");
  form.menuBar()->setFocus(Qt::MenuBarFocusReason);
  QTest::keyRelease(form.menuBar(), Qt::Key_Alt, Qt::NoModifier);
  EXPECT_EQ(e.Status(), "Prêt");
  // a drag inside the selection moves it, as without the key
  e.Focus();
  Drag(view, e.At(50, 50), {e.At(55, 52), e.At(60, 55)});
  EXPECT_EQ(e.Selection().SelRect, (TRect{30, 35, 90, 75}));

  // Ctrl held into a shortcut that opens a dialog, released in the dialog.
  QTest::keyPress(&view, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(e.Status(), "Outil Sélection (+)");
  WhenModal([](QWidget* dialog) {
    QTest::keyRelease(dialog, Qt::Key_Control, Qt::NoModifier);
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  });
  QTest::keyPress(&view, Qt::Key_O, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_NE(e.Status(), "Outil Sélection (+)");
  // Esc hides the selection again
  e.Focus();
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_FALSE(e.Selection().Visible);
}

// The page keys, Home and End on the focused opacity bar of the layer page move the
// bar, docked or floating, as they do on a new picture: they never go to the next
// picture of the folder (with its question about the changes).
TEST(WindowKeys, AFocusedTrackBarKeepsItsOwnKeys) {
  Editor e;
  TempFolder pictures("trackbarkeys");
  for (const char* name : {"a.png", "b.png"}) WritePicture(pictures.File(name), Picture(60, 40, name[0]));
  e.Answer = [](const std::string&, int) { return int(mrCancel); };  // a question keeps the picture
  TMainForm& form = e.Start({pictures.File("a.png")});
  TNewImgForm& w = *e.Services().GetActiveImgForm();
  e.AddLayer(60);
  form.Palette().SelectTool(TTool::Layer);
  auto* bar = form.Palette().findChild<QSlider*>("TBAlphaCalque");
  ASSERT_TRUE(bar && bar->isEnabled());
  for (int alignment : {2, 0}) {
    SCOPED_TRACE(alignment);
    form.Palette().SetPaletteAlignment(alignment);
    form.Palette().ShowPalette();
    ASSERT_EQ(form.Palette().isFloating(), alignment == 0);
    QWidget* window = alignment == 0 ? static_cast<QWidget*>(&form.Palette()) : &form;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const struct {
      Qt::Key key;
      int opacity;
    } steps[] = {{Qt::Key_PageDown, 90}, {Qt::Key_PageUp, 100}, {Qt::Key_Home, 10}, {Qt::Key_End, 100}};
    for (const auto& s : steps) {
      bar->setFocus();
      QTest::keyClick(bar, s.key);
      EXPECT_EQ(w.Image().GetActiveLayer()->Opacity, s.opacity) << s.key;
    }
  }
  EXPECT_TRUE(e.Messages.empty());
  EXPECT_EQ(e.Titles(), std::vector<std::string>{"a.png"});
}

// A tool letter typed while a control of the palette has the focus, docked or
// floating, chooses its tool as over the picture; an edit keeps what is typed into it
// and a check box its space.
TEST(WindowKeys, AToolLetterReachesThePictureFromThePalettesControls) {
  KeysEditor e;
  TMainForm& form = e.StartOnDocument();
  TOutilsForm& palette = form.Palette();
  const struct {
    TTool page;
    const char* control;
    bool edit;
  } controls[] = {{TTool::Brush, "CBGrad", false},          {TTool::Brush, "TBDessin", false},
                  {TTool::Blur, "RBGouttePrecis", false},   {TTool::Retouch, "CBRetouche", false},
                  {TTool::Line, "CBLisserLigne", false},    {TTool::Brush, "CBTailleBrush", true},
                  {TTool::Line, "EdiLineWidth", true},      {TTool::Pipette, "EdiHTML", true}};
  for (int alignment : {2, 0}) {
    palette.SetPaletteAlignment(alignment);
    palette.ShowPalette();
    QWidget* window = alignment == 0 ? static_cast<QWidget*>(&palette) : &form;
    for (const auto& c : controls) {
      SCOPED_TRACE(std::to_string(alignment) + " " + c.control);
      palette.SelectTool(c.page);
      auto* control = palette.findChild<QWidget*>(c.control);
      ASSERT_TRUE(control && control->isVisible());
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      control->setFocus();
      QApplication::processEvents();
      ASSERT_TRUE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
      if (auto* box = qobject_cast<QCheckBox*>(control)) {
        const bool checked = box->isChecked();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_NE(box->isChecked(), checked);
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
      EXPECT_EQ(palette.Tool(), c.edit ? c.page : TTool::Pipette);
      if (c.edit) continue;
      // the picture has the focus again: its keys follow
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_P);
      EXPECT_EQ(palette.Tool(), TTool::Brush);
    }
  }
}

// "1" typed over a picture fitted to its window while the main window is not active yet
// (its picture dialog just closed) shows it at 100 %; once the window is active the
// picture keeps its keys.
TEST(WindowKeys, AZoomKeyTypedBeforeTheWindowIsActiveLeavesThePictureItsKeys) {
  KeysEditor e;
  e.StartOnDocument(2400, 1800);
  ASSERT_TRUE(e.Form->Commands().Trigger("MenuZoomAuto"));
  ASSERT_LT(e.View().Zoom(), 1);
  e.Focus();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QTest::keyClick(&e.View(), Qt::Key_1);
  EXPECT_EQ(e.View().Zoom(), 1);
  // the keys the window hears go to its focus: the picture's view, active or not yet
  ASSERT_EQ(e.Form->focusWidget(), &e.View());
  other.close();
  e.Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(e.Form.get()));
  ASSERT_EQ(QApplication::focusWidget(), &e.View());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus);
  EXPECT_LT(e.View().Zoom(), 1);
}
