#pragma once
// What the tests and benchmarks read of the shell's private state, through the
// TestAccess each class befriends. Header only, no test framework.
#include <QCoreApplication>
#include <string>
#include <string_view>
#include <vector>

#include "shell/browser/Explor.h"
#include "shell/commands/PluginCommands.h"
#include "shell/commands/SelectionCommands.h"
#include "shell/main/MainForm.h"
#include "shell/services/CommandSet.h"
#include "shell/palette/ToolPalette.h"
#include "shell/services/UndoableOps.h"

namespace qm {

template <>
struct TestAccess<TMainForm> {
  static const TShellSettings& ShellSettings(const TMainForm& f) { return f.settings_; }
  static TViewCommands& Views(TMainForm& f) { return *f.views_; }
  static TExplorForm* Browser(const TMainForm& f) { return f.browser_; }
  static bool FirstPaintDone(const TMainForm& f) { return f.firstPaintDone_; }
};
// The settings the real window keeps.
inline const TShellSettings& ShellSettings(const TMainForm& f) { return TestAccess<TMainForm>::ShellSettings(f); }
// The zoom box and the View, Window and Help commands.
inline TViewCommands& Views(TMainForm& f) { return TestAccess<TMainForm>::Views(f); }
// The image browser, once shown (null before).
inline TExplorForm* Browser(const TMainForm& f) { return TestAccess<TMainForm>::Browser(f); }
// The first paint has run: the command line's files are open.
inline bool FirstPaintDone(const TMainForm& f) { return TestAccess<TMainForm>::FirstPaintDone(f); }

template <>
struct TestAccess<TViewCommands> {
  static const QString& ZoomShown(const TViewCommands& v) { return v.zoomShown_; }
};
// What the zoom box shows on the automatic fit.
inline std::string ZoomShown(TMainForm& f) { return TestAccess<TViewCommands>::ZoomShown(Views(f)).toStdString(); }

template <>
struct TestAccess<TCommandSet> {
  static bool HasHandler(const TCommandSet& set, std::string_view name) {
    const TCommandRow* row = FindCommandRow(name);
    if (!row || CommandOwner(*row).Kind != TCommandKind::Item) return false;
    return bool(set.handlers_[size_t(&CommandOwner(*row) - CommandRows().data())]);
  }
};
// Whether the row's item has its handler.
inline bool HasHandler(const TCommandSet& set, std::string_view name) { return TestAccess<TCommandSet>::HasHandler(set, name); }

template <>
struct TestAccess<TUndoableOperations> {
  static const std::string& RepeatableCaption(const TUndoableOperations& o) { return o.repeatCaption_; }
};
// The caption "Répéter" takes.
inline const std::string& RepeatableCaption(const TUndoableOperations& o) {
  return TestAccess<TUndoableOperations>::RepeatableCaption(o);
}

template <>
struct TestAccess<TPluginCommands> {
  static const std::vector<QAction*>& PluginItems(const TPluginCommands& c) { return c.items_; }
  static const std::vector<QAction*>& AboutItems(const TPluginCommands& c) { return c.aboutItems_; }
  static const std::vector<QAction*>& Filter8bfItems(const TPluginCommands& c) { return c.items8bf_; }
};
// The menu items a module added, in the host's order; its "À propos" items; the 8BF
// filters' items.
inline const std::vector<QAction*>& PluginItems(const TPluginCommands& c) { return TestAccess<TPluginCommands>::PluginItems(c); }
inline const std::vector<QAction*>& AboutItems(const TPluginCommands& c) { return TestAccess<TPluginCommands>::AboutItems(c); }
inline const std::vector<QAction*>& Filter8bfItems(const TPluginCommands& c) {
  return TestAccess<TPluginCommands>::Filter8bfItems(c);
}

template <>
struct TestAccess<TSelectionCommands> {
  static TCombineMode CombineMode(const TSelectionCommands& s) { return s.combine_; }
  static const TShapeClip& ShapeClipboard(const TSelectionCommands& s) { return s.clip_; }
};
// The add/take-away mode the keys set; the shape copied.
inline TCombineMode CombineMode(const TSelectionCommands& s) { return TestAccess<TSelectionCommands>::CombineMode(s); }
inline const TShapeClip& ShapeClipboard(const TSelectionCommands& s) {
  return TestAccess<TSelectionCommands>::ShapeClipboard(s);
}

template <>
struct TestAccess<TOutilsForm> {
  static int StripIndex(const TOutilsForm& p) { return p.strip_; }
};
// Which strip of tips the palette shows.
inline int StripIndex(const TOutilsForm& p) { return TestAccess<TOutilsForm>::StripIndex(p); }

template <>
struct TestAccess<TExplorForm> {
  static void SetMasks(TExplorForm& b, const std::string& masks) { b.masks_ = masks; }
};
// Lists the folders by these masks from now on.
inline void SetMasks(TExplorForm& b, const std::string& masks) { TestAccess<TExplorForm>::SetMasks(b, masks); }
// Processes events until the browser's running scan has ended.
inline void WaitUntilLoaded(TExplorForm& b) {
  while (b.IsBrowserLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
inline int ItemCount(const TExplorForm& b) { return b.List->count(); }

}  // namespace qm
