#include "extensions/PluginHost.h"

#include <QCollator>
#include <algorithm>
#include <filesystem>
#include <set>

#include "extensions/ModuleProbe.h"
#include "extensions/Plugin8bf.h"
#include "extensions/PluginAbout.h"
#include "extensions/PluginCall.h"
#include "extensions/PluginFault.h"
#include "extensions/RunStop.h"
#include "imagefiles/FileSearch.h"
#include "shell/services/ShellServices.h"

namespace qm {
namespace {

constexpr const char* kBridgeName = "8bf.qxl";

// A version 1 plug-in's about entry takes no argument.
void CallAbout(const TPluginModule& module, QxlPluginHost* record) {
  if (module.Version() < 2) reinterpret_cast<void (*)(void)>(module.About)();
  else module.About(record);
}

// Calls into a module's code: what it lets escape (an exception, a fault) ends the
// call, and true is answered only when it returned.
bool CallModule(const std::function<void()>& call, int* signal) {
  *signal = 0;
  bool returned = false;
  try {
    returned = RunGuarded(call, signal);
  } catch (...) {
  }
  return returned;
}

}  // namespace

TQxlPluginHost::TQxlPluginHost(TShellServices& services, TPluginSetup setup)
    : services_(services), setup_(std::move(setup)) {
  for (const std::string& folder : setup_.Folders) {
    const std::string file = folder + "/" + kBridgeName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
      bridge_ = file;
      break;
    }
  }
}

TQxlPluginHost::~TQxlPluginHost() { delete about_.data(); }

int TQxlPluginHost::LoadPlugins() {
  plugins_.clear();
  std::set<std::string> seen;
  std::vector<std::string> files;
  for (const std::string& folder : setup_.Folders)
    for (const std::string& file : FindFilesToList(folder, "*.qxl", true)) {
      std::error_code ec;
      const std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
      if (seen.insert(ec ? file : real.string()).second) files.push_back(file);
    }
  // Every file loaded by the module checker first, in one process.
  const std::vector<TModuleVerdict> checked = CheckModules(files);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    // A module that ends the checker, or faults while it describes itself, is left out,
    // and the user told.
    if (checked[i].Check != TModuleCheck::Loads) {
      ReportModuleLeftOut(file, checked[i]);
      continue;
    }
    TPluginModule module;
    if (!module.Load(file)) {
      ReportModuleLeftOut(file, module.Fault());
      continue;
    }
    // Unknown types (negative ones too) are not ours to show.
    if (uint32_t(module.Type()) <= uint32_t(TPluginType::Tool)) plugins_.push_back(module.Entry());
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(plugins_.begin(), plugins_.end(), [&](const TPluginEntry& a, const TPluginEntry& b) {
    return collator.compare(QString::fromStdString(a.NameText), QString::fromStdString(b.NameText)) < 0;
  });
  return int(plugins_.size());
}

int TQxlPluginHost::Load8bfFilters() {
  filters8bf_.clear();
  if (!setup_.Folders.empty() && !bridge_.empty()) {
    bool leftOut = false;
    filters8bf_ =
        Enumerate8bfFilters(bridge_, setup_.Folder8bf.empty() ? setup_.PluginFolder : setup_.Folder8bf, &leftOut);
    if (leftOut) bridge_.clear();  // a bridge that faults is not run either
  }
  return int(filters8bf_.size());
}

bool TQxlPluginHost::RunPlugin(const TPluginEntry& entry, TLayerRun* change) {
  if (module_.Loaded() || running8bf_) return false;
  TCloseHold held(services_);
  if (!module_.Load(entry.File)) {
    ReportPluginFault(entry.File, module_.Fault());
    return false;
  }
  bool done = false;
  int signal = 0;
  const int level = module_.Level();
  if (module_.Fault()) {
    module_.Unload();
    ReportPluginFault(entry.File, module_.Fault());
    return false;
  }
  {
    // Échap or the end of the program stops a run that does not come back.
    TModuleRunWatch watch(reinterpret_cast<const void*>(module_.Execute));
    TPluginCall call(services_, setup_, level, change);
    // What a plug-in lets escape (an exception, a fault, a stop) fails its run, and
    // the documents are as they were before it by the time the user is told.
    if (!CallModule([&] { done = module_.Execute(call.Record()) != 0; }, &signal)) {
      done = false;
      call.GiveBack();
    }
  }
  module_.Unload();
  ReportPluginFault(entry.File, signal);
  return done;
}

void TQxlPluginHost::ShowPluginAbout(const TPluginEntry& entry) {
  if (module_.Loaded() || running8bf_) return;
  TCloseHold held(services_);
  if (!module_.Load(entry.File)) {
    ReportPluginFault(entry.File, module_.Fault());
    return;
  }
  int signal = 0;
  if (module_.About) {
    const int level = module_.Level();
    signal = module_.Fault();
    if (!signal) {
      TModuleRunWatch watch(reinterpret_cast<const void*>(module_.About));
      TPluginCall call(services_, setup_, level, nullptr);
      if (!CallModule([&] { CallAbout(module_, call.Record()); }, &signal)) call.GiveBack();
    }
  } else {
    if (!about_) about_ = new TPlgDlgForm(services_.MainWindow());
    about_->FillPluginAboutForm(module_.Entry());
    about_->exec();
  }
  module_.Unload();
  ReportPluginFault(entry.File, signal);
}

bool TQxlPluginHost::Run8bfFilter(const T8bfEntry& entry, bool rgba) {
  if (module_.Loaded() || running8bf_ || bridge_.empty()) return false;
  TCloseHold held(services_);
  running8bf_ = true;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{running8bf_};
  return qm::Run8bfFilter(services_, bridge_, entry.File, rgba);
}

void TQxlPluginHost::SendPluginColorPick(TColor color) {
  if (!module_.Loaded() || !module_.SetColor) return;
  int signal = 0;
  {
    TModuleRunWatch watch(reinterpret_cast<const void*>(module_.SetColor));
    CallModule([&] { module_.SetColor(color); }, &signal);
  }
  ReportPluginFault(module_.Entry().File, signal);
}

void TQxlPluginHost::SendPluginPointClick(TPoint imagePoint, int button) {
  if (!module_.Loaded() || !module_.PointClick) return;
  int signal = 0;
  {
    TModuleRunWatch watch(reinterpret_cast<const void*>(module_.PointClick));
    CallModule([&] { module_.PointClick(imagePoint.X, imagePoint.Y, button); }, &signal);
  }
  ReportPluginFault(module_.Entry().File, signal);
}

bool TQxlPluginHost::CheckModuleFile(const std::string& file) {
  const TModuleVerdict checked = CheckModule(file);
  ReportModuleLeftOut(file, checked);
  return checked.Check != TModuleCheck::Ends;
}

std::unique_ptr<TPluginHost> MakeProgramPluginHost(TShellServices& services, const TPluginSetup& setup) {
  auto host = std::make_unique<TQxlPluginHost>(services, setup);
  host->LoadPlugins();
  host->Load8bfFilters();
  return host;
}

}  // namespace qm
