/*
 * Reads the main window's settings from the ini file into TShellSettings, each key falling back to
 * a value from DefaultShellSettings or one given at the call, with numbers clamped to their
 * ranges. Writing takes two paths. WriteShellSettings writes the keys the window saves at its end,
 * and when given the start-of-run settings it merges them with the file as it now stands on disk,
 * so that another instance's edits survive. WritePreferenceSettings writes the dialog's keys
 * outright. TReader is the shared reader, telling a missing key from an empty one by the kErr
 * default.
 */
#include "shell/services/Settings.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "pixel/RectUtils.h"
#include "platform/core/Colors.h"
#include "platform/texts/TextUtils.h"

namespace qm {
namespace {

// Passed as ReadString's default so that an absent key can be told apart from an empty one; a key
// holding exactly "ERR" reads as absent.
constexpr const char* kErr = "ERR";
constexpr const char* kPosition = "Position";
constexpr const char* kParams = "Params";
constexpr const char* kFiles = "Files";
constexpr const char* kTools = "Tools";
constexpr const char* kPlugins = "Plugins";

class TReader {
 public:
  explicit TReader(const TIniFile& ini) : ini_(ini) {}

  std::string Text(const char* section, const char* key) const { return ini_.ReadString(section, key, kErr); }
  bool Missing(const std::string& v) const { return v == kErr; }

  // A key is tested against one literal only: a default-off key is switched on by
  // "1" exactly, a default-on key off by "0" exactly; anything else keeps the default.
  bool Bool(const char* section, const char* key, bool def) const {
    // With def false, "yes" or "true" read as false; with def true, "no" or an empty value read as
    // true.
    const std::string v = Text(section, key);
    return def ? v != "0" : v == "1";
  }
  int Int(const char* section, const char* key, int def) const {
    const std::string v = Text(section, key);
    return Missing(v) ? def : StrToIntDef(v, def);
  }
  int Clamped(const char* section, const char* key, int def, int min, int max) const {
    const std::string v = Text(section, key);
    return Missing(v) ? def : StrToIntClamped(v, def, min, max);
  }
  TColor Color(const char* section, const char* key, TColor def) const {
    const std::string v = Text(section, key);
    return Missing(v) ? def : HexStrToColor(v, def, true);
  }
  std::string Folder(const char* section, const char* key, const std::string& def) const {
    const std::string v = Text(section, key);
    std::error_code ec;
    // An empty value, or one that is not an existing directory, also gives def, so a folder
    // removed since the last run falls back.
    if (Missing(v) || v.empty() || !std::filesystem::is_directory(v, ec)) return def;
    return v;
  }

 private:
  const TIniFile& ini_;
};

std::string NumberedKey(const char* base, int n) { return std::string(base) + std::to_string(n); }

bool IsExistingFile(const std::string& path) {
  std::error_code ec;
  // When exists reports an error it returns false, so the path counts as missing.
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

// Settings files written by hand may hold any number; window geometry stays far from
// the int32 limits so that adding sizes cannot overflow.
int SaneCoordinate(int v) { return v < -1000000 ? -1000000 : (v > 1000000 ? 1000000 : v); }

}  // namespace

TShellSettings DefaultShellSettings(const TSettingsEnvironment& env) {
  TShellSettings s;
  s.MainBounds = MainWindowBounds(-1, -1, -1, -1, env.Screen);
  s.OpenDir = env.DefaultOpenFolder;
  s.XPMenu = env.VisualStyles;
  s.PrintUnit = env.PrintUnit;
  s.Dir8bf = env.PluginFolder;
  return s;
}

bool ReadRunMulti(const TIniFile& ini) { return TReader(ini).Bool(kParams, "RunMulti", true); }

TRect MainWindowBounds(int x, int y, int w, int h, const TRect& screen) {
  TRect r;
  // A -1 in any of the four means no saved geometry and gives the fixed rectangle {10, 10, 800,
  // 600}.
  if (x == -1 || y == -1 || w == -1 || h == -1) {
    r = TRect{10, 10, 800, 600};
  } else {
    x = SaneCoordinate(x);
    y = SaneCoordinate(y);
    // Width and height are added after clamping: x = 2000000000 with w = 2000000000 becomes
    // 1000000 plus 1000000, far from int overflow.
    MakeOrderedRect(x, y, x + SaneCoordinate(w), y + SaneCoordinate(h), r);
  }
  EnsureMinRectSize(r, 640, 480, true, true);
  KeepRectInside(r, screen, true);
  return r;
}

namespace {

// The non-empty values of the keys base1..baseCount of the section, in order.
std::vector<std::string> ReadNumberedValues(const TIniFile& ini, const char* section, const char* base, int count) {
  std::vector<std::string> values;
  TReader rd(ini);
  for (int n = 1; n <= count; ++n) {
    const std::string v = rd.Text(section, NumberedKey(base, n).c_str());
    // Gaps and empty values are skipped, not kept as holes: with File1 and File3 set, two names
    // come back in key order.
    if (!rd.Missing(v) && !v.empty()) values.push_back(v);
  }
  return values;
}

}  // namespace

std::vector<std::string> ReadPluginButtons(const TIniFile& ini) {
  return ReadNumberedValues(ini, kPlugins, "Plugin", kMaxPluginButtons);
}

std::vector<std::string> ReadRecentFileNames(const TIniFile& ini) {
  return ReadNumberedValues(ini, kFiles, "File", kMaxRecentFiles);
}

TShellSettings ReadShellSettings(const TIniFile& ini, const TSettingsEnvironment& env) {
  TShellSettings s = DefaultShellSettings(env);
  TReader rd(ini);

  // [Position]
  const int x = rd.Int(kPosition, "X", -1), y = rd.Int(kPosition, "Y", -1);
  const int w = rd.Int(kPosition, "W", -1), h = rd.Int(kPosition, "H", -1);
  s.MainBounds = MainWindowBounds(x, y, w, h, env.Screen);
  // A key that explicitly holds -1 counts as unsaved, the same as a missing one.
  s.PositionSaved = x != -1 && y != -1 && w != -1 && h != -1;
  s.Maximize = rd.Bool(kPosition, "Maximize", false);

  // [Params], first part
  s.RunMulti = rd.Bool(kParams, "RunMulti", true);
  s.OpenDir = rd.Folder(kParams, "Open", env.DefaultOpenFolder);
  s.SaveDir = rd.Folder(kParams, "Save", "");
  s.LockDir = rd.Bool(kParams, "LockDir", false);
  s.UniqueDir = rd.Bool(kParams, "UniqueDir", false);
  s.MaximizeImgWin = rd.Bool(kParams, "MaximizeImgWin", false);
  s.Preview = rd.Bool(kParams, "Preview", false);
  s.AdvancedDisplay = rd.Bool(kParams, "AdvancedDisplay", true);
  s.BkgTexture = rd.Bool(kParams, "BkgTexture", true);
  s.XPMenu = rd.Bool(kParams, "XPMenu", env.VisualStyles);
  s.BorderShadow = rd.Bool(kParams, "BorderShadow", true);
  s.History = rd.Clamped(kParams, "History", 12, 1, 24);

  // [Files]
  s.ClearFileListe = rd.Bool(kFiles, "ClearFileListe", false);
  // Names whose file no longer exists, or that name a directory, are dropped at reading; with
  // ClearFileListe the list starts empty.
  if (!s.ClearFileListe)
    for (const std::string& name : ReadRecentFileNames(ini))
      if (IsExistingFile(name)) s.RecentFiles.push_back(name);

  // [Params], second part
  {
    const int q = rd.Int(kParams, "JpgCompression", -1);
    // Any negative value asks; 0 to 10 is the lowest quality the writer accepts.
    s.JpgCompression = q < 0 ? -1 : (q < 10 ? 10 : (q > 100 ? 100 : q));
  }
  // With no formats the range is -1..-1, so the value is always -1; with 5 formats it is -1..4.
  s.DefaultFormat = rd.Clamped(kParams, "DefaultFormat2", -1, -1, env.FormatCount > 0 ? env.FormatCount - 1 : -1);
  s.PreserveFileDate = rd.Bool(kParams, "PreserveFileDate", false);
  s.ImageUnit = rd.Clamped(kParams, "ImageUnit", 0, 0, 2);
  // An environment print unit outside 0..1 is replaced by 0 as the default.
  s.PrintUnit = rd.Clamped(kParams, "PrintUnit", env.PrintUnit < 0 || env.PrintUnit > 1 ? 0 : env.PrintUnit, 0, 1);
  s.GridCellSize = rd.Clamped(kParams, "GridCellSize", 16, 1, 50);
  s.ColorGrid = rd.Color(kParams, "ColorGrid", 0xC0C0C0);
  s.PreserveExif = rd.Bool(kParams, "PreserveExif", true);
  s.TrackBallZoom = rd.Bool(kParams, "TrackBallZoom", true);
  s.ThumbSize = rd.Clamped(kParams, "ThumbSize", 1, 0, 2);
  s.AlphaBlendForm = rd.Bool(kParams, "AlphaBlendForm", false);
  s.BoundingBox = rd.Bool(kParams, "BoundingBox", true);

  // [Tools]: the bars are on unless the key holds something other than "1".
  {
    const std::string bar = rd.Text(kTools, "FilterBar");
    s.FilterBar = rd.Missing(bar) || bar == "1";
    const std::string pal = rd.Text(kTools, "ToolsPalette");
    s.ToolsPalette = rd.Missing(pal) || pal == "1";
  }
  {
    const int a = rd.Int(kTools, "ToolsAlignment", 2);
    // A value outside 0..2 leaves the alignment that DefaultShellSettings set.
    if (a >= 0 && a <= 2) s.ToolsAlignment = a;
  }
  // The palette's own position is read only for alignment 0; for other alignments PaletteX and
  // PaletteY keep their defaults.
  if (s.ToolsAlignment == 0) {
    s.PaletteX = rd.Int(kTools, "X", -1);
    s.PaletteY = rd.Int(kTools, "Y", -1);
  }
  s.Color1 = rd.Color(kTools, "Color1", 0x000000);
  s.Color2 = rd.Color(kTools, "Color2", 0xFFFFFF);
  {
    // a strip the palette does not have gives its first one, the colour grid
    const int strip = rd.Int(kTools, "Palette", 0);
    s.Palette = strip >= 0 && strip <= 11 ? strip : 0;
  }

  // [Plugins]
  s.PluginsBar = rd.Bool(kPlugins, "PluginsBar", false);
  s.LoadPlugins = rd.Bool(kPlugins, "LoadPlugins", true);
  // Without plug-ins the saved buttons are not read, and the list keeps its default.
  if (env.PluginsAvailable) s.PluginButtons = ReadPluginButtons(ini);
  s.Dir8bf = rd.Folder(kPlugins, "8bfDir", env.PluginFolder);
  s.Mode8bf = rd.Bool(kPlugins, "8bfMode", true);
  return s;
}

namespace {

// One key the main window writes at its end: its value, or none to delete it.
struct TExitKey {
  const char* Section;
  std::string Key;
  std::optional<std::string> Value;
  bool Merged = false;  // the caller merged it with the file as it is now: written as it is
};

std::vector<TExitKey> ExitKeys(const TShellSettings& s) {
  std::vector<TExitKey> keys;
  auto text = [&keys](const char* section, std::string key, std::string value) {
    keys.push_back({section, std::move(key), std::move(value)});
  };
  auto number = [&text](const char* section, std::string key, int v) { text(section, std::move(key), std::to_string(v)); };
  auto flag = [&text](const char* section, std::string key, bool v) { text(section, std::move(key), v ? "1" : "0"); };
  // These keys are left out entirely for a maximized window, so the file keeps the X, Y, W and H
  // of its last normal placement.
  if (!s.Maximize) {
    number(kPosition, "X", s.MainBounds.Left);
    number(kPosition, "Y", s.MainBounds.Top);
    number(kPosition, "W", s.MainBounds.Width());
    number(kPosition, "H", s.MainBounds.Height());
  }
  flag(kPosition, "Maximize", s.Maximize);

  // With LockDir the folders are not saved, so the locked ones set in the preferences stay in the
  // file.
  if (!s.LockDir) {
    text(kParams, "Open", s.OpenDir);
    text(kParams, "Save", s.SaveDir);
  }
  flag(kParams, "MaximizeImgWin", s.MaximizeImgWin);
  flag(kParams, "BorderShadow", s.BorderShadow);
  flag(kParams, "Preview", s.Preview);

  // Every File key up to kMaxRecentFiles is emitted; those past the list's end carry no value and
  // get deleted, so a shorter list leaves no stale entries.
  for (int n = 1; n <= kMaxRecentFiles; ++n) {
    std::optional<std::string> name;
    if (n <= int(s.RecentFiles.size())) name = s.RecentFiles[size_t(n - 1)];
    keys.push_back({kFiles, NumberedKey("File", n), std::move(name), true});
  }

  flag(kTools, "FilterBar", s.FilterBar);
  number(kParams, "ThumbSize", s.ThumbSize);
  flag(kParams, "BoundingBox", s.BoundingBox);

  flag(kTools, "ToolsPalette", s.ToolsPalette);
  if (s.ToolsAlignment == 0) {
    number(kTools, "X", s.PaletteX);
    number(kTools, "Y", s.PaletteY);
  }
  text(kTools, "Color1", ColorToHexStr(s.Color1, true));
  text(kTools, "Color2", ColorToHexStr(s.Color2, true));
  number(kTools, "Palette", s.Palette);

  flag(kPlugins, "PluginsBar", s.PluginsBar);
  return keys;
}

}  // namespace

void WriteShellSettings(TIniFile& ini, const TShellSettings& s, const TShellSettings* atStart) {
  const std::vector<TExitKey> keys = ExitKeys(s);
  // Without atStart, each key is written, or deleted, as it is.
  if (!atStart) {
    for (const TExitKey& k : keys)
      if (k.Value) ini.WriteString(k.Section, k.Key, *k.Value);
      else ini.DeleteKey(k.Section, k.Key);
    return;
  }
  // ini holds the file as this run read it (or last saved it); the file itself may
  // have changed since, written by another instance on the same profile. A key this
  // run did not change stays as the file holds it now; the file gets it when it has
  // none.
  const std::vector<TExitKey> before = ExitKeys(*atStart);
  TIniFile now;
  // A fresh copy read from the file's path; if it cannot be loaded, fileNow is false and every key
  // counts as absent on disk.
  const bool fileNow = now.Load(ini.Path());
  for (const TExitKey& k : keys) {
    if (k.Merged) {
      if (k.Value) ini.WriteString(k.Section, k.Key, *k.Value);
      else ini.DeleteKey(k.Section, k.Key);
      continue;
    }
    const bool read = ini.ValueExists(k.Section, k.Key);
    const std::string readValue = ini.ReadString(k.Section, k.Key, "");
    const bool inFileNow = fileNow && now.ValueExists(k.Section, k.Key);
    if (!k.Value) {
      // only this run's own copy of the key goes
      if (read && (!inFileNow || now.ReadString(k.Section, k.Key, "") == readValue)) ini.DeleteKey(k.Section, k.Key);
      continue;
    }
    // A key this run read is compared with what it read. A key it did not read is compared with
    // what the start settings would have written, so an OpenDir still equal to its default counts
    // as unchanged.
    const bool unchanged =
        read ? readValue == *k.Value : std::any_of(before.begin(), before.end(), [&k](const TExitKey& b) {
          return b.Section == k.Section && b.Key == k.Key && b.Value == k.Value;
        });
    // Changed keys are written. Unchanged ones are written only when the file on disk now lacks
    // them, so another instance's value is not overwritten here.
    if (!unchanged || !inFileNow) ini.WriteString(k.Section, k.Key, *k.Value);
  }
}

bool SaveShellSettings(TIniFile& ini, const TShellSettings& s, std::string* error, const TShellSettings* atStart) {
  WriteShellSettings(ini, s, atStart);
  // Returns Save's result.
  return ini.Save(error);
}

// Writes the preference dialog's keys directly, with no merge against the file on disk.
void WritePreferenceSettings(TIniFile& ini, const TShellSettings& s, const TPreferenceExtras& extras) {
  ini.WriteString(kParams, "Open", s.OpenDir);
  ini.WriteString(kParams, "Save", s.SaveDir);
  ini.WriteBool(kParams, "UniqueDir", s.UniqueDir);
  ini.WriteBool(kParams, "LockDir", s.LockDir);
  ini.WriteInteger(kTools, "ToolsAlignment", s.ToolsAlignment);
  ini.WriteInteger(kParams, "JpgCompression", s.JpgCompression);
  ini.WriteInteger(kParams, "DefaultFormat2", s.DefaultFormat);
  ini.WriteBool(kParams, "PreserveFileDate", s.PreserveFileDate);
  ini.WriteInteger("FitImage", "Width", extras.FitWidth);
  ini.WriteInteger("FitImage", "Height", extras.FitHeight);
  ini.WriteBool("FitImage", "Deform", extras.FitDeform);
  ini.WriteInteger(kParams, "ImageUnit", s.ImageUnit);
  ini.WriteInteger(kParams, "PrintUnit", s.PrintUnit);
  ini.WriteInteger(kParams, "GridCellSize", s.GridCellSize);
  ini.WriteString(kParams, "ColorGrid", ColorToHexStr(s.ColorGrid, true));
  ini.WriteInteger(kParams, "History", s.History);
  ini.WriteBool(kPlugins, "LoadPlugins", s.LoadPlugins);
  // Plugin keys past the list's end are deleted, so a shortened list leaves none behind.
  for (int n = 1; n <= kMaxPluginButtons; ++n) {
    const std::string key = NumberedKey("Plugin", n);
    if (n <= int(s.PluginButtons.size()))
      ini.WriteString(kPlugins, key, s.PluginButtons[size_t(n - 1)]);
    else
      ini.DeleteKey(kPlugins, key);
  }
  ini.WriteBool(kParams, "AdvancedDisplay", s.AdvancedDisplay);
  ini.WriteBool(kParams, "BkgTexture", s.BkgTexture);
  // When the feature is unavailable the key is left untouched and keeps any earlier value.
  if (extras.ThemedMenus) ini.WriteBool(kParams, "XPMenu", s.XPMenu);
  if (extras.TranslucentDialogs) ini.WriteBool(kParams, "AlphaBlendForm", s.AlphaBlendForm);
  ini.WriteBool(kFiles, "ClearFileListe", s.ClearFileListe);
  ini.WriteBool(kParams, "PreserveExif", s.PreserveExif);
  ini.WriteBool(kParams, "TrackBallZoom", s.TrackBallZoom);
  ini.WriteBool(kParams, "RunMulti", s.RunMulti);
  ini.WriteString(kPlugins, "8bfDir", s.Dir8bf);
  ini.WriteBool(kPlugins, "8bfMode", s.Mode8bf);
}

}  // namespace qm
