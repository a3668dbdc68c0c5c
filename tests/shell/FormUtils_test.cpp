/*
 * Tests the form helpers in shell/services/FormUtils. CreateFormOnce fills a QPointer only while
 * it is null and hands each new form to the hook given to SetFormCreationHook. SetEnabledRecursive
 * sets each child's own disabled attribute. AppendShortcutText adds a bracketed key name to a
 * tooltip. The remaining checks cover the folder and colour button glyphs, the override cursor and
 * the sorted font list. Each test calls test::App() before making any widget.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>

#include "shell/services/FormUtils.h"
#include "support/QtTestApp.h"

using namespace qm;

namespace {
class TSampleForm : public QWidget {
 public:
  // Made counts constructions for the whole process, so the counts checked below hold only while
  // no other test builds this form.
  TSampleForm() { ++Made; }
  static inline int Made = 0;
};
}  // namespace

TEST(FormUtils, CreateFormOnceMakesOneFormAndCallsTheHook) {
  test::App();
  QPointer<TSampleForm> form;
  int hooked = 0;
  // The hook expects form to already hold the new widget when it is called.
  SetFormCreationHook([&](QWidget* w) {
    ++hooked;
    EXPECT_EQ(w, form.data());
  });
  TSampleForm* first = CreateFormOnce(form);
  TSampleForm* second = CreateFormOnce(form);
  EXPECT_EQ(first, second);
  EXPECT_EQ(TSampleForm::Made, 1);
  EXPECT_EQ(hooked, 1);
  // Clearing the hook keeps it out of the rebuild below and out of later tests, since it captures
  // this test's locals by reference.
  SetFormCreationHook({});
  delete form.data();
  // QPointer nulls itself when its widget is deleted, and that null is what lets CreateFormOnce
  // build the form again.
  EXPECT_TRUE(form.isNull());
  CreateFormOnce(form);  // made again once gone
  EXPECT_EQ(TSampleForm::Made, 2);
  delete form.data();
}

TEST(FormUtils, EnablingContainers) {
  test::App();
  QWidget panel;
  auto* group = new QGroupBox(&panel);
  auto* inner = new QCheckBox(group);
  auto* button = new QPushButton(&panel);
  SetEnabledRecursive(&panel, false);
  EXPECT_FALSE(panel.isEnabled());
  EXPECT_TRUE(inner->testAttribute(Qt::WA_Disabled));  // each child is switched itself
  EXPECT_TRUE(button->testAttribute(Qt::WA_Disabled));
  EXPECT_TRUE(group->testAttribute(Qt::WA_Disabled));
  SetEnabledRecursive(&panel, true);
  EXPECT_TRUE(inner->isEnabled());
  EXPECT_TRUE(button->isEnabled());
}

TEST(FormUtils, HintsGlyphsCursorsAndFonts) {
  test::App();
  QPushButton button;
  button.setToolTip("Nouveau");
  QAction item("Nouveau");
  // the keys spelt in the interface's words, whatever the keyboard's
  item.setShortcut(QKeySequence("Ctrl+Shift+N"));
  AppendShortcutText(&button, &item, "");
  EXPECT_EQ(button.toolTip(), "Nouveau [Maj+Ctrl+N]");
  button.setToolTip("Zoom");
  // With no action, the given text stands in for the key name.
  AppendShortcutText(&button, nullptr, "Molette");
  EXPECT_EQ(button.toolTip(), "Zoom [Molette]");

  QPushButton folder, colour;
  SetFolderButtonGlyph(&folder);
  EXPECT_FALSE(folder.icon().isNull());
  EXPECT_FALSE(folder.toolTip().isEmpty());
  SetColorButtonGlyph(&colour);
  EXPECT_FALSE(colour.icon().isNull());
  EXPECT_FALSE(colour.toolTip().isEmpty());

  SetCursorById(Qt::WaitCursor);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  SetCursorById(Qt::CrossCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  SetCursorById(Qt::ArrowCursor);
  // Arrow removes the override entirely, so Wait then Cross replaced each other instead of
  // stacking.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  QComboBox fonts;
  FillFontList(&fonts);
  if (fonts.count() == 0) GTEST_SKIP() << "no scalable fonts on this machine";
  // Each neighbouring pair is compared, so the whole list must be in case-insensitive order.
  for (int i = 1; i < fonts.count(); ++i)
    EXPECT_LE(fonts.itemText(i - 1).compare(fonts.itemText(i), Qt::CaseInsensitive), 0);
  // The list starts on Arial when it is present, otherwise on its first entry.
  if (fonts.findText("Arial") >= 0)
    EXPECT_EQ(fonts.currentText(), "Arial");
  else
    EXPECT_EQ(fonts.currentIndex(), 0);
}
