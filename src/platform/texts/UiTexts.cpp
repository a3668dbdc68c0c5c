/*
 * Keeps the interface texts in one table built from the entries of UiTexts.def. Tr reads the
 * table, and a translation loader fills it through FillTextByName. The same .def file is expanded
 * twice with different macro sets: once into kEntries, one row per text in TextId order, and once
 * into the single number's built-in value. Every reader and writer goes through Table(), which
 * answers either this copy's own table or one handed over by UseProgramTextTable. Lookups by
 * export name use a sorted index built on first use.
 */
#include "platform/texts/UiTexts.h"

#include <algorithm>
#include <array>

#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"

namespace qm {
namespace {

// Only Exported rows are in the name index, are listed by ExportNames and can be filled by a
// translation. Derived rows start empty and get their text through SetText. Fixed rows are never
// reached by name.
enum class TEntryKind : uint8_t { Exported, Derived, Fixed };

struct TEntry {
  std::string_view Name;
  std::string_view Builtin;
  TEntryKind Kind;
  bool Exported() const { return Kind == TEntryKind::Exported; }
};

// Each QM_TEXT, QM_DERIVED and QM_FIXED line gives one row, in the same order as the TextId enum
// built from the same file, so kEntries[int(id)] is the row of id. QM_NUMBER lines expand to
// nothing here.
constexpr TEntry kEntries[] = {
#define QM_TEXT(name, builtin) {#name, builtin, TEntryKind::Exported},
#define QM_NUMBER(name, builtin)
#define QM_DERIVED(name) {#name, "", TEntryKind::Derived},
#define QM_FIXED(name, builtin) {#name, builtin, TEntryKind::Fixed},
#include "platform/texts/UiTexts.def"
#undef QM_TEXT
#undef QM_NUMBER
#undef QM_DERIVED
#undef QM_FIXED
};
// Fails the build when this expansion and the enum's disagree on which kinds of line produce a
// row.
static_assert(std::size(kEntries) == size_t(kTextCount));

// The number has no TextId. FillTextByName matches this name before it consults the index, and
// ExportNames appends it last.
constexpr std::string_view kNumberName = "GetTrPrnUnit";
// Expands to the built-in of the QM_NUMBER line alone, so this compiles only with exactly one such
// line in the .def file.
constexpr int32_t kNumberBuiltin =
#define QM_TEXT(name, builtin)
#define QM_NUMBER(name, builtin) builtin
#define QM_DERIVED(name)
#define QM_FIXED(name, builtin)
#include "platform/texts/UiTexts.def"
#undef QM_TEXT
#undef QM_NUMBER
#undef QM_DERIVED
#undef QM_FIXED
    ;

// The table of the program this copy of the code serves: its own, unless a module of
// the program was handed the program's.
TTextTable* g_shared = nullptr;

// As a function-local static, the own table is built and reset to its built-ins on first use. Once
// g_shared is set, every call goes to the handed table and the own one is no longer read.
TTextTable& Table() {
  static TTextTable table;
  return g_shared ? *g_shared : table;
}

// Sorted (name, id) pairs for the loader's lookups by name.
const std::vector<std::pair<std::string_view, TextId>>& NameIndex() {
  // Built once, on the first lookup. Sorting by name is what lets FindTextByName use a binary
  // search.
  static const auto index = [] {
    std::vector<std::pair<std::string_view, TextId>> v;
    for (int i = 0; i < kTextCount; ++i)
      if (kEntries[i].Exported()) v.emplace_back(kEntries[i].Name, TextId(i));
    std::sort(v.begin(), v.end());
    return v;
  }();
  return index;
}

// A text that shows nothing: only white space (ASCII blanks and control characters, and
// the blanks and invisible marks of Unicode).
bool ShowsNothing(std::string_view text) {
  // Each entry is matched as a whole UTF-8 sequence at the current position.
  static constexpr std::string_view kInvisible[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE2\x81\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  // Steps one byte over any byte up to 0x20, and over a whole sequence for an invisible mark. The
  // first position that starts anything else returns false, and an empty text gives true.
  for (size_t i = 0; i < text.size();) {
    if (uint8_t(text[i]) <= 0x20) {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    // U+2000 to U+200D: the typographic spaces and the zero-width marks
    if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' && uint8_t(rest[2]) >= 0x80 &&
        uint8_t(rest[2]) <= 0x8D) {
      i += 3;
      continue;
    }
    const auto mark = std::find_if(std::begin(kInvisible), std::end(kInvisible),
                                   [&](std::string_view m) { return rest.starts_with(m); });
    // Any visible character, or a multi-byte sequence not in the list, shows something.
    if (mark == std::end(kInvisible)) return false;
    i += mark->size();
  }
  return true;
}

}  // namespace

const std::string& Tr(TextId id) {
  static const std::string empty;
  const int i = int(id);
  // An out-of-range id, TextId::Count included, answers a static empty string, so the returned
  // reference stays valid.
  return i >= 0 && i < kTextCount ? Table().Text[i] : empty;
}

std::string_view TextName(TextId id) {
  const int i = int(id);
  return i >= 0 && i < kTextCount ? kEntries[i].Name : std::string_view{};
}

std::string_view BuiltinText(TextId id) {
  const int i = int(id);
  return i >= 0 && i < kTextCount ? kEntries[i].Builtin : std::string_view{};
}

bool IsDerivedText(TextId id) {
  const int i = int(id);
  return i >= 0 && i < kTextCount && kEntries[i].Kind == TEntryKind::Derived;
}

bool IsFormatEntry(TextId id) {
  // Only the texts a translation may replace: the program's own keep their built-in.
  const int i = int(id);
  if (i < 0 || i >= kTextCount || !kEntries[i].Exported()) return false;
  const std::string_view builtin = BuiltinText(id);
  if (builtin.empty()) return false;
  // Entries named "GetTrFmt…" count as format entries even when their built-in holds no
  // placeholder.
  if (TextName(id).starts_with("GetTrFmt")) return true;
  std::vector<TFormatPlaceholder> ph;
  // Otherwise an entry is a format entry only when its built-in parses and yields at least one
  // placeholder. A built-in that fails to parse counts as plain text.
  return ParseFormatPlaceholders(builtin, ph) && !ph.empty();
}

std::optional<TextId> FindTextByName(std::string_view exportName) {
  const auto& index = NameIndex();
  auto it = std::lower_bound(index.begin(), index.end(), exportName,
                             [](const auto& e, std::string_view n) { return e.first < n; });
  // The match is exact and case-sensitive. Derived and fixed rows are not in the index, so they
  // are never found.
  if (it == index.end() || it->first != exportName) return std::nullopt;
  return it->second;
}

const std::vector<std::string_view>& ExportNames() {
  static const auto names = [] {
    std::vector<std::string_view> v;
    for (const TEntry& e : kEntries)
      if (e.Exported()) v.push_back(e.Name);
    v.push_back(kNumberName);
    return v;
  }();
  return names;
}

FillResult FillTextByName(std::string_view exportName, std::string_view text) {
  TTextTable& t = Table();
  // Any text sets the number, even an empty one; an unreadable text gives 0, not the built-in.
  if (exportName == kNumberName) {
    int value = 0;
    t.PrnUnit = TryStrToInt(text, value) ? value : 0;
    return FillResult::Filled;
  }
  const auto id = FindTextByName(exportName);
  if (!id) return FillResult::UnknownName;
  // A module that answers an entry with nothing, or with white space alone, leaves it as
  // built: a question, a button, the status bar or a file name is never blanked by a
  // missing translation.
  if (ShowsNothing(text)) return FillResult::Filled;
  // For example, a built-in with two placeholders and a translation carrying one is refused, and
  // both Text and Filled keep their values.
  if (IsFormatEntry(*id) && !SameFormatPlaceholders(BuiltinText(*id), text)) return FillResult::Refused;
  t.Text[int(*id)] = std::string(text);
  // Filled is what CaptionOr and MenuCaptionOr test; SetText never sets it.
  t.Filled[int(*id)] = true;
  return FillResult::Filled;
}

bool IsTextFilled(TextId id) {
  const int i = int(id);
  return i >= 0 && i < kTextCount && Table().Filled[i];
}

std::string CaptionOr(TextId id, std::string_view designCaption) {
  if (IsTextFilled(id) && !Tr(id).empty()) return Tr(id);
  return std::string(designCaption);
}

std::string MenuCaptionOr(TextId id, std::string_view designCaption) {
  if (!IsTextFilled(id) || Tr(id).empty()) return std::string(designCaption);
  // The design caption decides the decoration, not the translated text. A design caption ending in
  // "..." makes "&rename" come out as "Rename...".
  return designCaption.ends_with("...") ? DecorateCaption(Tr(id), ckEllipsis) : Tr(id);
}

void SetText(TextId id, std::string text) {
  const int i = int(id);
  // Leaves Filled as it is, so a program-set text never passes for a translation.
  if (i >= 0 && i < kTextCount) Table().Text[i] = std::move(text);
}

int32_t GetTrPrnUnit() { return Table().PrnUnit; }

bool TranslationLoaded() { return Table().Loaded; }
void SetTranslationLoaded(bool loaded) { Table().Loaded = loaded; }

void TTextTable::Reset() {
  // Derived rows get their empty built-in back, so any text set through SetText is dropped. The
  // constructor calls Reset.
  for (int i = 0; i < kTextCount; ++i) Text[i] = std::string(kEntries[i].Builtin);
  Filled.fill(false);
  PrnUnit = kNumberBuiltin;
  Loaded = false;
}

// The address travels as void* so that a module's interface needs no knowledge of TTextTable.
void* ProgramTextTable() { return &Table(); }

// The handed table must stay alive for as long as this copy reads through it; a null pointer
// switches back to the copy's own table.
void UseProgramTextTable(void* table) { g_shared = static_cast<TTextTable*>(table); }

}  // namespace qm
