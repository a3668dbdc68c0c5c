// The roads of files through the real main window: the name a user types in the save
// dialog, a save the file refuses, a rename, a selection file opened as a picture, the
// close question's format question, the JPEG options kept, a revert, the settings
// written at the end beside another instance's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <chrono>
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
#include "support/ScratchMedium.h"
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

// Acts on the save dialog once it shows, opened on folder, with its type box and its
// name field.
void OnSaveDialog(const std::string& folder, std::function<void(QFileDialog*, QComboBox*, QLineEdit*)> act) {
  WhenModal([=](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_TRUE(d);
    d->setDirectory(QString::fromStdString(folder));
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(types && edit);
    act(d, types, edit);
  });
}

// Shows the save dialog through Enregistrer sous (or command), types name into it (the
// type chosen first when row >= 0) and presses Enter; then, when the dialog is still
// open, hands it to stillOpen and cancels it.
void TypeInSaveDialog(TMainForm& form, const std::string& folder, const std::string& name, int row = -1,
                      std::function<void(QFileDialog*)> stillOpen = {},
                      const char* command = "MenuFichierEnregistrerSous") {
  OnSaveDialog(folder, [=](QFileDialog* d, QComboBox* types, QLineEdit* edit) {
    if (row >= 0) {
      types->setCurrentIndex(row);
      emit types->activated(row);
    }
    // typed where the user types: the file the dialog proposed is let go
    d->activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(name));
    QCoreApplication::processEvents();  // the user's pause before Enter
    QTest::keyClick(edit, Qt::Key_Return);
    if (d->isVisible()) {
      if (stillOpen) stillOpen(d);
      d->reject();
    }
  });
  form.Commands().Trigger(command);
}

int RowOf(const std::string& ext) {
  for (int row = 0; row < GetFormatCount(); ++row)
    if (GetFormatFilterText(row, 2) == ext) return row;
  return -1;
}

bool WriterOptionsShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName().endsWith(QLatin1String("CompressForm"))) return true;
  return false;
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
    AcceptOptionsOf(ext);
    // the type is chosen first, the name typed after
    TypeInSaveDialog(form, out.Path.string(), typed, row);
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

// A name whose ending is no picture type's takes the chosen type's extension after it,
// typed before or after the type is chosen.
TEST(FileRoads, ANameWithADotTakesTheChosenTypesExtensionAfterIt) {
  Editor e;
  TMainForm& form = e.Start();
  TempFolder out("dotted");
  e.NewDocument(Picture(40, 30, 5));
  WhenWriterOptionsAccepted();
  TypeInSaveDialog(form, out.Path.string(), "vacances.2024", RowOf(".png"));
  EXPECT_TRUE(fs::exists(out.File("vacances.2024.png")));
  EXPECT_EQ(e.Services().GetActiveImgForm()->FileName(), out.File("vacances.2024.png"));
  // The name typed first, the type chosen after: the dialog renames "vacances.2024",
  // and once more at the next type, in place of its own extension.
  OnSaveDialog(out.Path.string(), [](QFileDialog*, QComboBox* types, QLineEdit* edit) {
    edit->selectAll();
    QTest::keyClicks(edit, "photo.finale");
    for (const char* ext : {".gif", ".bmp"}) {
      types->setCurrentIndex(RowOf(ext));
      emit types->activated(RowOf(ext));
    }
    EXPECT_EQ(edit->text(), "photo.finale.bmp");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  form.Commands().Trigger("MenuFichierEnregistrerSous");
  EXPECT_TRUE(fs::exists(out.File("photo.finale.bmp")));
  EXPECT_TRUE(e.Messages.empty()) << e.Messages.front();
}

// A FIFO is no file to save into: Enregistrer sous refuses it before Qt's question, and
// Ctrl+S on a document whose file became one refuses it without a question.
TEST(FileRoads, AFifoIsRefusedBySaveAsAndBySave) {
  Editor e;
  TempFolder pictures("fifo");
  const std::string name = pictures.File("photo.bmp"), fifo = pictures.File("tube.bmp");
  WritePicture(name, Picture(40, 30, 7));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  TMainForm& form = e.Start({name});
  const std::string refused = "Impossible d'enregistrer l'image dans le fichier \"%s\" !\rCe n'est pas un fichier "
                              "ordinaire.";
  TypeInSaveDialog(form, pictures.Path.string(), "tube.bmp", -1, [&](QFileDialog*) {
    ASSERT_EQ(e.Messages.size(), 1u);  // no question whether to replace it
    EXPECT_EQ(e.Messages[0], Format(refused, {fifo}));
  });
  EXPECT_TRUE(fs::is_fifo(fifo));
  // The document's own file replaced by a FIFO meanwhile.
  TNewImgForm* w = e.Services().GetActiveImgForm();
  ASSERT_TRUE(form.Commands().Trigger("MenuFiltreFlou"));
  fs::remove(name);
  ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
  e.Messages.clear();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0], Format(refused, {name}));
  EXPECT_TRUE(fs::is_fifo(name));
  EXPECT_TRUE(w->IsImageModified());
}

// A name longer than the folder takes: the save button stays usable and the refusal
// says why, as a save's refusal does.
TEST(FileRoads, ANameTooLongSaysWhy) {
  Editor e;
  TMainForm& form = e.Start();
  TempFolder out("toolong");
  e.NewDocument(Picture(40, 30, 5));
  const std::string typed = std::string(300, 'n') + ".bmp";
  TypeInSaveDialog(form, out.Path.string(), typed, RowOf(".bmp"), [&](QFileDialog* d) {
    auto* buttons = d->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(buttons);
    QCoreApplication::processEvents();
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Save)->isEnabled());  // usable, not greyed
    ASSERT_EQ(e.Messages.size(), 1u);
    EXPECT_EQ(e.Messages[0], Format(TextId::GetOeMsgErrorSaving, {out.File(typed)}) + "\rLe nom du fichier est trop long.");
  });
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(fs::directory_iterator(out.Path), fs::directory_iterator());
}

// What the medium or the folder refuses is said before the writer's options are asked,
// by Enregistrer sous and by Ctrl+S: a write-protected file, a read-only medium.
TEST(FileRoads, TheOptionsAreNeverAskedBeforeARefusalTheMediumKnows) {
  Editor e;
  e.WriteSettings("[Params]\nJpgCompression=-1\n");
  TempFolder pictures("beforeoptions");
  const std::string jpg = pictures.File("photo.jpg"), png = pictures.File("verrou.png");
  WritePicture(jpg, Picture(40, 30, 3));
  WritePicture(png, Picture(40, 30, 4));
  ASSERT_EQ(::chmod(jpg.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(png.c_str(), 0444), 0);
  TMainForm& form = e.Start({jpg});
  bool optionsShown = false;
  auto* watch = new QTimer(&form);
  QObject::connect(watch, &QTimer::timeout, [&] { optionsShown = optionsShown || WriterOptionsShown(); });
  watch->start(2);
  ASSERT_TRUE(form.Commands().Trigger("MenuFiltreFlou"));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0], Format(TextId::GetOeMsgErrorSaving, {jpg}) + "\rVous n'avez pas le droit d'écrire ce fichier.");
  TypeInSaveDialog(form, pictures.Path.string(), "verrou.png", RowOf(".png"), [&](QFileDialog*) {
    ASSERT_EQ(e.Messages.size(), 2u);
    EXPECT_EQ(e.Messages[1], Format(TextId::GetOeMsgErrorSaving, {png}) + "\rVous n'avez pas le droit d'écrire ce fichier.");
  });
  // A read-only medium: the file it holds and a new one.
  TScratchMedium medium;
  if (medium.Mounted()) {
    const std::string held = medium.File("photo.jpg");
    WritePicture(held, Picture(40, 30, 8));
    ASSERT_TRUE(medium.SetReadOnly(true));
    form.OpenImageFile(held);
    ASSERT_TRUE(form.Commands().Trigger("MenuFiltreFlou"));
    e.Messages.clear();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(e.Messages.size(), 1u);
    EXPECT_EQ(e.Messages[0], Format(TextId::GetOeMsgErrorSaving, {held}) + "\rLe support est en lecture seule.");
    TypeInSaveDialog(form, fs::path(held).parent_path().string(), "nouveau.jpg", RowOf(".jpg"), [&](QFileDialog*) {
      ASSERT_EQ(e.Messages.size(), 2u);
      EXPECT_EQ(e.Messages[1], Format(TextId::GetOeMsgErrorSaving, {medium.File("nouveau.jpg")}) +
                                   "\rLe support est en lecture seule.");
    });
    ASSERT_TRUE(medium.SetReadOnly(false));
  }
  QTest::qWait(20);
  EXPECT_FALSE(optionsShown);
  if (!medium.Mounted()) GTEST_SKIP() << "the read-only medium untried: " << medium.Why();
}

// A start removes what saves of an earlier run, killed on their way, left in the
// folders it knows; never a file of anyone else.
TEST(FileRoads, AStartRemovesTheLeftoversOfAKilledSave) {
  Editor e;
  TempFolder saves("leftovers");
  e.WriteSettings("[Params]\nSave=" + saves.Path.string() + "\n");
  const std::string leftover = saves.Write(".photo.png.quillomatic-99999-0.tmp", "");
  const std::string other = saves.Write(".photo.png.99999-0.tmp", "");
  for (const std::string& f : {leftover, other})
    fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::hours(1));
  e.Start();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(other));
}

// A shape file the system refuses is refused as every writer's file is: the file, and
// why, in the dialog (a write-protected file) or after it (a full disk).
TEST(FileRoads, AShapeFileRefusalSaysWhyAsEveryWritersDoes) {
  Editor e;
  TMainForm& form = e.Start();
  TempFolder shapes("shapes");
  const std::string locked = shapes.Write("locked.qxs", "original");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  e.NewDocument(Picture(60, 40, 1));
  ASSERT_TRUE(form.Commands().Trigger("MenuSelTout"));
  TypeInSaveDialog(form, shapes.Path.string(), "locked.qxs", -1, {}, "MenuSelEnregistrer");
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0], Format(TextId::GetOeMsgErrorSaving, {locked}) + "\rVous n'avez pas le droit d'écrire ce fichier.");
  TScratchMedium medium;
  if (!medium.Mounted()) GTEST_SKIP() << medium.Why();
  ASSERT_TRUE(medium.Fill());
  TypeInSaveDialog(form, fs::path(medium.File("x")).parent_path().string(), "forme.qxs", -1, {}, "MenuSelEnregistrer");
  ASSERT_EQ(e.Messages.size(), 2u);
  EXPECT_EQ(e.Messages[1], Format(TextId::GetOeMsgErrorSaving, {medium.File("forme.qxs")}) + "\rLe disque est plein.");
  EXPECT_FALSE(fs::exists(medium.File("forme.qxs")));
}
