/*
 * Builds the command table from Commands.def and answers lookups over it. Each entry macro expands
 * to one TCommandRow literal. A sorted name index, built once on first use, serves FindCommandRow,
 * and a scan in table order serves CommandChildren. A Show row takes its caption and the rest from
 * the row it names, through CommandOwner. A caption is the translated text when its entry is
 * filled and non-empty, otherwise the design caption; a translated text first gets a fixed suffix
 * for the composed names, then the dialog decoration.
 */
#include "shell/services/CommandTable.h"

#include <algorithm>

#include "platform/texts/TextUtils.h"

namespace qm {
namespace {

// The table's short names for its columns.
namespace cmd {
using enum TextId;
using enum TCommandKind;
using enum TCommandRule;
using enum TItemStyle;
// Lets a Commands.def menu or item write NoText in its text column, which the macros resolve as
// cmd::NoText like any other TextId name.
inline constexpr TextId NoText = kNoText;
}  // namespace cmd

// Each macro fills the twelve TCommandRow fields in declaration order. It leaves the columns its
// kind does not use empty, zero, Always or Plain, and QM_SHOW and QM_COPIES put the row they refer
// to in Source.
constexpr TCommandRow kRows[] = {
#define QM_BAR(name, kind, rule) {#name, "", cmd::kind, "", kNoText, 0, "", cmd::rule, "", 0, cmd::Plain, ""},
#define QM_MENU(name, parent, caption, text, rule) \
  {#name, #parent, cmd::Menu, caption, cmd::text, 0, "", cmd::rule, "", 0, cmd::Plain, ""},
#define QM_ITEM(name, parent, caption, text, shortcut, glyph, rule, handler, tag, style) \
  {#name, #parent, cmd::Item, caption, cmd::text, TShortcut(shortcut), glyph, cmd::rule, #handler, tag, cmd::style, ""},
#define QM_SHOW(name, parent, shown) \
  {#name, #parent, cmd::Show, "", kNoText, 0, "", cmd::Always, "", 0, cmd::Plain, #shown},
#define QM_COPIES(parent, source) \
  {"", #parent, cmd::Copies, "", kNoText, 0, "", cmd::Always, "", 0, cmd::Plain, #source},
#define QM_SEPARATOR(name, parent) \
  {#name, #parent, cmd::Separator, "", kNoText, 0, "", cmd::Always, "", 0, cmd::Plain, ""},
#include "shell/services/Commands.def"
#undef QM_BAR
#undef QM_MENU
#undef QM_ITEM
#undef QM_SHOW
#undef QM_COPIES
#undef QM_SEPARATOR
};

// Sorted (name, row) pairs of the named rows.
const std::vector<std::pair<std::string_view, const TCommandRow*>>& NameIndex() {
  // Unnamed rows (copies and unnamed separators) are left out. Pairs sort by name and then by
  // address, and addresses follow table order, so the earliest of several rows sharing a name
  // comes first.
  static const auto index = [] {
    std::vector<std::pair<std::string_view, const TCommandRow*>> v;
    for (const TCommandRow& r : kRows)
      if (!r.Name.empty()) v.emplace_back(r.Name, &r);
    std::sort(v.begin(), v.end());
    return v;
  }();
  return index;
}

// Captions composed of an entry and a fixed word: the word stays whatever the language.
struct TComposedCaption {
  std::string_view Name;
  std::string_view Suffix;
};
constexpr TComposedCaption kComposed[] = {{"MenuFiltreCtr3D", " 3D"}, {"Menu8bfFiltre", " 8BF"}};

// Items that open a dialog but take a translated text exactly as it comes.
constexpr std::string_view kUndecorated[] = {"MenuSelEnregistrer", "MenuSelCharger"};

}  // namespace

std::span<const TCommandRow> CommandRows() { return kRows; }

const TCommandRow* FindCommandRow(std::string_view name) {
  const auto& index = NameIndex();
  // lower_bound lands on the first entry not less than name, which is the earliest row when a name
  // repeats. An empty name never matches, because only named rows are indexed.
  auto it = std::lower_bound(index.begin(), index.end(), name,
                             [](const auto& e, std::string_view n) { return e.first < n; });
  return it != index.end() && it->first == name ? it->second : nullptr;
}

std::vector<const TCommandRow*> CommandChildren(std::string_view parent) {
  std::vector<const TCommandRow*> rows;
  for (const TCommandRow& r : kRows)
    if (r.Parent == parent && !parent.empty()) rows.push_back(&r);
  return rows;
}

const TCommandRow& CommandOwner(const TCommandRow& row) {
  // Only one level is followed, and a Show row whose Source names no row answers with itself.
  if (row.Kind == TCommandKind::Show)
    if (const TCommandRow* shown = FindCommandRow(row.Source)) return *shown;
  return row;
}

bool TakesDialogCaption(const TCommandRow& row) {
  const TCommandRow& owner = CommandOwner(row);
  // For example, a design caption "Save as..." takes the decoration unless its owner's name is one
  // of kUndecorated.
  return owner.Caption.ends_with("...") &&
         std::find(std::begin(kUndecorated), std::end(kUndecorated), owner.Name) == std::end(kUndecorated);
}

std::string CommandCaption(const TCommandRow& row) {
  const TCommandRow& owner = CommandOwner(row);
  // The design caption is used when there is no entry, the entry is not filled, or its translation
  // is empty.
  if (owner.Text == kNoText || !IsTextFilled(owner.Text) || Tr(owner.Text).empty()) return std::string(owner.Caption);
  std::string text = Tr(owner.Text);
  for (const TComposedCaption& c : kComposed)
    if (c.Name == owner.Name) text += c.Suffix;
  // Only translated text is decorated here, because the design caption already carries its "...".
  return TakesDialogCaption(owner) ? DecorateCaption(text, ckEllipsis) : text;
}

}  // namespace qm
