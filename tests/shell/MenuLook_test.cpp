/*
 * Checks how menu items are spelled, measured and painted by the menu style. ShortCutToText and
 * MenuShortcutText spell shortcuts with the text table's key words. TMenuStyle is built over
 * Fusion in an owner-drawn or desktop look, and the tests measure items, draw single items into
 * images and read the colours back pixel by pixel. Other tests install the look on the application
 * and the command set's menus, then open real menus and edit context menus. Tests that change the
 * text table hold a TTextsGuard, and tests that change the application style restore it before
 * returning.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTextEdit>

#include "pixel/ImgUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/CommandSet.h"
#include "shell/services/MenuLook.h"
#include "shell/services/ShortcutKeys.h"
#include "support/PaintedTexts.h"
#include "support/QtTestApp.h"
#include "support/TextTable.h"

using namespace qm;

namespace {

// Resets the text table when it goes out of scope, so words filled in by one test do not leak into
// later tests, even when an assertion returns early.
struct TTextsGuard {
  ~TTextsGuard() { ResetTextTable(); }
};

// A palette of known colours, so the drawing can be read back pixel by pixel.
QPalette SamplePalette() {
  QPalette pal;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(g, QPalette::Window, QColor(240, 240, 240));
    pal.setColor(g, QPalette::WindowText, QColor(0, 0, 0));
    pal.setColor(g, QPalette::Highlight, QColor(51, 153, 255));
    pal.setColor(g, QPalette::HighlightedText, QColor(255, 255, 255));
    pal.setColor(g, QPalette::Button, QColor(236, 233, 216));
    pal.setColor(g, QPalette::Dark, QColor(160, 160, 160));
  }
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(109, 109, 109));
  return pal;
}

// Converts the Qt colour to a TColor, mixes it through MixColors and converts back, giving the
// exact pixel the style is expected to paint.
QColor MixOf(QColor a, TColor b, int percent) {
  const TColor m = MixColors(RGB(a.red(), a.green(), a.blue()), b, percent);
  return QColor(GetRValue(m), GetGValue(m), GetBValue(m));
}

// A 300 by 22 enabled or disabled plain item using the sample palette, with the application font
// measured for the option.
QStyleOptionMenuItem Item(const QString& text, QStyle::State state) {
  QStyleOptionMenuItem o;
  o.palette = SamplePalette();
  o.state = state;
  o.rect = QRect(0, 0, 300, 22);
  o.text = text;
  o.font = QApplication::font();
  o.font.setStyleStrategy(QFont::NoAntialias);  // text pixels in the pen's colour alone
  o.fontMetrics = QFontMetrics(o.font);
  o.menuItemType = QStyleOptionMenuItem::Normal;
  o.checkType = QStyleOptionMenuItem::NotCheckable;
  return o;
}

// The image starts magenta, a colour the style never paints, so pixels the style leaves untouched
// remain recognisable.
QImage Draw(const QStyle& style, const QStyleOptionMenuItem& o) {
  QImage img(o.rect.size(), QImage::Format_RGB32);
  img.fill(Qt::magenta);
  QPainter p(&img);
  style.drawControl(QStyle::CE_MenuItem, &o, &p);
  return img;
}

// Counts pixels whose lightness is below 100; both edges of the rectangle are included.
int CountDark(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y).lightness() < 100;
  return n;
}

// Counts pixels exactly equal to the given colour, edges included.
int CountColor(const QImage& img, const QRect& r, QColor c) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

}  // namespace

TEST(ShortCutToText, SpellsKeysInTheTextTablesWords) {
  TTextsGuard guard;
  struct TCase {
    TShortcut shortcut;
    const char* text;
  } cases[] = {
      {scCtrl | (vkF1 + 4), "Ctrl+F5"},
      {scShift | scAlt | vkDelete, "Maj+Alt+Suppr"},
      {scCtrl | scShift | 'S', "Maj+Ctrl+S"},  // Shift always first
      {scShift | scCtrl | scAlt | 'C', "Maj+Ctrl+Alt+C"},
      {16459, "Ctrl+K"},
      {vkNumpad0 + 7, "7"},
      {scCtrl | vkNumpad0, "Ctrl+0"},
      {'4', "4"},
      {vkF1 + 23, "F24"},
      {vkBack, "RetArr"},     {vkTab, "Tab"},         {scShift | vkReturn, "Maj+Entrée"},
      {vkEscape, "Echap"},    {vkSpace, "Espace"},    {vkPrior, "PagePréc"},
      {vkNext, "PageSuiv"},   {vkEnd, "Fin"},         {vkHome, "Origine"},
      {vkLeft, "Gauche"},     {vkUp, "Haut"},         {vkRight, "Droite"},
      {vkDown, "Bas"},        {vkInsert, "Ins"},      {scCtrl | vkDelete, "Ctrl+Suppr"},
      {scCtrl | 187, "Ctrl+="},  // a key of the layout, named by the keyboard
      {vkAdd, "Num +"},
      {0, ""},
      {scCtrl, ""},           // modifiers without a key
      {scCtrl | 7, ""},       // a key without a name
  };
  // On failure, the raw shortcut value is printed beside the expected text.
  for (const TCase& c : cases) EXPECT_EQ(ShortCutToText(c.shortcut), c.text) << c.shortcut;

  // The words follow the translation.
  EXPECT_EQ(FillTextByName("GetMnuCtrl", "Strg+"), FillResult::Filled);
  EXPECT_EQ(FillTextByName("GetMnuDel", "Entf"), FillResult::Filled);
  // Both translated words combine: the Ctrl prefix and the Delete name.
  EXPECT_EQ(ShortCutToText(scCtrl | vkDelete), "Strg+Entf");
}

// The style draws ShortCutToText's text for every action's shortcut, from what a menu
// hands it, and spells it again when the texts change.
TEST(MenuLook, EveryActionShowsItsShortcutSpelledOurWay) {
  // Makes sure a QApplication exists before any widget is created.
  test::App();
  TTextsGuard guard;
  QMainWindow window;
  TCommandSet set(&window);
  // what a menu hands the style for an action, spelled as the style draws it
  const auto shown = [](const QAction* a) {
    // An action without a shortcut shows nothing; otherwise Qt's native text is re-spelled by
    // MenuShortcutText, as the style does when drawing.
    return a->shortcut().isEmpty() ? std::string() : MenuShortcutText(a->shortcut().toString(QKeySequence::NativeText)).toStdString();
  };
  int shortcuts = 0;
  for (const TCommandRow& row : CommandRows()) {
    // Only item rows own an action; other kinds of row are skipped.
    if (row.Kind != TCommandKind::Item) continue;
    const QAction* a = set.Action(row.Name);
    ASSERT_TRUE(a) << row.Name;
    EXPECT_EQ(shown(a), ShortCutToText(row.Shortcut)) << row.Name;
    shortcuts += bool(row.Shortcut);
  }
  // Guards against the loop passing trivially if few rows carried shortcuts.
  EXPECT_GT(shortcuts, 40);
  EXPECT_EQ(shown(set.Action("MenuEditionCopier")), "Ctrl+C");
  EXPECT_EQ(shown(set.Action("MenuFichierEnregistrerSous")), "Maj+Ctrl+S");
  // A translation of the key names reaches the actions with the captions.
  FillTextByName("GetMnuShift", "Umschalt+");
  // The new Shift word appears in the actions only after UpdateCaptions spells them again.
  set.UpdateCaptions();
  EXPECT_EQ(shown(set.Action("MenuFichierEnregistrerSous")), "Umschalt+Ctrl+S");
  // Texts that name no key of ours stay as they are.
  EXPECT_EQ(MenuShortcutText("Meta+K"), "Meta+K");
  EXPECT_EQ(MenuShortcutText("n'importe quoi"), "n'importe quoi");
}

TEST(MenuLook, MeasuresItemsWithAndWithoutShortcuts) {
  test::App();
  // TMenuStyle wraps a Fusion style; this one uses the owner-drawn look.
  TMenuStyle style(TMenuLook::OwnerDrawn, QStyleFactory::create("Fusion"));
  const QStyleOptionMenuItem plain = Item("&Ouvrir...", QStyle::State_Enabled);
  const QFontMetrics fm(plain.font);
  const QSize size = style.sizeFromContents(QStyle::CT_MenuItem, &plain, QSize(10, 10), nullptr);
  // The expected width is the caption without its ampersand, plus the width of one X, plus 32
  // pixels.
  EXPECT_EQ(size.width(), fm.horizontalAdvance("Ouvrir...X") + 32);
  EXPECT_EQ(MenuItemWidth(fm, "&Ouvrir...", ""), size.width());
  // A shortcut adds the width of three X characters followed by the shortcut text.
  EXPECT_EQ(MenuItemWidth(fm, "Ouvrir", "Ctrl+O"), fm.horizontalAdvance("OuvrirX") + fm.horizontalAdvance("XXXCtrl+O") + 32);
  // A default item is measured in the bold font it is drawn in.
  QStyleOptionMenuItem bold = plain;
  bold.menuItemType = QStyleOptionMenuItem::DefaultItem;
  // A default item is drawn bold, so it measures wider than the same plain item.
  EXPECT_GT(style.sizeFromContents(QStyle::CT_MenuItem, &bold, QSize(10, 10), nullptr).width(), size.width());

  // A real menu is as wide as its widest item measured with the shortcut spelled our
  // way.
  QWidget owner;
  QMenu menu(&owner);
  menu.setStyle(&style);
  menu.addAction("&Ouvrir...");
  menu.addAction("Enregistrer sous...")->setShortcut(ShortcutToKeySequence(scCtrl | scShift | 'S'));
  menu.addAction("Supprimer")->setShortcut(ShortcutToKeySequence(scShift | scAlt | vkDelete));
  menu.addAction("Page suivante")->setShortcut(ShortcutToKeySequence(scCtrl | vkNext));
  menu.addSeparator();
  // The menu must be shown before its action geometries are laid out.
  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  const QFontMetrics menuFm = menu.fontMetrics();
  int widest = 0;
  for (QAction* a : menu.actions()) {
    if (a->isSeparator()) continue;
    // Qt's key sequence is turned back into a shortcut and spelled our way, which is the text the
    // style measures.
    const QString ours = QString::fromStdString(ShortCutToText(KeySequenceToShortcut(a->shortcut())));
    const int w = MenuItemWidth(menuFm, a->text(), ours);
    widest = std::max(widest, w);
  }
  // The first item's width is compared with the widest item measured with our spelling.
  EXPECT_EQ(menu.actionGeometry(menu.actions()[0]).width(), widest);
  menu.close();

  // Items narrower than the shortcut column are shown all the same, in either look.
  for (TMenuLook look : {TMenuLook::OwnerDrawn, TMenuLook::Desktop}) {
    TMenuStyle lookStyle(look, QStyleFactory::create("Fusion"));
    QMenu shortMenu(&owner);
    shortMenu.setStyle(&lookStyle);
    // A long shortcut paired with short captions makes the shortcut column wider than the brief
    // items.
    shortMenu.addAction("Tout fermer")->setShortcut(ShortcutToKeySequence(scCtrl | scShift | scAlt | vkDelete));
    QAction* brief = shortMenu.addAction("X");
    QAction* sub = shortMenu.addMenu("Y")->menuAction();
    shortMenu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shortMenu));
    EXPECT_GT(shortMenu.actionGeometry(brief).height(), 0);
    EXPECT_GT(shortMenu.actionGeometry(sub).height(), 0);
    // The one-letter item spans the same width as the item with the long shortcut.
    EXPECT_EQ(shortMenu.actionGeometry(brief).width(), shortMenu.actionGeometry(shortMenu.actions()[0]).width());
    shortMenu.close();
  }

  // The widest caption has no shortcut, the others have one: every caption and every
  // shortcut is painted whole, in either look.
  for (TMenuLook look : {TMenuLook::OwnerDrawn, TMenuLook::Desktop}) {
    TMenuStyle lookStyle(look, QStyleFactory::create("Fusion"));
    QMenu mixed(&owner);
    mixed.setStyle(&lookStyle);
    mixed.addAction(QStringLiteral("&Annuler\tCtrl+Z"));
    // The shortcut is written in Qt's spelling after the tab, yet it is expected to be painted as
    // Maj+Ctrl+Z.
    mixed.addAction(QStringLiteral("&Rétablir\tCtrl+Shift+Z"));
    mixed.addAction(QStringLiteral("Insérer un caractère de contrôle Unicode"));
    mixed.addAction(QStringLiteral("Cop&ier"));
    mixed.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mixed));
    // Records the strings painted into it, so the test can check which texts were drawn.
    test::TPaintedTexts painted(mixed.size());
    mixed.render(&painted);
    for (const char* text : {"Annuler", "Ctrl+Z", "Rétablir", "Maj+Ctrl+Z", "Insérer un caractère de contrôle Unicode"})
      EXPECT_TRUE(painted.Texts().contains(QString::fromUtf8(text))) << int(look) << " " << text;
    mixed.close();
  }

  // An item drawn alone, outside a menu, keeps room for its own shortcut.
  TMenuStyle desktop(TMenuLook::Desktop, QStyleFactory::create("Fusion"));
  const QStyleOptionMenuItem alone =
      Item("Enregistrer\t" + ShortcutToKeySequence(scCtrl | 'S').toString(QKeySequence::NativeText), QStyle::State_Enabled);
  test::TPaintedTexts painted(alone.rect.size());
  QPainter p(&painted);
  // No widget is passed, so the style must find room for the shortcut from the option alone.
  desktop.drawControl(QStyle::CE_MenuItem, &alone, &p, nullptr);
  p.end();
  EXPECT_TRUE(painted.Texts().contains("Enregistrer") && painted.Texts().contains("Ctrl+S")) << painted.Texts().toStdString();
}

// What a user sees of one item in each state: the band, the highlight, the colours of
// caption and shortcut.
TEST(MenuLook, DrawsTheBandHighlightAndShortcutColours) {
  test::App();
  TMenuStyle style(TMenuLook::OwnerDrawn, QStyleFactory::create("Fusion"));
  // The grey matches the palette's disabled text colour. The shortcut colour does not appear in
  // the sample palette.
  const QColor menu(240, 240, 240), black(0, 0, 0), white(255, 255, 255), grey(109, 109, 109);
  const QColor shortcut(128, 0, 0), highlight(51, 153, 255);
  const QString text = "Enregistrer\t" + ShortcutToKeySequence(scCtrl | 'S').toString(QKeySequence::NativeText);
  // The left strip, starting at the inset, covers the caption; the right strip, from x 180 to the
  // item's end less the inset, covers the shortcut.
  const QRect left(kMenuItemInset, 0, 120, 22), right(180, 0, 120 - kMenuItemInset, 22);
  struct TCase {
    const char* name;
    QStyle::State state;
    QColor caption, shortcutColor;
    QColor absent;  // a colour no pixel may have
  } cases[] = {
      {"plain", QStyle::State_Enabled, black, shortcut, white},
      {"selected", QStyle::State_Enabled | QStyle::State_Selected, white, white, shortcut},
      {"grayed", QStyle::State_None, grey, grey, shortcut},
      {"grayed and selected", QStyle::State_Selected, grey, grey, white},
  };
  for (const TCase& c : cases) {
    const QImage img = Draw(style, Item(text, c.state));
    EXPECT_GT(CountColor(img, left, c.caption), 10) << c.name;
    EXPECT_GT(CountColor(img, right, c.shortcutColor), 10) << c.name;
    // When caption and shortcut share a colour, the left strip is checked for the case's absent
    // colour instead.
    EXPECT_EQ(CountColor(img, left, c.shortcutColor == c.caption ? c.absent : c.shortcutColor), 0) << c.name;
    // The one-pixel border is left out of the check.
    EXPECT_EQ(CountColor(img, img.rect().adjusted(1, 1, -1, -1), c.absent), 0) << c.name;
    if (c.state & QStyle::State_Selected) {
      // A selected item fills its corner with the palette's highlight colour.
      EXPECT_EQ(img.pixelColor(0, 0), highlight) << c.name;
      // Just inside the edge, a selected item shows a 77 percent mix of the menu colour with the
      // given tint.
      EXPECT_EQ(img.pixelColor(1, 11), MixOf(menu, 0xFF9933, 77)) << c.name;
    } else {
      // An unselected item starts with the band, which is the menu colour mixed with the band
      // tint.
      EXPECT_EQ(img.pixelColor(0, 11), MixOf(menu, kMenuBandTint, kMenuBandPercent)) << c.name;
      // The band ends before x equals kMenuBandWidth, where the plain menu colour begins.
      EXPECT_EQ(img.pixelColor(kMenuBandWidth, 11), menu) << c.name;
    }
  }

  // A checked item carries its tick in the band; a separator is a line fading out.
  QStyleOptionMenuItem checked = Item("Grille", QStyle::State_Enabled);
  checked.checkType = QStyleOptionMenuItem::NonExclusive;
  checked.checked = true;
  QImage img = Draw(style, checked);
  // The tick is drawn as dark pixels within the inset at the item's left.
  EXPECT_GT(CountDark(img, QRect(0, 0, kMenuItemInset, 22)), 3);
  QStyleOptionMenuItem sep = Item("", QStyle::State_Enabled);
  sep.menuItemType = QStyleOptionMenuItem::Separator;
  // A 9-pixel separator puts its line on the middle row, y = 4.
  sep.rect = QRect(0, 0, 300, 9);
  img = Draw(style, sep);
  EXPECT_EQ(img.pixelColor(0, 4), QColor(160, 160, 160));
  // Above the line, the separator still carries the band at its left edge, but not at its right
  // end.
  EXPECT_EQ(img.pixelColor(0, 2), MixOf(menu, kMenuBandTint, kMenuBandPercent));
  EXPECT_EQ(img.pixelColor(299, 2), menu);
}

TEST(MenuLook, InstallsOnTheMenusTheCommandSetBuilds) {
  QApplication& app = test::App();
  const QString before = app.style()->name();
  // Installs a desktop-look TMenuStyle as the application style and turns off the native menu bar.
  InstallMenuLook(app);
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar));
  const auto* desktop = dynamic_cast<TMenuStyle*>(app.style());
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->Look(), TMenuLook::Desktop);
  // A second install keeps the same style object.
  InstallMenuLook(app);  // once is enough
  EXPECT_EQ(app.style(), desktop);

  QMainWindow window;
  TCommandSet set(&window);
  window.setMenuBar(set.MenuBar());
  // Gives the menu bar and its sub-menus the owner-drawn look; the pop-up menu is set separately
  // on the next line.
  InstallOwnerDrawMainMenu(set.MenuBar(), true);
  InstallOwnerDrawMenu(set.Menu("PopImg"));
  auto look = [](const QWidget* w) {
    const auto* s = dynamic_cast<const TMenuStyle*>(w->style());
    return s && s->Look() == TMenuLook::OwnerDrawn;
  };
  EXPECT_TRUE(look(set.MenuBar()));
  EXPECT_TRUE(look(set.Menu("MenuFiltre")));
  EXPECT_TRUE(look(set.Menu("MenuFiltreCouleur")));  // a sub-menu
  EXPECT_TRUE(look(set.Menu("PopImg")));
  // A sub-menu added later takes the look before it opens.
  auto* later = new QMenu("Plus tard", &window);
  set.Menu("MenuFiltre")->addMenu(later);
  EXPECT_FALSE(look(later));
  // Emitting aboutToShow makes the parent restyle sub-menus that were added after the look was
  // installed.
  emit set.Menu("MenuFiltre")->aboutToShow();
  EXPECT_TRUE(look(later));

  // A user opens the File menu: it shows "Maj+Ctrl+S" in the shortcut colour.
  set.SetHandler("MenuFichierEnregistrerSous", [](const TCommandSender&) {});
  window.show();
  QMenu* file = set.Menu("MenuFichier");
  file->popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  const QImage shot = file->grab().toImage();
  // Setting QM_MENU_SHOT saves the captured menu to that path for inspection.
  if (qEnvironmentVariableIsSet("QM_MENU_SHOT")) shot.save(qEnvironmentVariable("QM_MENU_SHOT"));
  const QRect saveAs = file->actionGeometry(set.Action("MenuFichierEnregistrerSous"));
  int dark = 0;
  // Only the right half of the item is scanned, where the shortcut is drawn.
  for (int x = saveAs.center().x(); x < saveAs.right(); ++x)
    for (int y = saveAs.top(); y <= saveAs.bottom(); ++y) {
      const QColor c = shot.pixelColor(x, y);
      // A loose reddish threshold accepts the dark red shortcut colour even where text edges are
      // blended.
      dark += c.red() > 60 && c.green() < 40 && c.blue() < 40;
    }
  EXPECT_GT(dark, 5);
  file->close();
  // Restores the style the application had before, so later tests get the usual look.
  QApplication::setStyle(QStyleFactory::create(before));
}

// Where a window command has the edit's keys (Copier on Ctrl+C...), Qt leaves them out
// of the edit's own menu: every kind of edit names them all the same.
TEST(MenuLook, EveryEditsMenuNamesItsKeys) {
  QApplication& app = test::App();
  const QString before = app.style()->name();
  InstallMenuLook(app);
  QMainWindow window;
  for (QKeySequence::StandardKey key : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
                                        QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll})
    window.addAction(QStringLiteral("commande"))->setShortcut(key);
  auto* area = new QWidget(&window);
  window.setCentralWidget(area);
  QWidget* edits[] = {new QLineEdit("texte", area), new QPlainTextEdit("texte", area), new QTextEdit("texte", area)};
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (QWidget* edit : edits) {
    edit->setFocus();
    QStringList items;
    // Collects the text after the tab of each item, which is the shortcut part, then closes the
    // popup.
    test::WhenPopup([&](QWidget* w) {
      for (QAction* a : static_cast<QMenu*>(w)->actions())
        if (a->text().contains(u'\t')) items << a->text().section(u'\t', 1);
      w->close();
    });
    QWidget* target = edit;
    // Scroll-area edits receive the context menu on their viewport, not on the widget itself.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(edit)) target = scroll->viewport();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &e);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !items.isEmpty(); })) << edit->metaObject()->className();
    // All six standard keys must still be named in the edit's menu.
    EXPECT_EQ(items.size(), 6) << edit->metaObject()->className();
    EXPECT_TRUE(items.contains(QString::fromStdString(ShortCutToText(scCtrl | 'C'))));
  }
  QApplication::setStyle(QStyleFactory::create(before));
}
