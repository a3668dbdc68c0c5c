/*
 * Exercises the file helpers and shell operations on real files in temporary folders. It covers
 * sizes, dates and case-insensitive true names, and mask searches with optional recursion. It also
 * covers copy and move that refuse to replace, deletion to the desktop trash after an optional
 * confirmation, and opening a file through a script named xdg-open placed alone on PATH. The trash
 * test sets HOME and XDG_DATA_HOME before test::App(), so the trash it fills sits inside its own
 * temporary folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imagefiles/FileSearch.h"
#include "platform/core/Messages.h"
#include "shell/services/FileUtils.h"
#include "shell/services/ShellOps.h"
#include "support/QtTestApp.h"
#include "support/TempFiles.h"

using namespace qm;
namespace fs = std::filesystem;

using test::TempFolder;

TEST(FileUtils, SizesDatesAndTrueNames) {
  TempFolder tmp("ops");
  const std::string f = tmp.Write("Photo.JPG", "12345");
  EXPECT_EQ(GetFileSizeByName(f), 5);
  EXPECT_EQ(GetFileSizeByName(tmp.File("missing")), -1);
  // A folder gives -1 like a missing file, not a size of its own.
  EXPECT_EQ(GetFileSizeByName(tmp.Path.string()), -1);
  EXPECT_TRUE(SetFileDateByName(f, 1000000000));
  EXPECT_EQ(GetFileDateByName(f), 1000000000);
  EXPECT_FALSE(SetFileDateByName(tmp.File("missing"), 1000000000));
  // The lower-case name resolves to the spelling on disk; a name with no match on disk comes back
  // unchanged.
  EXPECT_EQ(GetTrueFileName(tmp.File("photo.jpg")), f);
  EXPECT_EQ(GetTrueFileName(f), f);
  EXPECT_EQ(GetTrueFileName(tmp.File("other.jpg")), tmp.File("other.jpg"));
}

TEST(FileUtils, FindFilesToListByMasks) {
  TempFolder tmp("find");
  const std::string a = tmp.Write("b.JPG", "1"), b = tmp.Write("a.png", "1"), c = tmp.Write("notes.txt", "1");
  fs::create_directories(tmp.Path / "sub" / "deeper");
  const std::string d = tmp.Write("sub/deeper/c.jpeg", "1"), e = tmp.Write("sub/x.jpg.bak", "1");
  // Masks are split on ';' with surrounding spaces trimmed and a repeated mask is harmless.
  // Matching ignores case and results come sorted by name, so a.png precedes b.JPG. Without
  // recursion, sub is not searched.
  EXPECT_EQ(FindFilesToList(tmp.Path.string(), " *.jpg ; *.png;*.png", false), (std::vector<std::string>{b, a}));
  // The mask "*.jp*g" takes .JPG and .jpeg, found in sub/deeper when recursive, but not x.jpg.bak,
  // because the mask must match the whole name.
  EXPECT_EQ(FindFilesToList(tmp.Path.string(), "*.jp*g", true), (std::vector<std::string>{a, d}));
  // The "?" takes exactly one character, so notes.txt is left out.
  EXPECT_EQ(FindFilesToList(tmp.Path.string(), "?.*", false), (std::vector<std::string>{b, a}));
  EXPECT_TRUE(FindFilesToList(tmp.File("missing"), "*", true).empty());
  EXPECT_TRUE(FindFilesToList(tmp.Path.string(), "", true).empty());
}

TEST(ShellOps, CopyMoveAndRenameNeverReplace) {
  test::App();
  TempFolder tmp("ops");
  const std::string a = tmp.Write("a.png", "A"), b = tmp.Write("b.png", "B");
  // Copying onto an existing file fails and leaves b's single byte in place.
  EXPECT_FALSE(CopyFileTo(a, b));
  EXPECT_EQ(GetFileSizeByName(b), 1);
  EXPECT_TRUE(CopyFileTo(a, tmp.File("c.png")));
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(MoveFileTo(a, b));
  fs::create_directories(tmp.Path / "sub");
  EXPECT_TRUE(MoveFileTo(a, tmp.File("sub/a.png")));
  EXPECT_FALSE(fs::exists(a));
  // A move within one folder acts as a rename.
  EXPECT_TRUE(MoveFileTo(tmp.File("sub/a.png"), tmp.File("sub/renamed.png")));
  EXPECT_FALSE(CopyFileTo(tmp.File("missing.png"), tmp.File("x.png")));
  EXPECT_FALSE(OpenWithAssociatedProgram(""));
}

TEST(ShellOps, TheTrash) {
  TempFolder tmp("ops");
  // The trash of this test lives in its own folder.
  setenv("HOME", tmp.Path.c_str(), 1);
  setenv("XDG_DATA_HOME", (tmp.Path / "share").c_str(), 1);
  test::App();
  const std::string f = tmp.Write("old.bmp", "x");
  int asked = 0;
  // The handler answers No to the confirmation, so the delete is refused and the file stays.
  SetMessageHandler([&](const std::string&, int type, int buttons, const std::string&) {
    ++asked;
    EXPECT_EQ(type, mtConfirmation);
    EXPECT_EQ(buttons, mbYes | mbNo);
    return int(mrNo);
  });
  EXPECT_FALSE(DeleteToRecycleBin(f, true));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::exists(f));
  SetMessageHandler({});
  EXPECT_TRUE(DeleteToRecycleBin(f, false));
  EXPECT_FALSE(fs::exists(f));
  // With XDG_DATA_HOME redirected, the trashed file lands in share/Trash/files under the temporary
  // folder.
  EXPECT_TRUE(fs::exists(tmp.Path / "share/Trash/files/old.bmp"));
  // The file is already gone, so a second delete fails.
  EXPECT_FALSE(DeleteToRecycleBin(f, false));
}

// The desktop's opener answers later; its answer says whether a program was found: the
// failure is heard once it has answered, and never for a program found.
TEST(ShellOps, OpeningElsewhereHearsTheOpenersAnswer) {
  test::App();
  TempFolder tmp("opener");
  const std::string plain = tmp.Write("photo.xyz", "x"), latin1 = tmp.Write("\xE9t\xE9.xyz", "x");
  // PATH is saved so it can be restored right after each call.
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  // A name that is not UTF-8 goes as the file's URL, its bytes escaped.
  const std::string latin1Url = "file://" + fs::absolute(tmp.Path).string() + "/%E9t%E9.xyz";
  // The expected URL escapes only the file name, so the folder path must contain nothing that
  // would itself need escaping.
  ASSERT_EQ(fs::absolute(tmp.Path).string().find_first_not_of(
                "/-_.~abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
            std::string::npos);
  struct TRow {
    const char* What;
    int Exit;  // the opener's answer; -1: no opener at all
    bool Fails;
    bool Latin1 = false;
  } rows[] = {{"found", 0, false},
              {"no program for the type", 4, true},
              {"no browser", 3, true},
              {"no opener", -1, true},
              {"a name in another encoding", 0, false, true}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    const std::string& file = r.Latin1 ? latin1 : plain;
    TempFolder bin("openerbin");
    // The "no opener" row writes no script, leaving bin empty so no xdg-open is found at all.
    const bool script = r.Exit >= 0;
    if (script) {
      // What it was asked, written where the test reads it (the opener finds no other
      // program on its path).
      const std::string asked = fs::absolute(bin.Path / "asked").string();
      const std::string opener = bin.Write(
          "xdg-open", "#!/bin/sh\necho \"$1\" > '" + asked + "'\nexit " + std::to_string(r.Exit) + "\n");
      // The owner_all permissions make the script executable.
      fs::permissions(opener, fs::perms::owner_all);
    }
    setenv("PATH", bin.Path.c_str(), 1);
    int failed = 0;
    ASSERT_TRUE(OpenWithAssociatedProgram(file, [&failed] { ++failed; }));
    // PATH is put back before waiting; the opener's answer and the failure callback arrive later
    // while events are processed.
    setenv("PATH", path.c_str(), 1);
    if (script) EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(bin.Path / "asked"); }));
    if (r.Fails) EXPECT_TRUE(QTest::qWaitFor([&] { return failed == 1; }));
    // Every opener of this test has answered once nothing of it is left.
    EXPECT_TRUE(QTest::qWaitFor([] { return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(); }));
    // The callback fires once for a nonzero or missing opener and never for exit 0.
    EXPECT_EQ(failed, r.Fails ? 1 : 0);
    if (script) {
      std::ifstream asked(bin.Path / "asked");
      std::string line;
      std::getline(asked, line);
      EXPECT_EQ(line, r.Latin1 ? latin1Url : fs::absolute(file).string());
    }
  }
}
