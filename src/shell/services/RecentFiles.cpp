/*
 * Keeps the recent-files list with one entry per resolved name and logs each edit made after
 * Assign, so that MergedWith can rebuild the list over a newer copy of the settings file by
 * replaying those edits in order. Every comparison goes through ResolvedFileName, which asks the
 * file system, so IndexOf resolves each entry again on each call.
 */
#include "shell/services/RecentFiles.h"

#include <algorithm>
#include <filesystem>

#include "platform/texts/TextUtils.h"

namespace qm {
namespace {

// True when some entry of names resolves to the same path as name; used for plain name vectors
// that are not TRecentFiles.
bool Listed(const std::vector<std::string>& names, const std::string& name) {
  const std::string wanted = ResolvedFileName(name);
  return std::any_of(names.begin(), names.end(), [&wanted](const std::string& n) { return ResolvedFileName(n) == wanted; });
}

}  // namespace

std::string ResolvedFileName(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  // On a file system error the name is compared as given, unresolved.
  return ec ? name : resolved.string();
}

void TRecentFiles::Assign(const std::vector<std::string>& names) {
  names_.clear();
  for (const std::string& n : names)
    if (int(names_.size()) < kCapacity && !n.empty() && IndexOf(n) < 0) names_.push_back(n);
  // assigned_ is the baseline MergedWith checks the start entries against; changes_ restarts so
  // only later edits are replayed.
  assigned_ = names_;
  changes_.clear();
}

std::vector<std::string> TRecentFiles::MergedWith(const std::vector<std::string>& onDisk,
                                                  const std::vector<std::string>& start) const {
  TRecentFiles merged;
  for (const std::string& n : onDisk) {
    // what the file held at the start counts only as far as this list took it in
    if (!n.empty() && merged.Count() < kCapacity && merged.IndexOf(n) < 0 && (!Listed(start, n) || Listed(assigned_, n)))
      merged.names_.push_back(n);
  }
  // Replaying through Add, Remove and Rename applies the capacity and duplicate rules to the
  // merged list too.
  for (const TChange& c : changes_) merged.Apply(c);
  return merged.names_;
}

void TRecentFiles::Apply(const TChange& change) {
  switch (change.Kind) {
    case TChange::Add: Add(change.Name); break;
    case TChange::Remove: Remove(change.Name); break;
    case TChange::Rename: Rename(change.Name, change.To); break;
  }
}

int TRecentFiles::IndexOf(const std::string& name) const {
  const std::string wanted = ResolvedFileName(name);
  for (size_t i = 0; i < names_.size(); ++i)
    if (ResolvedFileName(names_[i]) == wanted) return int(i);
  return -1;
}

void TRecentFiles::Add(const std::string& name) {
  if (name.empty()) return;
  // Logged even when the file is already on top, so the replay moves it to the top of the merged
  // list as well.
  changes_.push_back({TChange::Add, name, {}});
  if (const int i = IndexOf(name); i >= 0) names_.erase(names_.begin() + i);
  else if (int(names_.size()) >= kCapacity) names_.pop_back();
  names_.insert(names_.begin(), name);
}

void TRecentFiles::Remove(const std::string& name) {
  // Logged even when absent here, so the replay also removes it from entries another instance
  // added.
  changes_.push_back({TChange::Remove, name, {}});
  if (const int i = IndexOf(name); i >= 0) names_.erase(names_.begin() + i);
}

void TRecentFiles::Rename(const std::string& from, const std::string& to) {
  const int i = IndexOf(from);
  if (i < 0) return;
  changes_.push_back({TChange::Rename, from, to});
  // The new name may already have an entry of its own: the renamed one takes its place.
  if (const int j = IndexOf(to); j >= 0 && j != i) names_.erase(names_.begin() + j);
  // Looked up again because erasing j can shift from's entry: with from at 3 and to at 1, from
  // sits at 2 after the erase.
  names_[size_t(IndexOf(from))] = to;
}

std::string TRecentFiles::Caption(int index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string bare = ShortenInMiddle(ExtractFileName(names_[size_t(index)]), 30);
  std::string caption = std::to_string(index + 1) + "  ";
  for (char c : bare) {
    caption += c;
    // A lone & would be read as a menu accelerator mark, and && shows one: "a&b.png" at index 0
    // gives "1  a&&b.png".
    if (c == '&') caption += '&';
  }
  return caption;
}

}  // namespace qm
