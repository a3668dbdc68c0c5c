// The Tools menu as a user meets it: stepping through a folder's images in one window,
// the keys a focused edit keeps, the wallpaper question.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <filesystem>

#include "document/LayerOps.h"
#include "imagefiles/FileDispatch.h"
#include "platform/core/Messages.h"
#include "platform/texts/AppPaths.h"
#include "platform/texts/UiTexts.h"
#include "shell/main/MainForm.h"
#include "shell/services/CommandSet.h"
#include "shell/services/CommandTable.h"
#include "support/QtTestApp.h"
#include "views/GifAnimForm.h"
#include "support/TempFiles.h"
#include "support/ShellAccess.h"
#include "support/TextTable.h"

using namespace qm;
using namespace qm::test;

namespace {

struct Editor {
  TempFolder Home{"tools"};
  std::vector<std::string> Messages;
  int Answer = mrYes;
  std::unique_ptr<TMainForm> Form;

  explicit Editor(TMainForm::TStartOptions options = TMainForm::TStartOptions()) {
    App();
    setenv("QM_HOME", Home.Path.c_str(), 1);
    SetMessageHandler([this](const std::string& text, int, int, const std::string&) {
      Messages.push_back(text);
      return Answer;
    });
    Form = std::make_unique<TMainForm>(std::move(options));
    Form->resize(900, 600);
    Form->show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return FirstPaintDone(*Form); }, 20000));
  }
  ~Editor() {
    Form.reset();
    SetMessageHandler({});
    unsetenv("QM_HOME");
  }
  std::string Active() { return Form->Services().GetActiveFileName(); }
};

}  // namespace

TEST(ToolsCommands, StepsThroughTheFolderInOneWindowAndLeavesEditsTheirKeys) {
  Editor e;
  TempFolder pictures("navigation");
  std::vector<std::string> names;
  for (const char* n : {"a.bmp", "b.png", "c.bmp", "d.png"}) {
    TBitmap b(12, 9, pf24bit, RGB(n[0], 50, 90));
    names.push_back(pictures.File(n));
    ASSERT_EQ(SavePicture(names.back(), b, TSaveRequest{}).Result, frDone);
  }
  pictures.Write("notes.txt", "not a picture");
  TMainForm& form = *e.Form;
  ASSERT_TRUE(form.Files().OpenImageFile(names[1], true, true));
  TNewImgForm* window = form.Services().GetActiveImgForm();
  const struct {
    const char* Item;
    std::string Expected;
  } steps[] = {
      {"MenuNaviguerSuivant", names[2]},  {"MenuNaviguerDernier", names[3]},
      {"MenuNaviguerSuivant", names[3]},  // none after the last: nothing happens
      {"MenuNaviguerPremier", names[0]},  {"MenuNaviguerPrecedent", names[0]},
      {"MenuNaviguerSuivant", names[1]},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(form.Commands().Trigger(step.Item)) << step.Item;
    EXPECT_EQ(e.Active(), step.Expected) << step.Item;
    EXPECT_EQ(form.Services().GetActiveImgForm(), window);
  }
  EXPECT_EQ(form.Services().Windows().Count(), 1);
  EXPECT_TRUE(e.Messages.empty());

  // A changed image asks first; Cancel keeps it where it is.
  form.Services().Operations().BeginUndoableOperation(ukWholeImage, "Essai");
  e.Answer = mrCancel;
  ASSERT_TRUE(form.Commands().Trigger("MenuNaviguerSuivant"));
  EXPECT_EQ(e.Active(), names[1]);
  EXPECT_EQ(e.Messages.size(), 1u);
  e.Answer = mrNo;
  ASSERT_TRUE(form.Commands().Trigger("MenuNaviguerSuivant"));
  EXPECT_EQ(e.Active(), names[2]);

  // The keys: PgDn and End step through the folder, unless an edit has the focus.
  QLineEdit* edit = new QLineEdit(QStringLiteral("zoom 100"), form.statusBar());
  edit->show();
  edit->setFocus();
  edit->setCursorPosition(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));
  for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_End}) QTest::keyClick(edit, key);
  EXPECT_EQ(edit->cursorPosition(), edit->text().size());
  EXPECT_EQ(e.Active(), names[2]);
  EXPECT_EQ(e.Messages.size(), 2u);  // the two questions of the changed image, no more
  window->View().setFocus();
  QTest::keyClick(&window->View(), Qt::Key_End);
  EXPECT_EQ(e.Active(), names[3]);

  // Opening it in the desktop's program: when the desktop's opener finds no program for
  // the type, the user is told once it has answered; so are Aide, Site web and Forum.
  {
    TempFolder bin("openerbin");
    const std::string opener = bin.Write("xdg-open", "#!/bin/sh\nexit 4\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", bin.Path.c_str(), 1);
    for (const char* command : {"MenuShell", "MenuAideWeb", "MenuAideForum"}) {
      SCOPED_TRACE(command);
      e.Messages.clear();
      ASSERT_TRUE(form.Commands().Trigger(command));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !e.Messages.empty(); }));
      EXPECT_EQ(e.Messages, std::vector<std::string>{Tr(TextId::GetTrDlgExplore2)});
    }
    setenv("PATH", path.c_str(), 1);
  }

  // A file gone from the disk says so at once, and the window stays on it.
  std::filesystem::remove(names[3]);
  e.Messages.clear();
  ASSERT_TRUE(form.Commands().IsEnabled("MenuShell"));
  ASSERT_TRUE(form.Commands().Trigger("MenuShell"));
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0], Tr(TextId::GetTrDlgExplore2));
  EXPECT_EQ(e.Active(), names[3]);
}

TEST(ToolsCommands, TheWallpaperIsSetOnlyWhenTheUserSaysYes) {
  {
    Editor plain;
    EXPECT_FALSE(plain.Form->Commands().IsEnabled("MenuPapierPeintCentrer"));  // no wallpaper device
  }
  // The desktop's side is the devices' (it records what the shell asks of it here).
  std::vector<std::pair<bool, bool>> calls;
  TMainForm::TStartOptions options;
  options.Devices = [&](TDialogHost&) {
    TDeviceCommands devices;
    devices.SetDesktopWallpaper = [&](const TBitmap& b, const std::string& file, bool tile, bool fit) {
      EXPECT_EQ(b.Width(), 16);
      EXPECT_EQ(file, TToolsCommands::WallpaperFile());
      calls.emplace_back(tile, fit);
      return true;
    };
    return devices;
  };
  Editor e(std::move(options));
  TMainForm& form = *e.Form;
  TBitmap b(16, 8, pf24bit, RGB(1, 2, 3));
  form.Services().CreateImageWindow(&b, nullptr, 16777216, true, "");
  e.Answer = mrNo;
  ASSERT_TRUE(form.Commands().Trigger("MenuPapierPeintMosaique"));
  EXPECT_EQ(e.Messages, std::vector<std::string>{Tr(TextId::GetTrDlgMain2)});
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(std::filesystem::exists(TToolsCommands::WallpaperFile()));
  e.Answer = mrYes;
  ASSERT_TRUE(form.Commands().Trigger("MenuPapierPeintMosaique"));
  ASSERT_TRUE(form.Commands().Trigger("MenuPapierPeintAjuster"));
  EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

// The wallpaper's file is in the data folder under the module's name for it, never a
// path of the module's own, never the folder itself.
TEST(ToolsCommands, TheWallpapersFileNameNeverLeavesTheDataFolder) {
  App();
  const std::pair<const char*, const char*> rows[] = {
      {"", "Papier-peint-Quillomatic.bmp"},     {"wallpaper.bmp", "wallpaper.bmp"},
      {"../../evil.bmp", "evil.bmp"},           {"/tmp/", "Papier-peint-Quillomatic.bmp"},
      {"..", "Papier-peint-Quillomatic.bmp"},
  };
  for (const auto& [text, name] : rows) {
    SCOPED_TRACE(text);
    ResetTextTable();
    FillTextByName("GetTrWallpaperFileName", text);
    EXPECT_EQ(TToolsCommands::WallpaperFile(), DataFolder() + "/" + name);
  }
  ResetTextTable();
}

// Outils > Gif animé holds the shell while it shows: the Calque menu cannot take a layer
// from under its list, no button of the tool bars offers to run, and its Annuler gives
// the shell back. A long layer name is shortened in its list, the editor as wide as
// before.
TEST(ToolsCommands, TheAnimatedGifEditorHoldsTheShellWhileShown) {
  Editor e;
  TMainForm& form = *e.Form;
  TShellServices& services = form.Services();
  const TBitmap picture(40, 30, pf24bit, RGB(10, 200, 30));
  ASSERT_TRUE(services.CreateImageWindow(&picture, nullptr, 16777216, true, ""));
  for (int i = 0; i < 2; ++i)
    AddLayerFromBitmap(services.LayerHost(), "#", TBitmap(10, 10, pf24bit, RGB(200, 0, 0)), TBitmap(), TPoint{5, 5});
  form.UpdateCommandStates();
  QAction* deleteLayer = form.Commands().Action("MenuCalqueSupprimer");
  ASSERT_TRUE(deleteLayer->isEnabled());
  ASSERT_TRUE(form.Commands().Trigger("MenuGifAnim"));
  auto* editor = form.findChild<QDialog*>(QStringLiteral("GifAnimForm"));
  ASSERT_TRUE(editor && editor->isVisible());
  EXPECT_EQ(services.ShellLock(), editor);
  EXPECT_FALSE(deleteLayer->isEnabled());
  for (const TCommandRow& row : CommandRows()) {
    const TCommandRow* bar = FindCommandRow(row.Parent);
    if (bar && bar->Kind == TCommandKind::ToolBar && form.Commands().Action(row.Name))
      EXPECT_FALSE(form.Commands().IsEnabled(row.Name)) << row.Name;
  }
  const int width = editor->width();
  QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("BAnnuler")), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(services.ShellLock(), nullptr);
  EXPECT_TRUE(deleteLayer->isEnabled());
  EXPECT_TRUE(form.Commands().IsEnabled("BtnSymVert"));
  std::string name;
  for (int i = 0; i < 12; ++i) name += "Un nom de calque assez long ";
  services.GetActiveImgForm()->Image().Layers[2].Name = name;
  ASSERT_TRUE(form.Commands().Trigger("MenuGifAnim"));
  auto* list = editor->findChild<QComboBox*>(QStringLiteral("CBImages"));
  ASSERT_TRUE(list);
  EXPECT_EQ(editor->width(), width);
  EXPECT_LT(list->itemText(2).size(), qsizetype(name.size()));
  EXPECT_EQ(list->itemData(2, Qt::ToolTipRole).toString().toStdString(), name);
  QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("BAnnuler")), Qt::LeftButton);

  // Exporter: the save dialog in the save folder, the command's caption while it writes;
  // the preview's page says how it is written.
  ASSERT_TRUE(form.Commands().Trigger("MenuGifAnim"));
  auto* gif = static_cast<TGifAnimForm*>(editor);
  // Aperçu on a desktop without a browser: the user is told so.
  TempFolder noOpener("noopener");
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", noOpener.Path.c_str(), 1);
  QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("BApercu")), Qt::LeftButton);
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !e.Messages.empty(); }));
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0], Tr(TextId::GetTrDlgExplore2));
  QFile page(QString::fromStdString(gif->PreviewFolder()) + QStringLiteral("/HtmlTest-Quillomatic.htm"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  EXPECT_TRUE(page.readAll().contains("<meta charset=\"utf-8\">"));
  TempFolder out("gifexport");
  std::string initial;
  gif->ChooseFile = [&](const TSavePictureRequest& r, std::string& f) {
    initial = r.InitialDir;
    f = out.File("anim.gif");
    return true;
  };
  std::string busy;
  const auto shellBusy = gif->Busy;
  gif->Busy = [&](bool on) {
    shellBusy(on);
    if (on) busy = services.StatusPanel(spStatus)->text().toStdString();
  };
  QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("BOk")), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(initial, services.SaveFolder().empty() ? services.LastUsedFolder() : services.SaveFolder());
  EXPECT_EQ(busy, "Gif animé...");
  EXPECT_TRUE(std::filesystem::exists(out.File("anim.gif")));
  EXPECT_EQ(services.ShellLock(), nullptr);
}
