// The roads of files through the real main window: the name a user types in the save
// dialog, a save the file refuses, a rename, a selection file opened as a picture, the
// close question's format question, the JPEG options kept, a revert, the settings
// written at the end beside another instance's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "document/SelectionFile.h"
#include "imagefiles/FileFormats.h"
#include "platform/texts/FileError.h"
#include "platform/texts/Format.h"
#include "platform/texts/IniFile.h"
#include "shell/services/Settings.h"
#include "support/MainFormFixture.h"
#include "views/CompressForms.h"

using namespace qm;
using namespace qm::test;

namespace {

namespace fs = std::filesystem;

template <class T>
void WhenVisible(std::function<void(T*)> act) {
  WhenShown(
      []() -> QWidget* {
        for (QWidget* w : QApplication::allWidgets())
          if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
        return nullptr;
      },
      [act](QWidget* w) { act(static_cast<T*>(w)); });
}

// The writer's options a save of that extension asks, accepted as they stand.
void AcceptOptionsOf(const std::string& ext) {
  if (ext == ".png" || ext == ".gif") WhenWriterOptionsAccepted();
  if (ext == ".jpg") WhenVisible<TJPGCompressForm>([](TJPGCompressForm* d) { d->BOk->click(); });
}

TEST(FileRoads, ANameTypedWithoutExtensionTakesTheChosenTypes) {
  Editor e;
  TMainForm& form = e.Start();
  TempFolder out("typed");
  for (int row = 0; row < GetFormatCount(); ++row) {
    const std::string ext = GetFormatFilterText(row, 2);
    const std::string typed = std::string(1, char('a' + row)) + "essai";
    e.NewDocument(Picture(40, 30, row * 20));
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_TRUE(d);
      d->setDirectory(QString::fromStdString(out.Path.string()));
      auto* types = d->findChild<QComboBox*>("fileTypeCombo");
      auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(types && edit);
      types->setCurrentIndex(row);
      emit types->activated(row);
      // the type is chosen first, the name typed after
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, QString::fromStdString(typed));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    AcceptOptionsOf(ext);
    ASSERT_TRUE(form.Commands().Trigger("MenuFichierEnregistrerSous"));
    EXPECT_TRUE(fs::exists(out.File(typed + ext))) << ext;
    EXPECT_FALSE(fs::exists(out.File(typed + ".bmp")) && ext != ".bmp") << ext;
    EXPECT_EQ(e.Services().GetActiveImgForm()->FileName(), out.File(typed + ext));
  }
  EXPECT_TRUE(e.Messages.empty()) << e.Messages.front();
}

TEST(FileRoads, ASaveOverAWriteProtectedFileIsRefusedWithItsReason) {
  Editor e;
  TempFolder pictures("protected");
  const std::string name = pictures.File("photo.bmp");
  WritePicture(name, Picture(60, 40, 9));
  const std::vector<uint8_t> before = ReadFileBytes(name);
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  TMainForm& form = e.Start({name});
  TNewImgForm* w = e.Services().GetActiveImgForm();
  ASSERT_TRUE(w);
  ASSERT_TRUE(form.Commands().Trigger("MenuFiltreFlou"));
  form.Commands().Trigger("MenuFichierEnregistrer");
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0], Format(TextId::GetOeMsgErrorSaving, {name}) + "\r" + SystemErrorReason(EACCES));
  EXPECT_EQ(ReadFileBytes(name), before);
  EXPECT_TRUE(w->IsImageModified());
  EXPECT_EQ(fs::directory_iterator(pictures.Path)->path().string(), name);  // nothing else written
}

TEST(FileRoads, ARenameKeepsTheRecentFilesAndTheTitle) {
  Editor e;
  TempFolder pictures("rename");
  const std::string name = pictures.File("avant.png");
  WritePicture(name, Picture(30, 20, 4));
  TMainForm& form = e.Start({name});
  WhenModal([](QWidget* d) {
    auto* edit = d->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "apres");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ASSERT_TRUE(form.Commands().Trigger("MenuRenommerImage"));
  const std::string renamed = pictures.File("apres.png");
  ASSERT_TRUE(fs::exists(renamed));
  EXPECT_EQ(e.Services().GetActiveImgForm()->FileName(), renamed);
  EXPECT_EQ(form.RecentFiles().Names(), (std::vector<std::string>{renamed}));
}

TEST(FileRoads, ASelectionFileOpensAsAPictureFromTheCommandLine) {
  Editor e;
  TempFolder files("qxs");
  const std::string name = files.File("forme.qxs");
  TShapeManager shape;
  ASSERT_TRUE(SaveSelectionToFile(shape, name, ssEllipse, TRect{0, 0, 48, 24}, nullptr));
  e.Start({name});
  TNewImgForm* w = e.Services().GetActiveImgForm();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->FileName(), name);
  EXPECT_GT(w->Image().Layers[0].Image.Width(), 48);  // the shape and its margins
  EXPECT_TRUE(e.Messages.empty());
}

TEST(FileRoads, YesThenNoToTheFormatQuestionOpensTheSaveDialogWithTheName) {
  Editor e;
  TempFolder pictures("layered");
  const std::string name = pictures.File("calques.png");
  WritePicture(name, Picture(60, 40, 2));
  TMainForm& form = e.Start({name});
  e.AddLayer(50);
  e.Answer = [](const std::string& text, int buttons) {
    if (text == Tr(TextId::GetTrDlgMain8)) return int(mrNo);
    return buttons & mbOK ? int(mrOk) : int(mrYes);
  };
  std::string proposed;
  WhenSaveDialog([&](const std::string& p) {
    proposed = p;
    return false;  // cancelled: the window stays, modified
  });
  form.Commands().Trigger("MenuFichierFermer");
  EXPECT_EQ(fs::path(proposed).stem().string(), "calques");
  ASSERT_EQ(e.Services().Windows().Windows().size(), 1u);
  EXPECT_TRUE(e.Services().GetActiveImgForm()->IsImageModified());
  EXPECT_EQ(ReadPicture(name).Width(), 60);
}

TEST(FileRoads, TheJpegOptionsReopenAsTheUserLeftThem) {
  Editor e;
  TMainForm& form = e.Start();
  TempFolder out("jpeg");
  e.NewDocument(Picture(50, 40, 3));
  WhenVisible<TJPGCompressForm>([](TJPGCompressForm* d) {
    d->TBN->setValue(10);
    d->RBProgressif->setChecked(true);
    d->BOk->click();
  });
  WhenSaveDialogSaveAs(out.File("un.jpg"));
  ASSERT_TRUE(form.Commands().Trigger("MenuFichierEnregistrerSous"));
  int quality = 0;
  bool progressive = false;
  WhenVisible<TJPGCompressForm>([&](TJPGCompressForm* d) {
    quality = d->Quality();
    progressive = d->Progressive();
    d->BOk->click();
  });
  WhenSaveDialogSaveAs(out.File("deux.jpg"));
  ASSERT_TRUE(form.Commands().Trigger("MenuFichierEnregistrerSous"));
  EXPECT_EQ(quality, 10);
  EXPECT_TRUE(progressive);
}

TEST(FileRoads, ARevertTakesTheFilesDateAgain) {
  Editor e;
  TempFolder pictures("revert");
  const std::string name = pictures.File("date.bmp");
  WritePicture(name, Picture(30, 20, 6));
  TMainForm& form = e.Start({name});
  TNewImgForm* w = e.Services().GetActiveImgForm();
  ASSERT_TRUE(w);
  // The file changes on disk (another program), then the document is reverted to it.
  WritePicture(name, Picture(30, 20, 60));
  const struct utimbuf later{1700000000, 1700000000};
  ASSERT_EQ(::utime(name.c_str(), &later), 0);
  ASSERT_TRUE(form.Commands().Trigger("MenuFiltreFlou"));
  ASSERT_TRUE(form.Commands().Trigger("MenuFichierRetablir"));
  EXPECT_EQ(w->FileDate, std::time_t(1700000000));
  EXPECT_FALSE(w->IsImageModified());
}

TEST(FileRoads, TheEndOfARunKeepsWhatAnotherInstanceSavedMeanwhile) {
  Editor e;
  TempFolder elsewhere("elsewhere");
  e.WriteSettings("[Params]\nHistory=12\nJpgCompression=-1\n");
  e.Start();
  // Another instance on the same profile saves its preferences, then ends with its
  // own folder, colour and recent file.
  TIniFile other(e.SettingsFile());
  other.WriteInteger("Params", "History", 5);
  other.WriteInteger("Params", "JpgCompression", 80);
  other.WriteString("Params", "Open", elsewhere.Path.string());
  other.WriteString("Tools", "Color1", "#0C2238");
  other.WriteString("Files", "File1", elsewhere.File("photo.png"));
  ASSERT_TRUE(other.Save());
  e.Form.reset();  // this one ends, writing what it writes at its end
  const TIniFile after(e.SettingsFile());
  EXPECT_EQ(after.ReadInteger("Params", "History", 0), 5);
  EXPECT_EQ(after.ReadInteger("Params", "JpgCompression", 0), 80);
  // what this run never changed is not put back to the copy it read at its start
  EXPECT_EQ(after.ReadString("Params", "Open", ""), elsewhere.Path.string());
  EXPECT_EQ(after.ReadString("Tools", "Color1", ""), "#0C2238");
  EXPECT_EQ(after.ReadString("Files", "File1", ""), elsewhere.File("photo.png"));
  EXPECT_TRUE(after.ValueExists("Position", "Maximize"));
  EXPECT_TRUE(after.ValueExists("Tools", "Color1"));
}

}  // namespace

namespace {

// An instance of the editor in a process of its own: this test program again, told by
// QM_ROADS_FILES which files to open (separated by "|") and by QM_ROADS_HOME where its
// profile is. It says "ready" once it shows them, and ends when its standard input
// says so (or closes).
struct Instance {
  QProcess Process;
  Instance(const std::string& home, const std::string& files) {
    App();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_ROADS_FILES", QString::fromStdString(files));
    env.insert("QM_ROADS_HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    Process.setProcessEnvironment(env);
    Process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FileRoads.Instance")});
  }
  bool Ready() {
    QByteArray out;
    while (!out.contains("ready") && Process.waitForReadyRead(60000)) out += Process.readAllStandardOutput();
    return out.contains("ready");
  }
  bool End() {
    Process.write("end\n");
    Process.closeWriteChannel();
    return Process.waitForFinished(60000) && Process.exitStatus() == QProcess::NormalExit;
  }
};

}  // namespace

// Not a test of its own: the instance a process of the recent-files test plays.
TEST(FileRoads, Instance) {
  const QByteArray files = qgetenv("QM_ROADS_FILES");
  if (files.isEmpty()) return;
  Editor e;
  setenv("QM_HOME", qgetenv("QM_ROADS_HOME").constData(), 1);
  std::vector<std::string> names;
  for (const QByteArray& f : files.split('|')) names.push_back(f.toStdString());
  e.Start(names);
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  e.Form.reset();
}

// Two instances on one profile: A opens two files, B a third and ends, then A ends:
// the list holds the three, A's most recent first.
TEST(FileRoads, TwoInstancesKeepEachOthersRecentFiles) {
  TempFolder home("instances");
  std::vector<std::string> files;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    files.push_back(home.File(name));
    WritePicture(files.back(), Picture(20, 10, 40));
  }
  Instance a(home.Path.string(), files[0] + "|" + files[1]);
  ASSERT_TRUE(a.Ready());
  Instance b(home.Path.string(), files[2]);
  ASSERT_TRUE(b.Ready());
  ASSERT_TRUE(b.End());
  EXPECT_EQ(ReadRecentFileNames(TIniFile(home.File("Quillomatic.ini"))), (std::vector<std::string>{files[2]}));
  ASSERT_TRUE(a.End());
  EXPECT_EQ(ReadRecentFileNames(TIniFile(home.File("Quillomatic.ini"))),
            (std::vector<std::string>{files[1], files[0], files[2]}));
}

// A file whose name holds a line break is in the recent files at the next start.
TEST(FileRoads, ANameWithALineBreakStaysInTheRecentFiles) {
  Editor e;
  const std::string name = e.Home.File("vacances\nd'été.png");
  WritePicture(name, Picture(30, 20, 90));
  e.Start({name});
  ASSERT_EQ(e.Form->RecentFiles().Names(), std::vector<std::string>{name});
  e.Form.reset();
  e.Start();
  EXPECT_EQ(e.Form->RecentFiles().Names(), std::vector<std::string>{name});
}

// Settings that cannot be kept are said once, with where: at the start when the
// profile's folder cannot be made (it lies under a file), at the end when it went
// meanwhile.
TEST(FileRoads, SettingsThatCannotBeKeptAreSaidOnce) {
  {
    Editor e;
    e.Home.Write("plain", "x");
    const std::string profile = e.Home.File("plain") + "/profile";
    setenv("QM_HOME", profile.c_str(), 1);
    e.Start();
    ASSERT_EQ(e.Messages.size(), 1u);
    EXPECT_EQ(e.Messages[0], Format(TextId::GetTrFmtSettingsNotKept, {profile + "/Quillomatic.ini"}) + "\r" +
                                 Tr(TextId::GetTrDlgSysNoFolder));
    e.Form.reset();
    EXPECT_EQ(e.Messages.size(), 1u);
  }
  Editor e;
  e.Start();
  EXPECT_TRUE(e.Messages.empty());
  const fs::path moved = e.Home.Path.string() + "-moved";
  fs::rename(e.Home.Path, moved);
  {
    std::ofstream blocker(e.Home.Path);
  }
  e.Form.reset();
  fs::remove(e.Home.Path);
  fs::rename(moved, e.Home.Path);
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0].rfind(Format(TextId::GetTrFmtSettingsNotKept, {e.SettingsFile()}), 0), 0u) << e.Messages[0];
}
