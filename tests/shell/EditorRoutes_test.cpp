// The roads a user takes through the real main window that end in another part of the
// editor: the full-screen view walking the folder, the work area's pop-up, the selection
// guides from a double click, the palette docked from the Preferences, the tool bars'
// glyphs, the JPEG options judged on the document, the image browser's first folder,
// the redo branch after a change of the layers, the transform frame's handles, the
// layer strip read aloud, the program ended by SIGTERM.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QThread>
#include <QWheelEvent>
#include <csignal>
#include <filesystem>
#include <set>

#include "document/SelectionFile.h"
#include "imagefiles/JpegCodec.h"
#include "pixel/ColorAdjust.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/AppPaths.h"
#include "platform/texts/TextUtils.h"
#include "shell/browser/FullScreen.h"
#include "shell/palette/ToolPalette.h"
#include "shell/services/Prefs.h"
#include "support/MainFormFixture.h"
#include "support/TestImages.h"
#include "support/ShellAccess.h"
#include "support/JpegBytes.h"
#include "views/CompressForms.h"
#include "views/LayerNavigator.h"

using namespace qm;
using namespace qm::test;

namespace {

// Maps an image pixel to the view's client coordinates through the view's own mapping, so a click
// at the result lands on that pixel whatever the zoom or scroll.
QPoint ClientOf(TNewImgForm& w, int x, int y) {
  const TPoint p = w.View().ImageToClientPoint(TPoint{x, y});
  return QPoint(p.X, p.Y);
}

// Searches the top-level widgets for a TPeForm and returns the first one found, or nullptr when
// none exists.
TPeForm* FullScreenView() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* pe = dynamic_cast<TPeForm*>(w)) return pe;
  return nullptr;
}

// Sends a synthetic wheel event at the widget's centre, with the whole move in the vertical angle
// delta (one notch is 120; a negative value turns the wheel down). sendEvent delivers it
// synchronously, so its effect can be checked as soon as this returns.
void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(target, &e);
}

// Calls act once a visible widget of that class shows, from the event loop a command
// waits in.
template <class T>
void WhenVisible(std::function<void(T*)> act) {
  // The finder runs again on each check and returns the first visible T; the action then casts
  // back with static_cast, which holds because the finder only ever hands over a T.
  WhenShown(
      []() -> QWidget* {
        // allWidgets also holds hidden and half-built widgets, so isVisible is what tells the
        // dialog actually on screen apart from the others.
        for (QWidget* w : QApplication::allWidgets())
          if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
        return nullptr;
      },
      [act](QWidget* w) { act(static_cast<T*>(w)); });
}

}  // namespace

// Three pictures lie in one folder and the editor opens the middle one, b.png, so the walk can go
// both forward and back from its first position.
TEST(EditorRoutes, FullScreenWalksTheFolderWithTheToolsMenusNavigation) {
  Editor e;
  TempFolder pictures("walk");
  for (const char* name : {"a.png", "b.png", "c.png"}) WritePicture(pictures.File(name), Picture(40, 30, name[0]));
  TMainForm& form = e.Start({pictures.File("b.png")});
  ASSERT_TRUE(form.Commands().Trigger("MenuZoomPe"));
  TPeForm* pe = FullScreenView();
  ASSERT_TRUE(pe && pe->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowActive(pe));  // the keys go to the view, not to the menus
  // The walk is read from the active document's file name, so each key must change the shown
  // document and not only the full-screen view's picture.
  auto shown = [&] { return ExtractFileName(e.Services().GetActiveFileName()); };
  auto info = [&] { return pe->PnlInfos->text().toStdString(); };
  // The info line reads the name, then the size as width x height, then the zoom, which is 100%
  // for a picture this small.
  EXPECT_EQ(info(), "b.png (40x30, 100%)");

  // The page keys, Home and End, and the wheel: the same window shows the next file.
  const struct {
    int key;
    const char* file;
  } steps[] = {{Qt::Key_PageDown, "c.png"}, {Qt::Key_Home, "a.png"}, {Qt::Key_End, "c.png"}, {Qt::Key_PageUp, "b.png"}};
  for (const auto& s : steps) {
    // The key goes straight to the view, which the wait for an active window above made sure of;
    // Qt::Key(s.key) only restores the enum type stored as an int.
    QTest::keyClick(pe, Qt::Key(s.key));
    EXPECT_EQ(shown(), s.file) << s.key;
    EXPECT_EQ(info(), std::string(s.file) + " (40x30, 100%)");
  }
  // Wheel down (-120) moves forward from b to c, and wheel up moves back to b, so a full notch
  // turns one page each way.
  Wheel(pe, -120);
  EXPECT_EQ(shown(), "c.png");
  Wheel(pe, 120);
  EXPECT_EQ(shown(), "b.png");
  // The whole walk keeps a single document window, which the next file replaces rather than adding
  // a new window each time.
  EXPECT_EQ(e.Services().Windows().Count(), 1);
  QTest::keyClick(pe, Qt::Key_Escape);
  EXPECT_FALSE(pe->isVisible());

  // A document never saved has no folder to walk.
  e.NewDocument(Picture(20, 20, 9));
  // With an unsaved document active, PageDown finds no folder: the untitled document stays shown,
  // and the two windows are still the only ones.
  ASSERT_TRUE(form.Commands().Trigger("MenuZoomPe"));
  QTest::keyClick(pe, Qt::Key_PageDown);
  EXPECT_EQ(e.Services().GetActiveImgForm()->windowTitle().toStdString(), "Sans titre 1");
  EXPECT_EQ(e.Services().Windows().Count(), 2);
  QTest::keyClick(pe, Qt::Key_Escape);
}

// The right click goes to the MDI area's viewport, the empty work area, where it must open the
// "PopForm" menu; a left click afterwards must leave no popup open.
TEST(EditorRoutes, ARightClickOnTheWorkAreaOpensItsPopupUnlessADialogHoldsTheShell) {
  Editor e;
  TMainForm& form = e.Start();
  QWidget* area = form.Area().viewport();
  QTest::mouseClick(area, Qt::RightButton, {}, QPoint(40, 40));
  QWidget* popup = QApplication::activePopupWidget();
  EXPECT_EQ(popup, form.Commands().Menu("PopForm"));
  if (popup) popup->close();
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_FALSE(QApplication::activePopupWidget());

  // Any widget can serve as the shell lock, and while one is set the same right click opens
  // nothing. The lock is released before the local widget goes out of scope, so the services never
  // keep its address.
  QWidget dialog;
  e.Services().SetShellLock(&dialog);
  QTest::mouseClick(area, Qt::RightButton, {}, QPoint(40, 40));
  EXPECT_FALSE(QApplication::activePopupWidget());
  e.Services().SetShellLock(nullptr);
}

TEST(EditorRoutes, ADoubleClickOnASelectionShapeSwitchesTheSelectionGuides) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  QAction* guides = form.Commands().Action("MenuSelReperes");
  ASSERT_TRUE(guides->isChecked());
  // The ellipse fills the rectangle {40, 30, 160, 120}, whose centre (100, 75) is where the double
  // clicks land: (40+160)/2 = 100 and (30+120)/2 = 75.
  w.Selection().SetShape(ssEllipse);
  w.Selection().SetSelectionRect(TRect{40, 30, 160, 120});
  w.Selection().Show();
  // The guides start checked; each double click inside the shown shape toggles them, so the second
  // click restores the first state.
  QTest::mouseDClick(w.View().viewport(), Qt::LeftButton, {}, ClientOf(w, 100, 75));
  EXPECT_FALSE(guides->isChecked());
  QTest::mouseDClick(w.View().viewport(), Qt::LeftButton, {}, ClientOf(w, 100, 75));
  EXPECT_TRUE(guides->isChecked());
}

// The layer strip reports a List role, with its children in the order of the strip, top layer
// first: the added "Calque 1" at index 0 is selected as the active layer, and the background
// "Fond" is at index 1.
TEST(EditorRoutes, TheLayerStripReadsAsAListOfItsLayersAndThePaletteAsItsTools) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(120, 90, 20));
  e.AddLayer(90);
  QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&w.Navigator());
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->role(), QAccessible::List);
  ASSERT_GE(strip->childCount(), 2);
  EXPECT_EQ(strip->child(0)->text(QAccessible::Name).toStdString(), "Calque 1");
  EXPECT_EQ(strip->child(1)->text(QAccessible::Name).toStdString(), "Fond");
  EXPECT_TRUE(strip->child(0)->state().selected);
  EXPECT_FALSE(strip->child(1)->state().selected);
  EXPECT_EQ(strip->indexOfChild(strip->child(1)), 1);

  // The fifteen tools by their captions.
  std::vector<std::string> names;
  // Only checkable buttons whose object name starts with "Btn" count as tools; among them every
  // accessible name must be filled in, and two of them are checked by caption.
  for (QAbstractButton* b : form.Palette().findChildren<QAbstractButton*>())
    if (b->objectName().startsWith("Btn") && b->isCheckable()) names.push_back(b->accessibleName().toStdString());
  ASSERT_EQ(names.size(), 15u);
  EXPECT_NE(std::find(names.begin(), names.end(), "Outil Sélection"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Outil Gestionnaire de calques"), names.end());
  EXPECT_EQ(std::count(names.begin(), names.end(), ""), 0);
}

TEST(EditorRoutes, ThePreferencesDockThePaletteAtOnceAndTheSidePanelsGiveWay) {
  Editor e;
  TMainForm& form = e.Start();
  // The palette is shown and the browser opened first, so the Preferences change both a visible
  // palette and a side panel that must move its buttons.
  form.Palette().ShowPalette();
  ASSERT_TRUE(form.Commands().Trigger("MenuExplore"));
  TExplorForm* browser = Browser(form);
  ASSERT_TRUE(browser);
  QToolBar* plugins = form.Commands().ToolBar("ToolBar4");
  for (int alignment : {1, 0, 2}) {
    // The handler runs from the modal loop of the Preferences dialog: it picks the alignment's
    // radio button and confirms, all before Trigger returns below.
    WhenModal([alignment](QWidget* w) {
      auto* prefs = dynamic_cast<TPrefForm*>(w);
      ASSERT_TRUE(prefs);
      prefs->PosOutils->button(alignment)->click();
      prefs->BOkClick();
    });
    ASSERT_TRUE(form.Commands().Trigger("MenuParams"));
    EXPECT_EQ(form.Palette().GetPaletteAlignment(), alignment);
    // Alignment 1 sends the "ToolBar4" tool bar to the right area, while 0 and 2 both keep it on
    // the left.
    EXPECT_EQ(form.toolBarArea(plugins), alignment == 1 ? Qt::RightToolBarArea : Qt::LeftToolBarArea);
    // The dock and the tool bar move after the layout is redone, so pending events must run before
    // the x positions of the browser's widgets are compared.
    QApplication::processEvents();
    // the browser's buttons on the side away from a palette docked left
    const bool buttonsRight = browser->ToolBar->x() > browser->List->x();
    EXPECT_EQ(buttonsRight, alignment == 1) << alignment;
  }
}

TEST(EditorRoutes, TheToolBarsShowShadedGlyphsAndGreyOnesWhenDisabled) {
  for (bool advanced : {true, false}) {
    Editor e;
    // An empty settings text keeps the default, which is the advanced display; the written
    // [Params] key turns it off for the second run.
    e.WriteSettings(advanced ? "" : "[Params]\nAdvancedDisplay=0\n");
    TMainForm& form = e.Start();
    // the glyph as the command table gives it (its resource is there once a window is)
    const QImage plain = QIcon(":/commands/save.xpm").pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(plain.isNull());
    const QIcon icon = form.Commands().Action("MenuFichierEnregistrer")->icon();
    const QImage normal = icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled = icon.pixmap(16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    // Without the advanced display the action's icon is the resource glyph unchanged, and only the
    // advanced display draws the shadow and the grey below.
    if (!advanced) {
      EXPECT_EQ(normal, plain);
      continue;
    }
    const QColor face = QApplication::palette().color(QPalette::Button);
    int shadows = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QRgb p = plain.pixel(x, y);
        // the glyph itself unchanged; under it, one pixel down and right, a third of black
        if (qAlpha(p) == 255) EXPECT_EQ(normal.pixel(x, y), p) << x << "," << y;
        // A shadow pixel is looked for only where the glyph is transparent but its neighbour one
        // pixel up and left is opaque, the spot that the glyph shifted down and right would cover.
        if (qAlpha(p) == 0 && x > 0 && y > 0 && qAlpha(plain.pixel(x - 1, y - 1)) == 255) {
          EXPECT_EQ(qAlpha(normal.pixel(x, y)), 84) << x << "," << y;
          ++shadows;
        }
        // grey: the mean of the channels moved halfway toward the button face
        const int m = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
        // The disabled glyph keeps each pixel's alpha; for an opaque pixel every channel becomes m
        // + (face - m) * 50 / 100, for example m = 90 with a face channel of 240 gives 90 + 150 *
        // 50 / 100 = 165.
        const QRgb g = disabled.pixel(x, y);
        EXPECT_EQ(qAlpha(g), qAlpha(p));
        if (qAlpha(p) == 255)
          EXPECT_EQ(QColor(g), QColor(m + (face.red() - m) * 50 / 100, m + (face.green() - m) * 50 / 100,
                                      m + (face.blue() - m) * 50 / 100))
              << x << "," << y;
      }
    EXPECT_GT(shadows, 0);
  }
}

// The options dialog stays modeless while the save command waits. The shell lock names the dialog,
// so a second save is refused, yet the document can still be zoomed to judge the preview.
TEST(EditorRoutes, TheJpegOptionsWaitModelessWhileTheDocumentIsZoomedAndHoldTheShell) {
  Editor e;
  TempFolder pictures("jpegopts");
  TMainForm& form = e.Start();
  const TBitmap picture = Picture(300, 200, 40);
  TNewImgForm& w = e.NewDocument(picture);
  const double zoom = w.View().Zoom();
  const std::string jpeg = pictures.File("vue.jpg");
  bool asked = false;
  WhenVisible<TJPGCompressForm>([&](TJPGCompressForm* d) {
    asked = true;
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ(e.Services().ShellLock(), d);
    EXPECT_FALSE(form.Commands().Trigger("MenuFichierEnregistrerSous"));  // the shell is held
    // the document can be zoomed to judge the preview
    Wheel(w.View().viewport(), 120, Qt::ControlModifier);
    EXPECT_NE(w.View().Zoom(), zoom);
    d->TBN->setValue(20);
    d->BApercu->click();
    d->BOk->click();
  });
  // The handlers are queued before the command: this one answers the save dialog with the path,
  // and the one above then answers the JPEG options that follow it.
  WhenSaveDialogSaveAs(jpeg);
  ASSERT_TRUE(form.Commands().Trigger("MenuFichierEnregistrerSous"));
  EXPECT_TRUE(asked);
  // Once the save ends, the lock is released, the editor is no longer busy and the document counts
  // as saved.
  EXPECT_FALSE(e.Services().ShellLock());
  EXPECT_FALSE(e.Services().IsBusy());
  EXPECT_FALSE(w.IsImageModified());
  // written at the quality chosen
  const std::vector<uint8_t> expected = WriteJpegMemory(picture, TJpegWriteOptions{20, false});
  // The file is not compared byte for byte: the same picture is encoded in memory at quality 20
  // and decoded, and its pixels must equal the pixels read back from the written file.
  TBitmap decoded;
  ReadJpegBytes(expected.data(), expected.size(), decoded);
  EXPECT_TRUE(SameBitmaps(ReadPicture(jpeg), decoded));
}

TEST(EditorRoutes, TheImageBrowserOpensOnTheImagesFolderElseTheOpenFolder) {
  for (bool document : {true, false}) {
    Editor e;
    TempFolder pictures("browse");
    WritePicture(pictures.File("dune.png"), Picture(30, 20, 3));
    // With a document, the browser must open on the folder of that document; without one, it opens
    // on the OpenDir kept in the settings.
    TMainForm& form = e.Start(document ? std::vector<std::string>{pictures.File("dune.png")}
                                       : std::vector<std::string>{});
    // with a document, the user's F5: the first press shows the browser filled
    if (document) {
      QTest::keyClick(&form, Qt::Key_F5);
    } else {
      ASSERT_TRUE(form.Commands().Trigger("MenuExplore"));
    }
    ASSERT_TRUE(Browser(form) && Browser(form)->isVisible());
    WaitUntilLoaded(*Browser(form));
    const std::string expected = document ? pictures.Path.string() : ShellSettings(form).OpenDir;
    // The folder the browser keeps ends with a separator, so the expected path gets one added
    // before the comparison.
    EXPECT_EQ(Browser(form)->Folder(), AddTrailingBackslash(expected)) << document;
    if (document) EXPECT_EQ(Browser(form)->List->count(), 1);
  }
}

// Each round makes a redo step by blurring and undoing, then changes the layers through a road
// that records no step of its own; the redo must then be gone from the menu state, from Trigger
// and from the step count.
TEST(EditorRoutes, AChangeOfTheLayersWithoutAStepDropsTheRedoBranch) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(120, 90, 10));
  const TBitmap before = w.Image().Layers[0].Image.Clone();
  struct Change {
    const char* name;
    std::function<void()> run;
  };
  const Change changes[] = {
      {"a colour layer", [&] { ASSERT_TRUE(form.Commands().Trigger("MenuCalqueCouleur")); }},
      {"a duplicate", [&] { ASSERT_TRUE(form.Commands().Trigger("MenuCalqueDupliquer")); }},
      {"a layer dragged below another", [&] { w.Navigator().MoveLayerRow(w.Image().GetLayerCount() - 1, 1); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(form.Commands().Trigger("MenuFiltreFlou"));
    ASSERT_TRUE(form.Commands().Trigger("MenuEditionUndo"));
    ASSERT_TRUE(form.Commands().IsEnabled("MenuEditionRedo"));
    const int steps = w.History().GetUndoStepCount();
    // The last layer is made active before the change so the change works on the top of the stack;
    // index 0 is restored after it so the next blur works on the background again.
    w.Image().SetActiveLayerIndex(w.Image().GetLayerCount() - 1);
    c.run();
    form.UpdateCommandStates();
    EXPECT_FALSE(form.Commands().IsEnabled("MenuEditionRedo"));
    EXPECT_FALSE(form.Commands().Trigger("MenuEditionRedo"));
    // The count falls by exactly one, the dropped redo step, while the undone blur leaves the
    // background as it was before.
    EXPECT_EQ(w.History().GetUndoStepCount(), steps - 1);
    EXPECT_TRUE(SameBitmaps(w.Image().Layers[0].Image, before));
    EXPECT_TRUE(w.IsImageModified());
    w.Image().SetActiveLayerIndex(0);
  }
}

TEST(EditorRoutes, TheTransformFrameDrawsAndTakesLargeHandles) {
  Editor e;
  TMainForm& form = e.Start();
  // At zoom 1.0 client pixels match image pixels, so the layer's bottom-right corner is at (10+30,
  // 10+20) = (40, 30), and offsets from it are plain pixel counts.
  TNewImgForm& w = e.NewDocument(TBitmap(400, 300, pf24bit, clWhite));
  e.AddLayer(90);  // 30 x 20 at (10, 10)
  w.View().SetZoom(1.0);
  QApplication::processEvents();
  const QImage plain = w.View().viewport()->grab().toImage();
  ASSERT_TRUE(form.Commands().Trigger("MenuCalqueTransformEchelle"));
  ASSERT_TRUE(form.Distortion().IsOpen());
  QApplication::processEvents();
  const QImage framed = w.View().viewport()->grab().toImage();
  // the bottom-right corner's square, 13 pixels wide: its edge 6 pixels out
  const QPoint corner = ClientOf(w, 40, 30);
  EXPECT_NE(framed.pixel(corner + QPoint(6, 6)), plain.pixel(corner + QPoint(6, 6)));
  EXPECT_EQ(framed.pixel(corner + QPoint(8, 8)), plain.pixel(corner + QPoint(8, 8)));
  // taken 7 pixels away, it drags the corner
  QTest::mousePress(w.View().viewport(), Qt::LeftButton, {}, corner + QPoint(7, 7));
  // The drag moves the corner by (20, 10): once confirmed, the layer grows from 30 x 20 to 50 x
  // 30.
  QTest::mouseMove(w.View().viewport(), corner + QPoint(27, 17));
  QTest::mouseRelease(w.View().viewport(), Qt::LeftButton, {}, corner + QPoint(27, 17));
  ASSERT_TRUE(form.Commands().Trigger("PopDistorsionValider"));
  EXPECT_EQ(w.Image().Layers[1].Image.Width(), 50);
  EXPECT_EQ(w.Image().Layers[1].Image.Height(), 30);
}

#ifdef QM_PROGRAM_PATH
TEST(EditorRoutes, SigtermEndsTheProgramAsQuitWithoutAQuestionAndKeepsItsSettings) {
  // The program runs with its own home and runtime folders and the offscreen platform; the runtime
  // folder is limited to its owner, as XDG requires of it.
  TempFolder root("sigterm");
  const std::string home = root.File("home"), run = root.File("run");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  // The settings file holds only one key at the start, so finding it after the exit shows that the
  // program rewrote the file rather than losing it.
  root.Write("home/Quillomatic.ini", "[Params]\nHistory=7\n");
  WritePicture(root.File("plage.png"), Picture(64, 48, 7));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QM_HOME", QString::fromStdString(home));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  // once painted, the program stays until told to end
  program.start(QStringLiteral(QM_PROGRAM_PATH), {QString::fromStdString(root.File("plage.png"))});
  ASSERT_TRUE(program.waitForStarted(10000));
  // the document's strip makes its thumbnail with GraphicsMagick, whose handlers would
  // take the signal: the start is given time to get there
  QThread::msleep(3000);
  ASSERT_EQ(program.state(), QProcess::Running);
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const std::vector<uint8_t> bytes = ReadFileBytes(root.File("home/Quillomatic.ini"));
  const std::string settings(bytes.begin(), bytes.end());
  // The settings keep the given key and gain a [Position] section, which is only there if the
  // program saved its settings while ending.
  EXPECT_NE(settings.find("History=7"), std::string::npos) << settings;
  EXPECT_NE(settings.find("[Position]"), std::string::npos) << settings;
}
#endif

// Two files whose names differ by case only are two files: the browser's action on
// one leaves the other's item in the list.
TEST(EditorRoutes, TheBrowserKeepsTheItemOfANameThatDiffersByCaseOnly) {
  // XDG_DATA_HOME points into the test's home so that the browser's Delete fills a private trash;
  // the variable is put back, or unset, at the end of the test.
  Editor e;
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string savedData = data ? data : "";
  setenv("XDG_DATA_HOME", e.Home.File("share").c_str(), 1);  // the test's own trash
  TMainForm& form = e.Start();
  TempFolder dir("twins");
  // Three files are written, two of them with names that differ only by case; the file names in
  // the list are gathered into a multiset so that a missing or doubled item shows up.
  for (const char* name : {"Photo.jpg", "photo.jpg", "zz.jpg"})
    WriteJpegFile(dir.File(name), Picture(40, 30, 7), TJpegWriteOptions{80, false});
  ASSERT_TRUE(form.Commands().Trigger("MenuExplore"));
  TExplorForm* browser = Browser(form);
  ASSERT_TRUE(browser);
  WaitUntilLoaded(*browser);
  browser->LoadBrowserFolder(dir.Path.string());
  WaitUntilLoaded(*browser);
  const auto names = [&] {
    std::multiset<std::string> out;
    for (int i = 0; i < browser->List->count(); ++i) out.insert(browser->ItemData(i)->FileName);
    return out;
  };
  const auto select = [&](const std::string& file) {
    for (int i = 0; i < browser->List->count(); ++i)
      if (browser->ItemData(i)->FileName == file) browser->List->setCurrentRow(i);
  };
  select(dir.File("Photo.jpg"));
  browser->RunAction(TExplorAction::Delete);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Photo.jpg")));
  EXPECT_EQ(names(), (std::multiset<std::string>{dir.File("photo.jpg"), dir.File("zz.jpg")}));
  // Photo.jpg is written again and the list refreshed, so the Rename below runs with both twins
  // present.
  WriteJpegFile(dir.File("Photo.jpg"), Picture(40, 30, 7), TJpegWriteOptions{80, false});
  browser->RunAction(TExplorAction::Refresh);
  WaitUntilLoaded(*browser);
  select(dir.File("photo.jpg"));
  // The rename's modal dialog gets the new base name without an extension, and the renamed file
  // keeps .jpg.
  WhenModal([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("EdiInput"));
    ASSERT_TRUE(edit);
    edit->setText(QStringLiteral("renommée"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
  });
  browser->RunAction(TExplorAction::Rename);
  EXPECT_TRUE(std::filesystem::exists(dir.File("renommée.jpg")));
  EXPECT_EQ(names(), (std::multiset<std::string>{dir.File("Photo.jpg"), dir.File("renommée.jpg"), dir.File("zz.jpg")}));
  if (data) setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// "Charger cette forme" in the browser's selections folder places the shape as
// Sélection > Charger une forme does: from the popup, by a double click and by Enter.
TEST(EditorRoutes, TheBrowserLoadsAShapeOfTheSelectionsFolder) {
  // The shape saved is an ellipse of 60 x 40, and each of the three roads must place the same
  // shape on the document's selection.
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 4));
  TShapeManager shape;
  const std::string file = UserFolder(TUserFolder::Selections) + "/ovale.qxs";
  ASSERT_TRUE(SaveSelectionToFile(shape, file, ssEllipse, TRect{0, 0, 60, 40}, nullptr));
  ASSERT_TRUE(form.Commands().Trigger("MenuExplore"));
  TExplorForm* browser = Browser(form);
  ASSERT_TRUE(browser && browser->isVisible());
  WaitUntilLoaded(*browser);  // the folder it opens on first
  // The popup's entry moves the browser to the selections folder, where the saved shape must be
  // the only item.
  browser->Popup->findChild<QAction*>("MenuExploreSel")->trigger();
  WaitUntilLoaded(*browser);
  ASSERT_EQ(browser->List->count(), 1);
  QWidget* viewport = browser->List->viewport();
  const QPoint item = browser->List->visualItemRect(browser->List->item(0)).center();
  // A single click first makes the shape's item current, for the popup and the Enter key below.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, item);
  const auto placed = [&](const char* how) {
    EXPECT_TRUE(w.Selection().Visible) << how;
    EXPECT_EQ(w.Selection().ShapeKind, ssEllipse) << how;
    EXPECT_EQ(w.Selection().SelRect.Width(), 60) << how;
    EXPECT_EQ(w.Selection().SelRect.Height(), 40) << how;
    // Hiding the selection after each check lets the next road show it again, so its Visible flag
    // tells whether that road worked.
    ASSERT_TRUE(form.Commands().Trigger("MenuSelSelection"));  // hidden again for the next road
    EXPECT_FALSE(w.Selection().Visible);
  };
  // the popup's entry, as the right click shows it
  WhenPopup([](QWidget* menu) {
    auto* popup = qobject_cast<QMenu*>(menu);
    ASSERT_TRUE(popup);
    QAction* load = popup->findChild<QAction*>("MenuExploreChargerForme");
    ASSERT_TRUE(load && load->isVisible() && load->isEnabled());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(load).center());
  });
  // The right click comes as a context-menu event on the list's viewport; the popup handler queued
  // above clicks the entry from the menu's own loop, so the test waits until the selection shows.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, item, viewport->mapToGlobal(item));
  QApplication::sendEvent(viewport, &rightClick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Selection().Visible; }));
  placed("popup");
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, item);
  placed("double click");
  browser->List->setFocus();
  QTest::keyClick(browser->List, Qt::Key_Return);
  placed("Enter");
  // No road may show a message to the user.
  EXPECT_TRUE(e.Messages.empty()) << e.Messages.front();
}
