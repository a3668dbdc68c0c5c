#include "extensions/Translation.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "extensions/GuardedBuffer.h"
#include "extensions/ModuleProbe.h"
#include "extensions/PluginFault.h"
#include "extensions/TranslationModuleApi.h"
#include "imagefiles/FileSearch.h"
#include "imagefiles/FormatRegistry.h"
#include "platform/core/Stream.h"
#include "platform/texts/AppPaths.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/Locale.h"

namespace qm {
namespace {

struct TModuleCloser {
  void operator()(void* handle) const {
    if (handle) dlclose(handle);
  }
};
using TModule = std::unique_ptr<void, TModuleCloser>;

using TBuffer = std::array<char, QM_TRANSLATION_BUFFER_SIZE>;

// One entry called as the interface says, its text copied at once into to (a buffer's
// size): at most the buffer size less one byte, up to the terminator, whatever the
// module returned (its own storage may be neither terminated nor that long; a full
// buffer has no terminator). Its length. Nothing here allocates: it runs under the
// fault guard.
size_t CallEntry(QmTranslationEntry entry, TGuardedBuffer& buffer, char* to) {
  std::memset(buffer.get(), 0, buffer.size());
  const char* text = entry(reinterpret_cast<char*>(buffer.get()), int32_t(buffer.size()));
  if (!text) return 0;
  const size_t n = strnlen(text, buffer.size() - 1);
  std::memcpy(to, text, n);
  return n;
}

// The entry's text, bytes that are not UTF-8 made U+FFFD.
std::string TextOf(const char* copy, size_t n) { return ReplaceInvalidUtf8(std::string_view(copy, n)); }

QmTranslationEntry FindEntry(const TModule& module, const char* name) {
  return reinterpret_cast<QmTranslationEntry>(dlsym(module.get(), name));
}

// The icon format registered again, with the class, kinds and extension it has, under
// the description given.
void RenameIconFormat(const std::string& description) {
  TFileFormatList& list = FileFormatList();
  const std::optional<TFileFormatEntry> icon = list.Find("ico");
  if (!icon || !icon->Class) return;
  list.Unregister(icon->Class.get());
  list.Register("ico", description, description, icon->Kinds, icon->Class);
}

// The text with its first occurrence of what (at pos, n bytes) replaced by with.
std::string ReplacedAt(std::string text, size_t pos, size_t n, std::string_view with) {
  if (pos != std::string::npos) text.replace(pos, n, with);
  return text;
}

}  // namespace

std::vector<std::string> TranslationFolders() {
  std::vector<std::string> folders;
  const std::string exe = ProgramFolder();
  if (!exe.empty()) {
    std::error_code ec;
    const std::filesystem::path installed = std::filesystem::path(exe).parent_path() / "lib" / "quillomatic";
    const bool isInstalled =
        std::filesystem::path(exe).filename() == "bin" && std::filesystem::is_directory(installed, ec);
    folders.push_back(isInstalled ? installed.string() : exe);
  }
  const std::string data = DataFolder();
  if (std::find(folders.begin(), folders.end(), data) == folders.end()) folders.push_back(data);
  return folders;
}

std::vector<std::string> FindTranslationModules(const std::vector<std::string>& folders) {
  struct TFound {
    std::string Key, Path;
  };
  std::vector<TFound> found;
  for (const std::string& folder : folders) {
    if (folder.empty() || folder.front() != '/') continue;
    for (std::string& path : FindFilesToList(folder, "*.plg", false))
      found.push_back({LowerCase(ExtractFileName(path)), std::move(path)});
  }
  std::stable_sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) { return a.Key < b.Key; });
  std::vector<std::string> paths;
  for (TFound& f : found) paths.push_back(std::move(f.Path));
  return paths;
}

bool LoadTranslationFile(const std::string& path, int* fault) {
  if (fault) *fault = 0;
  // Loaded by the module checker first: a module that ends it is not loaded here.
  if (const TModuleVerdict checked = CheckModule(path); checked.Check != TModuleCheck::Loads) {
    if (fault) *fault = checked.Signal;
    return false;
  }
  // A path of ours always names its folder, so the loader's search path plays no part.
  const TModule module(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!module) return false;
  const QmTranslationEntry compatibility = FindEntry(module, "GetCompatibility");
  if (!compatibility) return false;
  // The module's calls run under the fault guard: a module that faults is refused like
  // one of another version, the table as it was (one read at every start would otherwise
  // keep the program from starting at all).
  // Lent to the entries: a module that writes past the size it was given faults in its
  // own code, and is refused like one that faults.
  TGuardedBuffer buffer(QM_TRANSLATION_BUFFER_SIZE);
  TBuffer version{};
  size_t versionLength = 0;
  if (!RunGuarded([&] { versionLength = CallEntry(compatibility, buffer, version.data()); }, fault) ||
      TextOf(version.data(), versionLength) != QM_TRANSLATION_COMPATIBILITY)
    return false;
  struct TAnswer {
    std::string_view Name;
    QmTranslationEntry Entry;
    size_t Length = 0;
  };
  std::vector<TAnswer> answers;
  std::string name;
  for (std::string_view exportName : ExportNames()) {
    name.assign(exportName);
    if (const QmTranslationEntry entry = FindEntry(module, name.c_str())) answers.push_back({exportName, entry});
  }
  std::vector<char> copies(answers.size() * buffer.size());
  if (!RunGuarded(
          [&] {
            for (size_t i = 0; i < answers.size(); ++i)
              answers[i].Length = CallEntry(answers[i].Entry, buffer, &copies[i * buffer.size()]);
          },
          fault))
    return false;
  for (size_t i = 0; i < answers.size(); ++i)
    FillTextByName(answers[i].Name, TextOf(&copies[i * buffer.size()], answers[i].Length));
  RenameIconFormat(Tr(TextId::GetFltIconFile));
  return true;
}

bool LoadFirstTranslation(const std::vector<std::string>& folders) {
  // The modules tried before the one taken that faulted, told once the texts are those
  // of the module taken.
  std::vector<std::pair<std::string, int>> faulted;
  bool loaded = false;
  for (const std::string& path : FindTranslationModules(folders)) {
    int fault = 0;
    loaded = LoadTranslationFile(path, &fault);
    if (fault) faulted.emplace_back(path, fault);
    if (loaded) break;
  }
  for (const auto& [path, fault] : faulted) ReportModuleLeftOut(path, fault);
  return loaded;
}

bool LoadFirstTranslation() { return LoadFirstTranslation(TranslationFolders()); }

void BuildDerivedTexts() {
  const std::string& hue = Tr(TextId::GetTrFmtHue);
  const size_t colon = hue.find(':');
  SetText(TextId::TrLblHue, colon == std::string::npos ? std::string() : Trim(hue.substr(0, colon)));

  std::string web = Tr(TextId::GetTrLblWindows256);
  web = ReplacedAt(web, FindText(web, "Windows", true), 7, "Web");
  web = ReplacedAt(web, web.find("256"), 3, "216");
  SetText(TextId::TrLblWeb216, std::move(web));

  const std::string& properties = Tr(TextId::GetTrFmtExploreProperties);
  size_t at = 0;
  for (int breaks = 0; breaks < 5 && at != std::string::npos; ++breaks) {
    at = properties.find('\r', at);
    if (at != std::string::npos) ++at;
  }
  std::string date;
  if (at != std::string::npos)
    for (size_t i = at; i < properties.size() && uint8_t(properties[i]) > ' '; ++i) date += properties[i];
  SetText(TextId::TrLblDate, std::move(date));

  // A text that already names both kinds stays as it is ("EXIF/IPTC/IPTC" otherwise).
  const std::string& exif = Tr(TextId::GetTrLblPreserveExif);
  const size_t pos = FindText(exif, "exif", true);
  if (pos != std::string::npos && FindText(exif.substr(pos), "exif/iptc", true) != 0)
    SetText(TextId::GetTrLblPreserveExif, ReplacedAt(exif, pos, 4, "EXIF/IPTC"));
}

bool InstallQtTranslation(const std::string& languageCode) {
  static QPointer<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  // a code is a language's letters ("pt_BR" at most), never a path
  const bool plainCode = std::all_of(languageCode.begin(), languageCode.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
  if (!plainCode) return false;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  const bool found = languageCode.empty()
                         ? translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)
                         : translator->load(QStringLiteral("qtbase_") + QString::fromStdString(LowerCase(languageCode)),
                                            folder);
  if (!found || !QCoreApplication::installTranslator(translator.get())) return false;
  installed = translator.release();
  return true;
}

void InstallInterfaceLocale(const std::string& languageCode) { QLocale::setDefault(LocaleOfLanguage(languageCode)); }

bool LoadProgramTranslation(const std::vector<std::string>& folders) {
  const bool loaded = LoadFirstTranslation(folders);
  if (loaded) BuildDerivedTexts();
  // Qt's own texts in the interface's language: the module's, else the built-in French.
  InstallQtTranslation(Tr(TextId::GetTrCode));
  InstallInterfaceLocale(Tr(TextId::GetTrCode));
  return loaded;
}

bool LoadProgramTranslation() { return LoadProgramTranslation(TranslationFolders()); }

}  // namespace qm
