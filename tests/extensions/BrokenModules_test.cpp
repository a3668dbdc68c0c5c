// Modules that break as they are loaded, found in the user's folders at the start: a
// plug-in or a translation module cut short (an interrupted copy), a constructor that
// reads through a null pointer, a .8bf bridge that faults as it loads or as it lists
// its filters, entries read at every start that never come back or write past their
// buffer. The editor starts through its real main window, the module left out,
// the user told once which file and why, and the good modules beside it work.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "document/Undo.h"
#include "extensions/PluginTestSupport.h"
#include "extensions/Translation.h"
#include "platform/texts/Format.h"
#include "support/TranslationModules.h"

using namespace qm;
using namespace qm::test;

namespace {

// The first bytes of a file of the build, as an interrupted copy leaves them.
void CopyCut(const std::string& from, const std::string& to, size_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::string data(bytes, '\0');
  in.read(data.data(), std::streamsize(bytes));
  ASSERT_EQ(size_t(in.gcount()), bytes) << from;
  std::ofstream(to, std::ios::binary | std::ios::trunc).write(data.data(), std::streamsize(bytes));
}

std::string PluginBuild(const char* name) { return std::string(QM_TEST_PLUGIN_FOLDER) + "/" + name + ".qxl"; }

// The editor as the program starts it, with the plug-ins and the translation module of
// its user's folders.
struct ModuleEditor : PluginEditor {
  ModuleEditor() {
    Options.LoadTranslation = [] { return LoadProgramTranslation(); };
  }
  ~ModuleEditor() { InstallQtTranslation(""); }
  void InstallTranslation(const std::string& variant, const std::string& name) {
    std::filesystem::copy_file(ModulePath(variant), Home.File(name));
  }
};

// The text table and the icon format put back after each test.
class BrokenModules : public TranslationTable {};

}  // namespace

TEST_F(BrokenModules, AModuleThatEndsItsLoadingIsLeftOutAndTheEditorStarts) {
  struct TRow {
    const char* What;
    std::function<void(ModuleEditor&)> Put;
    const char* File;
    const char* Signal;
    size_t Plugins, Filters;
    const char* Language;
  };
  const TRow rows[] = {
      {"a plug-in cut to 8,000 bytes",
       [](ModuleEditor& e) { CopyCut(PluginBuild("invert"), e.Folder + "/cut.qxl", 8000); }, "cut.qxl", "SIGBUS", 1,
       0, "Français"},
      {"a plug-in cut to 1,000 bytes",
       [](ModuleEditor& e) { CopyCut(PluginBuild("invert"), e.Folder + "/cut.qxl", 1000); }, "cut.qxl", "SIGBUS", 1,
       0, "Français"},
      {"a plug-in whose constructor faults", [](ModuleEditor& e) { e.Install({"faultload"}); }, "faultload.qxl",
       "SIGSEGV", 1, 0, "Français"},
      {"a plug-in whose description never comes back", [](ModuleEditor& e) { e.Install({"infoloop"}); },
       "infoloop.qxl", "SIGKILL", 1, 0, "Français"},
      {"a bridge whose constructor faults",
       [](ModuleEditor& e) {
         e.InstallBridge("bridge-faultload");
         e.Write8bf("a.8bf", "Essais|Inverser|invert\n");
       },
       "8bf.qxl", "SIGSEGV", 1, 0, "Français"},
      {"a bridge that faults while it lists its filters",
       [](ModuleEditor& e) {
         e.InstallBridge();
         e.Write8bf("a.8bf", "Essais|Inverser|invert\n");
         e.Write8bf("b.8bf", "Essais|Planter|listfault\n");
       },
       "8bf.qxl", "SIGSEGV", 1, 0, "Français"},
      {"a translation module cut to 60,000 bytes before a good one",
       [](ModuleEditor& e) {
         CopyCut(ModulePath("english"), e.Home.File("a.plg"), 60000);
         e.InstallTranslation("francais", "b.plg");
       },
       "a.plg", "SIGBUS", 1, 0, "Français (test)"},
      {"a translation module whose constructor faults, before a good one",
       [](ModuleEditor& e) {
         e.InstallTranslation("loadfault", "a.plg");
         e.InstallTranslation("english", "b.plg");
       },
       "a.plg", "SIGSEGV", 1, 0, "English"},
      {"a translation module that writes past the buffer it is given, before a good one",
       [](ModuleEditor& e) {
         e.InstallTranslation("overrun", "a.plg");
         e.InstallTranslation("francais", "b.plg");
       },
       "a.plg", "SIGSEGV", 1, 0, "Français (test)"},
      {"a translation module one of whose texts never comes back, before a good one",
       [](ModuleEditor& e) {
         e.InstallTranslation("stuck", "a.plg");
         e.InstallTranslation("francais", "b.plg");
       },
       "a.plg", "SIGKILL", 1, 0, "Français (test)"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    ResetTextTable();
    ModuleEditor e;
    e.Install({"invert"});
    r.Put(e);
    e.Start();
    ASSERT_TRUE(e.Form->isVisible());
    // Told once, in the language of the module taken.
    EXPECT_EQ(e.Messages, std::vector<std::string>{Format(TextId::GetTrDlgPluginFault, {r.File, r.Signal})});
    EXPECT_EQ(Tr(TextId::GetTrLanguage), r.Language);
    ASSERT_EQ(e.Host->Plugins().size(), r.Plugins);
    EXPECT_EQ(e.Host->Plugins()[0].NameText, "Inverser|Test");
    EXPECT_EQ(e.Host->Filters8bf().size(), r.Filters);
    EXPECT_FALSE(e.Host->Is8bfModulePresent() && std::string(r.File) == "8bf.qxl");
    // The good plug-in runs.
    e.OpenPicture(Photo(8, 6));
    PluginItems(e.Commands())[0]->trigger();
    EXPECT_EQ(e.Services().GetActiveHistory()->GetUndoStepCount(), 1);
  }
}

// A plug-in cut short after the start (an update copied over it, interrupted): its run
// is refused before it is loaded, the user told, the picture as it was, and the editor
// goes on.
TEST_F(BrokenModules, APlugInCutShortAfterTheStartIsNotRun) {
  PluginEditor e;
  e.Install({"invert"});
  e.Start();
  ASSERT_EQ(e.Host->Plugins().size(), 1u);
  e.OpenPicture(Photo(8, 6));
  const std::vector<uint8_t> original = Pixels(*e.Services().GetActiveLayerBitmap());
  std::filesystem::remove(e.Folder + "/invert.qxl");
  CopyCut(PluginBuild("invert"), e.Folder + "/invert.qxl", 8000);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    e.Messages.clear();
    PluginItems(e.Commands())[0]->trigger();
    EXPECT_EQ(e.Messages, std::vector<std::string>{Format(TextId::GetTrDlgPluginFault, {"invert.qxl", "SIGBUS"})});
    EXPECT_EQ(Pixels(*e.Services().GetActiveLayerBitmap()), original);
    EXPECT_EQ(e.Services().GetActiveHistory()->GetUndoStepCount(), 0);
    EXPECT_FALSE(e.Host->IsPluginLoaded());
  }
}

// The RAW module of the user's plug-in folder, cut short or faulting as it loads, found
// at the start or copied over a good one later: the first RAW picture opened (named on
// the command line, or handed over by a second start) does not end the editor. The
// user is told once which file and why; the editor goes on, with plug-ins on or off.
TEST_F(BrokenModules, ARawModuleThatEndsItsLoadingIsLeftOut) {
  struct TRow {
    const char* What;
    const char* Settings;
    bool Later;  // the bad module copied over a good one once the editor has started
    std::function<void(PluginEditor&)> Put;
    const char* Signal;
  };
  const auto cut = [](PluginEditor& e) { CopyCut(QM_RAW_MODULE_PATH, e.Folder + "/raw.qxl", 8000); };
  const auto faulting = [](PluginEditor& e) { e.InstallAs("faultload", "raw.qxl"); };
  const TRow rows[] = {
      {"cut to 8,000 bytes", "", false, cut, "SIGBUS"},
      {"cut to 8,000 bytes, plug-ins switched off", "[Plugins]\nLoadPlugins=0\n", false, cut, "SIGBUS"},
      {"whose constructor faults", "", false, faulting, "SIGSEGV"},
      {"cut short after the start", "", true, cut, "SIGBUS"},
      {"faulting after the start", "", true, faulting, "SIGSEGV"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    PluginEditor e;
    e.WriteSettings(r.Settings);
    const std::string photo = e.Home.File("photo.nef");
    std::ofstream(photo, std::ios::binary) << std::string(4000, 'x');
    const auto check = [&] {
      ASSERT_TRUE(e.Form->isVisible());
      EXPECT_EQ(std::count(e.Messages.begin(), e.Messages.end(),
                           Format(TextId::GetTrDlgPluginFault, {"raw.qxl", r.Signal})),
                1);
      EXPECT_TRUE(e.Services().Windows().Windows().empty());
    };
    if (r.Later) {
      std::filesystem::copy_file(QM_RAW_MODULE_PATH, e.Folder + "/raw.qxl");
      e.Start();
      ASSERT_TRUE(e.Messages.empty());
      std::filesystem::remove(e.Folder + "/raw.qxl");
      r.Put(e);
      e.Form->ReceiveHandedOverFiles({photo});
    } else {
      r.Put(e);
      e.Start({photo});
    }
    check();
    // Opened again: refused again, without telling twice.
    e.Form->ReceiveHandedOverFiles({photo});
    check();
  }
}
