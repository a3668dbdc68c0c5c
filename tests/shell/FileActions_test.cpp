/*
 * Exercises the browser's file actions (copy, move, rename, send to trash, finding sibling images)
 * and the copy-to-folder dialog against real files in temporary folders. MessageLog installs a
 * global message handler that records every message and answers questions with a settable reply,
 * so tests can both decline and check the exact French text shown. Host stands in for the
 * program's windows: it returns a fixed target folder and records the renames and recycles the
 * windows would have to follow. Dialogs are answered by callbacks registered with test::WhenModal
 * before the action that opens them. Trash tests point HOME and XDG_DATA_HOME at a temporary
 * folder so nothing lands in the real user's trash.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/core/Messages.h"
#include "platform/texts/IniFile.h"
#include "platform/texts/UiTexts.h"
#include "shell/browser/FileActions.h"
#include "support/NoDacOverride.h"
#include "shell/services/FileUtils.h"
#include "shell/services/FolderChoosers.h"
#include "support/QtTestApp.h"
#include "support/ScratchMedium.h"
#include "support/TempFiles.h"

using namespace qm;
namespace fs = std::filesystem;
using test::TempFolder;

namespace {

// One recorded message: its text plus the type and button set the handler was given; the title is
// not kept.
struct TMessage {
  std::string Text;
  int Type, Buttons;
};

// Records every message and answers each question with the answer set.
struct MessageLog {
  // Every message in the order shown; tests read the newest through Last() or count the
  // confirmations among them.
  std::vector<TMessage> Shown;
  // The reply to any message whose buttons lack mbOK; tests set it to mrNo to decline a
  // confirmation.
  int Answer = mrYes;
  MessageLog() {
    test::App();
    // A message offering OK gets mrOk whatever Answer holds, so warnings never pick up a No meant
    // for a question.
    SetMessageHandler([this](const std::string& text, int type, int buttons, const std::string&) {
      Shown.push_back({text, type, buttons});
      return buttons & mbOK ? int(mrOk) : Answer;
    });
  }
  // Clearing the handler keeps later code from calling into a log that no longer exists.
  ~MessageLog() { SetMessageHandler({}); }
  // Returns an empty string when nothing was shown, so a comparison before any message is against
  // "".
  std::string Last() const { return Shown.empty() ? std::string() : Shown.back().Text; }
};

// A program without windows whose copy-to-folder choice is fixed, recording what the
// windows would have to follow.
struct Host : TFileActionHost {
  // What ChooseTargetFolder hands back; an empty value makes the choice fail, as a cancelled
  // chooser would.
  std::string Folder;
  // Reported by IsBrowserScanning; only the sibling test turns it on to see the refusal.
  bool Scanning = false;
  // From/to pairs in call order; a move and a rename each add one, while copies and refused
  // actions add none.
  std::vector<std::pair<std::string, std::string>> Renamed;
  std::vector<std::string> Recycled;
  bool IsBrowserScanning() override { return Scanning; }
  bool ChooseTargetFolder(const std::string&, const std::string&, std::string& folder) override {
    folder = Folder;
    return !Folder.empty();
  }
  // Nothing else happens here: the windows are only recorded, never updated.
  void FileRenamed(const std::string& from, const std::string& to) override { Renamed.emplace_back(from, to); }
  void FileRecycled(const std::string& name) override { Recycled.push_back(name); }
};

// Types the answer into the name box once it shows, and confirms.
void AnswerNameBox(const std::string& answer) {
  // The callback is registered before the action, so it runs once the name box shows; it finds the
  // edit and OK button by object name.
  test::WhenModal([answer](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("EdiInput"));
    ASSERT_TRUE(edit);
    edit->setText(QString::fromStdString(answer));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
  });
}

// Reads the whole file as a byte string so contents can be compared exactly.
std::string Content(const std::string& f) {
  const auto bytes = test::ReadFileBytes(f);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(FileActions, CopyAndMoveNeverReplaceAndAskFirst) {
  MessageLog log;
  TempFolder tmp("actions");
  fs::create_directories(tmp.Path / "to");
  const std::string a = tmp.Write("a.png", "AAA");
  // A fixed date lets the check after the copy show that the copy kept the source's date.
  ASSERT_TRUE(SetFileDateByName(a, 1000000000));
  // A file already named b.png in the target makes the later copy and move of b collide.
  tmp.Write("to/b.png", "old");
  Host host;
  host.Folder = (tmp.Path / "to").string();
  std::string newName;

  // Copy: asks, keeps the source, keeps its date; the same place is refused.
  ASSERT_TRUE(DoBrowserFileAction(host, "Copier vers", a, faCopy, newName));
  EXPECT_EQ(newName, tmp.File("to/a.png"));
  EXPECT_EQ(log.Shown.back().Type, mtConfirmation);
  EXPECT_EQ(log.Last(), "Copier l'image \"" + a + "\"\rdans \"" + newName + "\" ?");
  EXPECT_EQ(Content(newName), "AAA");
  EXPECT_EQ(GetFileDateByName(newName), 1000000000);
  EXPECT_TRUE(fs::exists(a));
  // Pointing the target at the source's own folder gives the same path, which is refused before
  // anything is written.
  host.Folder = tmp.Path.string();
  EXPECT_FALSE(DoBrowserFileAction(host, "Copier vers", a, faCopy, newName));
  EXPECT_EQ(log.Last(), "Nom ou chemin identique !");

  // A name already taken in the target folder is never replaced, by a copy or a move.
  const std::string b = tmp.Write("b.png", "BBB");
  host.Folder = (tmp.Path / "to").string();
  // Cleared so the check after the loop proves refused actions leave newName empty.
  newName.clear();
  for (TFileAction action : {faCopy, faMove}) {
    EXPECT_FALSE(DoBrowserFileAction(host, "Vers", b, action, newName));
    EXPECT_EQ(log.Last(), action == faCopy ? "Impossible de copier l'image !" : "Impossible de déplacer l'image !");
    EXPECT_EQ(log.Shown.back().Type, mtWarning);
  }
  EXPECT_EQ(Content(tmp.File("to/b.png")), "old");
  EXPECT_EQ(Content(b), "BBB");
  EXPECT_TRUE(newName.empty());

  // A "No" leaves everything; a move tells the windows where the file went.
  log.Answer = mrNo;
  // With mrNo the move is declined, returns false and the source stays in place.
  EXPECT_FALSE(DoBrowserFileAction(host, "Déplacer vers", a, faMove, newName));
  EXPECT_TRUE(fs::exists(a));
  log.Answer = mrYes;
  // The earlier copy is removed first, otherwise to/a.png would be a taken name and the move
  // refused.
  fs::remove(tmp.File("to/a.png"));
  ASSERT_TRUE(DoBrowserFileAction(host, "Déplacer vers", a, faMove, newName));
  EXPECT_EQ(log.Last(), "Déplacer l'image \"" + a + "\"\rvers \"" + newName + "\" ?");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(Content(newName), "AAA");
  // Exactly one entry: the copy above reported nothing, the move reported its source and
  // destination.
  ASSERT_EQ(host.Renamed.size(), 1u);
  EXPECT_EQ(host.Renamed[0], std::make_pair(a, newName));
}

// The name box takes the name without extension; the action adds the source's extension, as the
// success case shows.
TEST(FileActions, RenameRefusesUnusableNamesAndTakenOnes) {
  MessageLog log;
  TempFolder tmp("rename");
  const std::string a = tmp.Write("photo.jpg", "A");
  tmp.Write("taken.jpg", "T");
  Host host;
  struct Case {
    const char* Answer;
    const char* Message;
  } cases[] = {
      {"", "Impossible de renommer l'image !"},      {".", "Impossible de renommer l'image !"},
      {"..", "Impossible de renommer l'image !"},    {"sub/x", "Impossible de renommer l'image !"},
      {"../x", "Impossible de renommer l'image !"},  {"taken", "Impossible de renommer l'image !"},
      {"photo", "Nom ou chemin identique !"},
  };
  for (const Case& c : cases) {
    std::string newName;
    AnswerNameBox(c.Answer);
    EXPECT_FALSE(DoBrowserFileAction(host, "Renommer", a, faRename, newName)) << c.Answer;
    EXPECT_EQ(log.Last(), c.Message) << c.Answer;
    EXPECT_TRUE(newName.empty());
  }
  EXPECT_EQ(Content(tmp.File("taken.jpg")), "T");
  EXPECT_TRUE(fs::exists(a));

  std::string newName;
  // Spaces and an ampersand are accepted: "vacances & plage" plus ".jpg" becomes the new file.
  AnswerNameBox("vacances & plage");
  ASSERT_TRUE(DoBrowserFileAction(host, "Renommer", a, faRename, newName));
  EXPECT_EQ(newName, tmp.File("vacances & plage.jpg"));
  EXPECT_EQ(log.Last(), "Renommer l'image \"" + a + "\"\ren \"" + newName + "\" ?");
  EXPECT_EQ(Content(newName), "A");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(host.Renamed.back(), std::make_pair(a, newName));
}

// HOME and XDG_DATA_HOME are redirected so the trash is tmp/share/Trash, then restored at the end.
TEST(FileActions, RecycleLandsInTheTrashOfTheDataHome) {
  TempFolder tmp("trash");
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedData = oldData ? oldData : "";
  setenv("HOME", tmp.Path.c_str(), 1);
  setenv("XDG_DATA_HOME", (tmp.Path / "share").c_str(), 1);
  {
    MessageLog log;
    const std::string f = tmp.Write("old.bmp", "x");
    Host host;
    std::string newName;
    log.Answer = mrNo;
    EXPECT_FALSE(DoBrowserFileAction(host, "Corbeille", f, faRecycle, newName));
    EXPECT_EQ(log.Last(), "Voulez-vous envoyer l'image actuelle à la corbeille ?");
    EXPECT_TRUE(fs::exists(f));
    log.Answer = mrYes;
    ASSERT_TRUE(DoBrowserFileAction(host, "Corbeille", f, faRecycle, newName));
    // For a recycle, newName is the source path itself.
    EXPECT_EQ(newName, f);
    EXPECT_FALSE(fs::exists(f));
    // The file goes under Trash/files and its record under Trash/info as name plus ".trashinfo".
    EXPECT_EQ(Content((tmp.Path / "share/Trash/files/old.bmp").string()), "x");
    EXPECT_TRUE(fs::exists(tmp.Path / "share/Trash/info/old.bmp.trashinfo"));
    EXPECT_EQ(host.Recycled, std::vector<std::string>{f});
    // A second file of that name is kept beside the first.
    tmp.Write("old.bmp", "y");
    // A second old.bmp is stored as old.2.bmp beside the first, which stays intact.
    ASSERT_TRUE(DoBrowserFileAction(host, "Corbeille", f, faRecycle, newName));
    EXPECT_EQ(Content((tmp.Path / "share/Trash/files/old.2.bmp").string()), "y");
    EXPECT_EQ(Content((tmp.Path / "share/Trash/files/old.bmp").string()), "x");
    // A file of a read-only folder cannot leave it: it stays, and the user is told.
    fs::create_directories(tmp.Path / "locked");
    const std::string kept = tmp.Write("locked/kept.bmp", "z");
    // Read and search only: the folder's entries cannot be removed, so the file cannot leave it.
    fs::permissions(tmp.Path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    {
      test::TNoDacOverride noOverride;
      EXPECT_FALSE(DoBrowserFileAction(host, "Corbeille", kept, faRecycle, newName));
    }
    // Write permission is given back so the temporary folder can be emptied later.
    fs::permissions(tmp.Path / "locked", fs::perms::owner_all);
    EXPECT_EQ(log.Last(), "Impossible d'envoyer l'image à la corbeille !\rVous n'avez pas le droit d'écrire dans ce dossier.");
    EXPECT_EQ(Content(kept), "z");
    // Still two: the refused recycle is not reported to the host.
    EXPECT_EQ(host.Recycled.size(), 2u);
  }
  setenv("HOME", oldHome.c_str(), 1);
  if (oldData) setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// The trash of a test's own folder while the object lives.
struct TTrashHome {
  TempFolder Home{"trash-home"};
  std::string OldHome, OldData;
  // Tells an unset variable from an empty one, so the destructor unsets rather than sets it to "".
  bool HadData;
  TTrashHome() {
    OldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    HadData = std::getenv("XDG_DATA_HOME") != nullptr;
    if (HadData) OldData = std::getenv("XDG_DATA_HOME");
    setenv("HOME", Home.Path.c_str(), 1);
    setenv("XDG_DATA_HOME", (Home.Path / "share").c_str(), 1);
  }
  ~TTrashHome() {
    setenv("HOME", OldHome.c_str(), 1);
    if (HadData) setenv("XDG_DATA_HOME", OldData.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
};

TEST(FileActions, RefusalsOfTheMediumSayWhy) {
  test::TScratchMedium medium("64k");
  // The test needs a mountable small medium and is skipped, with the reason, where one cannot be
  // mounted.
  if (!medium.Mounted()) GTEST_SKIP() << medium.Why();
  MessageLog log;
  TTrashHome trash;
  TempFolder tmp("refusals");
  // 200 KiB, more than the 64k medium can hold, so copy and move onto the filled medium fail.
  const std::string big(200 * 1024, 'b');
  const std::string local = tmp.Write("grande.png", big);
  Host host;
  std::string newName;
  const std::string full = "\rLe disque est plein.", readOnly = "\rLe support est en lecture seule.";

  // A full medium: neither a copy nor a move lands, the source stays, no piece is left.
  ASSERT_TRUE(medium.Fill());
  host.Folder = medium.File("");
  EXPECT_FALSE(DoBrowserFileAction(host, "Copier vers", local, faCopy, newName));
  EXPECT_EQ(log.Last(), "Impossible de copier l'image !" + full);
  EXPECT_FALSE(DoBrowserFileAction(host, "Déplacer vers", local, faMove, newName));
  EXPECT_EQ(log.Last(), "Impossible de déplacer l'image !" + full);
  EXPECT_EQ(Content(local), big);
  medium.Empty();
  EXPECT_EQ(std::distance(fs::directory_iterator(medium.File("")), fs::directory_iterator()), 0);

  // A read-only medium: nothing leaves it, nothing enters it, nothing is renamed on it,
  // and the user is told so before being asked to confirm (a name too long likewise).
  const std::string onIt = medium.Write("photo.png", "P");
  // Counting confirmations lets the check at 588 prove refusals are shown before any question.
  const auto questions = [&] {
    return std::count_if(log.Shown.begin(), log.Shown.end(), [](const TMessage& m) { return m.Type == mtConfirmation; });
  };
  const auto asked = questions();
  // 252 characters plus ".png" makes a 256-byte name, one past the usual 255-byte limit.
  AnswerNameBox(std::string(252, 'n'));
  EXPECT_FALSE(DoBrowserFileAction(host, "Renommer", onIt, faRename, newName));
  EXPECT_EQ(log.Last(), "Impossible de renommer l'image !\rLe nom du fichier est trop long.");
  ASSERT_TRUE(medium.SetReadOnly(true));
  EXPECT_FALSE(DoBrowserFileAction(host, "Copier vers", local, faCopy, newName));
  EXPECT_EQ(log.Last(), "Impossible de copier l'image !" + readOnly);
  // The target becomes the writable temp folder, so the move fails only because the file cannot
  // leave the read-only medium.
  host.Folder = tmp.Path.string();
  EXPECT_FALSE(DoBrowserFileAction(host, "Déplacer vers", onIt, faMove, newName));
  EXPECT_EQ(log.Last(), "Impossible de déplacer l'image !" + readOnly);
  EXPECT_FALSE(fs::exists(tmp.File("photo.png")));
  AnswerNameBox("vacances");
  EXPECT_FALSE(DoBrowserFileAction(host, "Renommer", onIt, faRename, newName));
  EXPECT_EQ(log.Last(), "Impossible de renommer l'image !" + readOnly);
  EXPECT_EQ(questions(), asked);
  EXPECT_FALSE(DoBrowserFileAction(host, "Corbeille", onIt, faRecycle, newName));
  EXPECT_EQ(log.Last(), "Impossible d'envoyer l'image à la corbeille !" + readOnly);
  ASSERT_TRUE(medium.SetReadOnly(false));
  EXPECT_EQ(Content(onIt), "P");

  // A read-only view of a writable folder (a bind mount) shares its device, not its
  // mount: its trash is the view's, which refuses, never one at the top of the disk.
  TempFolder source("bind-source"), view("bind-view");
  const std::string shown = source.Write("vue.png", "V");
  // A bind mount needs privileges; where it fails, this part is skipped and only the file's
  // content is checked.
  if (::mount(source.Path.c_str(), view.Path.c_str(), nullptr, MS_BIND, nullptr) == 0) {
    EXPECT_EQ(::mount(nullptr, view.Path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    EXPECT_FALSE(DoBrowserFileAction(host, "Corbeille", view.File("vue.png"), faRecycle, newName));
    EXPECT_EQ(log.Last(), "Impossible d'envoyer l'image à la corbeille !" + readOnly);
    ::umount2(view.Path.c_str(), MNT_DETACH);
  }
  EXPECT_EQ(Content(shown), "V");
  // Across every refusal in this test, nothing was reported renamed or recycled.
  EXPECT_TRUE(host.Renamed.empty());
  EXPECT_TRUE(host.Recycled.empty());
}

TEST(FileActions, RecycleTakesNamesOfAnyLengthAndEncoding) {
  MessageLog log;
  TTrashHome trash;
  TempFolder tmp("recycle-names");
  Host host;
  // 251 characters plus ".png" is 255, the longest name; recycled twice so the trash must invent a
  // second name, plus one name with single non-UTF-8 bytes.
  const std::string longest = std::string(251, 'L') + ".png", latin1 = "\xE9t\xE9.png";
  for (const std::string& name : {longest, longest, latin1}) {
    const std::string f = tmp.Write(name, name.size() > 100 ? "long" : "latin");
    std::string newName;
    ASSERT_TRUE(DoBrowserFileAction(host, "Corbeille", f, faRecycle, newName)) << log.Last();
    EXPECT_FALSE(fs::exists(f));
  }
  // Each record names the original file, its bytes escaped one by one.
  std::multiset<std::string> paths;
  int files = 0;
  for (const auto& e : fs::directory_iterator(trash.Home.Path / "share/Trash/info")) {
    const std::string info = Content(e.path().string());
    // The value of "Path=" runs to the end of its line.
    const size_t at = info.find("Path=");
    paths.insert(info.substr(at + 5, info.find('\n', at) - at - 5));
    // Even for the 255-character name, each record's file name stays within 255 bytes.
    EXPECT_LE(e.path().filename().string().size(), 255u);
  }
  for (const auto& e : fs::directory_iterator(trash.Home.Path / "share/Trash/files")) files += fs::exists(e.path());
  EXPECT_EQ(files, 3);
  const std::string folder = tmp.Path.string();
  EXPECT_EQ(paths.count(folder + "/" + longest), 2u);
  // Each non-ASCII byte is escaped as %XX on its own.
  EXPECT_EQ(paths.count(folder + "/%E9t%E9.png"), 1u);
}

TEST(FileActions, SiblingImagesOfAFolder) {
  MessageLog log;
  TempFolder tmp("siblings");
  // Images are a.png, b.JPG and d.bmp; c.txt, Readme and the folder e.png are passed over, and an
  // upper-case extension still counts.
  for (const char* f : {"b.JPG", "a.png", "c.txt", "d.bmp", "Readme"}) tmp.Write(f, "x");
  fs::create_directories(tmp.Path / "e.png");  // a folder, not an image
  Host host;
  const std::string b = tmp.File("b.JPG"), a = tmp.File("a.png"), d = tmp.File("d.bmp");
  struct Case {
    std::string From;
    TSiblingFile Mode;
    std::string Expected;
  } cases[] = {
      {b, sfFirst, a}, {b, sfPrevious, a}, {b, sfNext, d}, {b, sfLast, d},
      {a, sfFirst, ""}, {a, sfPrevious, ""}, {a, sfNext, b}, {d, sfNext, ""}, {d, sfLast, ""},
      {tmp.File("c.txt"), sfNext, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSiblingImageFile(host, c.From, c.Mode), c.Expected) << c.From << c.Mode;
  // None of these lookups shows a message while the browser is idle.
  EXPECT_TRUE(log.Shown.empty());

  // One image alone has no neighbours; a scanning browser refuses.
  TempFolder single("single");
  const std::string only = single.Write("only.png", "x");
  for (TSiblingFile m : {sfFirst, sfPrevious, sfNext, sfLast}) EXPECT_EQ(GetSiblingImageFile(host, only, m), "");
  // While the host reports a scan, the lookup returns "" and says why.
  host.Scanning = true;
  EXPECT_EQ(GetSiblingImageFile(host, b, sfNext), "");
  EXPECT_EQ(log.Last(), "Action refusée pendant l'exploration !");
}

TEST(FolderChoosers, CopyToFolderRemembersAnExistingFolderOnly) {
  test::App();
  TempFolder tmp("copyto");
  fs::create_directories(tmp.Path / "kept");
  TIniFile ini;
  const std::string last = tmp.Path.string(), kept = (tmp.Path / "kept").string();
  struct Case {
    std::string Stored;
    std::string Shown;
  } cases[] = {{"", last}, {(tmp.Path / "gone").string(), last}, {kept, kept}};
  for (const Case& c : cases) {
    ini.WriteString("Params", "CopyTo", c.Stored);
    QString shown;
    test::WhenModal([&shown](QWidget* w) {
      shown = w->findChild<QLineEdit*>(QStringLiteral("EdiDir"))->text();
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
    });
    // Cancel returns false and must leave the caller's string untouched.
    std::string folder = "unchanged";
    EXPECT_FALSE(ShowCopyToFolderDialog("Copier", "Copier vers :", folder, &ini, last));
    EXPECT_EQ(shown.toStdString(), c.Shown);
    EXPECT_EQ(folder, "unchanged");
  }

  // The browser cancelled leaves the edit; OK takes the typed folder and remembers it.
  test::WhenModal([&](QWidget* w) {
    auto* form = static_cast<TDirForm*>(w);
    QString title;
    // A second WhenModal answers the folder browser that BrowseClick opens inside the first
    // dialog; Escape cancels it.
    test::WhenModal([&title](QWidget* browser) {
      title = browser->windowTitle();  // its label's text, as every folder button's chooser
      QTest::keyClick(browser, Qt::Key_Escape);
    });
    form->BrowseClick();
    EXPECT_EQ(title.toStdString(), "Copier vers");
    // The cancelled browser leaves the edit on "kept", the folder stored by the last case above.
    EXPECT_EQ(form->EdiDir->text().toStdString(), kept);
    const std::string longPath = last + "/" + std::string(300, 'x');
    form->EdiDir->setText(QString::fromStdString(longPath));
    QTest::mouseClick(form->BtnOk, Qt::LeftButton);
  });
  std::string folder;
  ASSERT_TRUE(ShowCopyToFolderDialog("Copier", "Copier vers :", folder, &ini, last));
  // The typed path is taken whole: last, a slash and 300 characters, 301 more than last.
  EXPECT_EQ(folder.size(), last.size() + 301);
  EXPECT_EQ(ini.ReadString("Params", "CopyTo", ""), folder);
}
