/*
 * Checks the recent-file list and the rules that enable commands. TRecentFiles keeps at most
 * twelve names, newest first, and matches entries by the file the disk resolves them to while
 * storing each name as it was given. Its captions escape ampersands and shorten long names.
 * CommandRuleHolds is fed TCommandState values changed one field at a time, to show which rules
 * each field turns on or off.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/services/CommandStates.h"
#include "shell/services/RecentFiles.h"
#include "support/TempFiles.h"

using namespace qm;
using namespace qm::test;

TEST(RecentFiles, TwelveNewestFirstOneEntryPerFileAsTheDiskNamesIt) {
  TempFolder dir("recent");
  TRecentFiles recent;
  for (int i = 1; i <= 13; ++i) recent.Add(dir.Write("f" + std::to_string(i) + ".png", "x"));
  // Thirteen adds against a limit of twelve leave f2 to f13.
  ASSERT_EQ(recent.Count(), 12);
  EXPECT_EQ(recent.Names().front(), dir.File("f13.png"));
  EXPECT_EQ(recent.Names().back(), dir.File("f2.png"));  // the oldest went
  // The same file through "..", a link, or an extra "/" moves to the top, once.
  const std::string viaParent = dir.File("../" + dir.Path.filename().string() + "/f5.png");
  std::filesystem::create_symlink(dir.File("f7.png"), dir.File("link.png"));
  // Each spelling resolves to a file already listed, so the count stays 12 and the entry moves to
  // the front under the spelling just given.
  for (const std::string& same : {viaParent, dir.File("link.png"), dir.Path.string() + "//f9.png"}) {
    recent.Add(same);
    EXPECT_EQ(recent.Count(), 12) << same;
    EXPECT_EQ(recent.Names().front(), same);
  }
  // Case counts: another file.
  recent.Add(dir.Write("F13.png", "y"));
  // Traced: the front is now F13, f9 by "//", link, f5 by "..", then f13; f2 dropped out to keep
  // twelve.
  EXPECT_EQ(recent.IndexOf(dir.File("f13.png")), 4);
  recent.Rename(dir.File("f13.png"), dir.File("renamed.png"));
  EXPECT_EQ(recent.Names()[4], dir.File("renamed.png"));
  recent.Remove(dir.File("F13.png"));
  EXPECT_EQ(recent.IndexOf(dir.File("F13.png")), -1);

  TRecentFiles captions;
  captions.Assign({"/a/Vacances & amis.jpg", "/b/" + std::string(31, 'x') + ".png", "/a/Vacances & amis.jpg"});
  // The repeated name collapses to one entry.
  EXPECT_EQ(captions.Count(), 2);
  EXPECT_EQ(captions.Caption(0), "1  Vacances && amis.jpg");
  // The 35-character name keeps its first 15 and last 15 characters around "...".
  EXPECT_EQ(captions.Caption(1), "2  " + std::string(15, 'x') + "..." + std::string(11, 'x') + ".png");
}

TEST(CommandStates, TheFileAndHistoryRulesFollowTheDocument) {
  using R = TCommandRule;
  TCommandState none;
  EXPECT_TRUE(CommandRuleHolds(R::NoLock, none));
  for (R r : {R::Document, R::Modified, R::Revertible, R::SavedFile, R::Undo, R::Redo, R::Repeat, R::Printer})
    EXPECT_FALSE(CommandRuleHolds(r, none)) << int(r);
  TCommandState s;
  s.Doc = s.Mod = s.New = s.CanUndo = true;
  EXPECT_TRUE(CommandRuleHolds(R::Modified, s));
  EXPECT_FALSE(CommandRuleHolds(R::Revertible, s));  // nothing on disk to go back to
  EXPECT_FALSE(CommandRuleHolds(R::SavedFile, s));
  EXPECT_TRUE(CommandRuleHolds(R::Undo, s));
  EXPECT_FALSE(CommandRuleHolds(R::Redo, s));
  s.New = false;
  s.Lock = true;
  // Once the document has a file on disk, it can revert; the lock now fails DocumentUnlocked.
  EXPECT_TRUE(CommandRuleHolds(R::Revertible, s));
  EXPECT_FALSE(CommandRuleHolds(R::DocumentUnlocked, s));
  // The repeat follows its guard: the outline filter needs a rectangle selection.
  s.RepeatStored = true;
  s.RepeatGuard = rgContour;
  s.TC = s.SelV = true;
  s.SelKind = ssEllipse;
  EXPECT_FALSE(CommandRuleHolds(R::Repeat, s));
  s.SelKind = ssRect;
  EXPECT_TRUE(CommandRuleHolds(R::Repeat, s));
  // The fade: after a filter, not after a whole-image step.
  s.StepKind = ukWorkRect;
  EXPECT_TRUE(CommandRuleHolds(R::Fade, s));
  s.StepKind = ukWholeImage;
  EXPECT_FALSE(CommandRuleHolds(R::Fade, s));
}
