/*
 * Sets up the real editor for the plug-in tests and links the test modules back to each test. Each
 * PluginEditor clears the shared hooks, makes a Plugins folder under its home and keeps a pointer
 * to the host the program builds. Install, InstallAs and InstallBridge copy built modules into
 * that folder, overwriting earlier copies, and Write8bf writes filter files there. The exported C
 * functions are what the modules call; most forward to the hook a test set, and do nothing or
 * return a default when it is empty.
 */
#include <filesystem>
#include <fstream>

#include "extensions/PluginTestSupport.h"
#include "support/ShellAccess.h"

namespace qm::test {

// A function-local static, so one set of hooks is shared by the whole process and by the exported
// functions below.
ProbeHooks& Probe() {
  static ProbeHooks hooks;
  return hooks;
}

PluginEditor::PluginEditor() {
  // Resetting here and in the destructor keeps hooks set by an earlier test from firing in this
  // one.
  Probe() = ProbeHooks{};
  Folder = Home.File("Plugins");
  std::filesystem::create_directories(Folder);
  // The returned unique_ptr keeps ownership; Host is only a non-owning pointer, cast to the
  // program's host type.
  Options.Plugins = [this](TShellServices& services, const TPluginSetup& setup) {
    std::unique_ptr<TPluginHost> host = MakeProgramPluginHost(services, setup);
    Host = static_cast<TQxlPluginHost*>(host.get());
    return host;
  };
}

PluginEditor::~PluginEditor() {
  // The form goes first, while the hooks are still this test's; only then are they cleared.
  Form.reset();
  Probe() = ProbeHooks{};
}

void PluginEditor::Install(std::initializer_list<const char*> modules, const std::string& sub) {
  // For example, sub "a" gives Folder + "/a"; an empty sub puts the modules straight into Folder.
  const std::string to = sub.empty() ? Folder : Folder + "/" + sub;
  std::filesystem::create_directories(to);
  for (const char* m : modules)
    std::filesystem::copy_file(std::string(QM_TEST_PLUGIN_FOLDER) + "/" + m + ".qxl", to + "/" + m + ".qxl",
                               std::filesystem::copy_options::overwrite_existing);
}

void PluginEditor::InstallAs(const char* module, const std::string& fileName) {
  std::filesystem::copy_file(std::string(QM_TEST_PLUGIN_FOLDER) + "/" + module + ".qxl", Folder + "/" + fileName,
                             std::filesystem::copy_options::overwrite_existing);
}

// The bridge is always copied as 8bf.qxl, whatever build folder it comes from.
void PluginEditor::InstallBridge(const std::string& build) {
  std::filesystem::copy_file(std::string(QM_TEST_PLUGIN_FOLDER) + "/" + build + "/8bf.qxl", Folder + "/8bf.qxl",
                             std::filesystem::copy_options::overwrite_existing);
}

void PluginEditor::Write8bf(const std::string& name, const std::string& lines) {
  const std::filesystem::path file = std::filesystem::path(Folder) / name;
  std::filesystem::create_directories(file.parent_path());
  // Parent folders are made first, so names like "x/y.8bf" work; the temporary stream is flushed
  // and closed at the end of the statement.
  std::ofstream(file) << lines;
}

QAction* PluginEditor::Item(const std::string& caption) {
  // Returns the first item whose text matches exactly, or nullptr when none does.
  for (QAction* a : PluginItems(Commands()))
    if (a->text().toStdString() == caption) return a;
  return nullptr;
}

// Saving a clone to a file under home and opening that file gives the document a file of its own
// and leaves the caller's bitmap untouched.
TNewImgForm& PluginEditor::OpenPicture(const TBitmap& picture, const std::string& name) {
  const std::string file = Home.File(name);
  TBitmap copy = picture.Clone();
  EXPECT_EQ(SavePicture(file, copy, TSaveRequest{}).Result, frDone);
  EXPECT_TRUE(Form->Files().OpenImageFile(file, true, false));
  return *Services().GetActiveImgForm();
}

}  // namespace qm::test

// --- What the modules of the tests find in this program ---------------------------------

using qm::test::Probe;

extern "C" __attribute__((visibility("default"))) int32_t QmTestPluginExecute(QxlPluginHost* host,
                                                                              const char* module) {
  // With no Execute hook, the run returns 0.
  return Probe().Execute ? Probe().Execute(host, module) : 0;
}

extern "C" __attribute__((visibility("default"))) void QmTestPluginSetColor(uint32_t color) {
  if (Probe().SetColor) Probe().SetColor(color);
}

extern "C" __attribute__((visibility("default"))) void QmTestPluginPointClick(int32_t x, int32_t y, int32_t button) {
  if (Probe().PointClick) Probe().PointClick(x, y, button);
}

extern "C" __attribute__((visibility("default"))) void QmTestPluginAbout(QxlPluginHost* host) {
  if (Probe().About) Probe().About(host);
}

extern "C" __attribute__((visibility("default"))) void QmTestPluginLooping() {
  if (Probe().Looping) Probe().Looping();
}

// Counts bridge loads; only resetting the hooks sets the count back to zero.
extern "C" __attribute__((visibility("default"))) void QmTest8bfLoaded() { ++Probe().BridgeLoads; }

extern "C" __attribute__((visibility("default"))) int32_t QmTest8bfRun(
    const Qxl8bfImage* source, Qxl8bfImage* destination, const char* filterFile, Qxl8bfAbortFn abortProc,
    Qxl8bfProgressFn progress, uint64_t window, uint32_t background, uint32_t foreground, Qxl8bfPickColorFn pickColor,
    intptr_t reserved10, int32_t rgba, intptr_t reserved12, intptr_t reserved13, intptr_t reserved14,
    intptr_t reserved15, intptr_t reserved16) {
  // The reserved arguments, without the eleventh (rgba), are packed into one array, so reserved[1]
  // is reserved12.
  const intptr_t reserved[6] = {reserved10, reserved12, reserved13, reserved14, reserved15, reserved16};
  // With no Run8bf hook, the run returns 1.
  return Probe().Run8bf ? Probe().Run8bf(source, destination, filterFile, abortProc, progress, window, background,
                                         foreground, pickColor, reserved, rgba)
                        : 1;
}
