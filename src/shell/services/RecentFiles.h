#pragma once
// The File menu's list of recently opened files: at most 12 full names, most recent
// first, kept in the settings ([Files] File1..File12). Two names are the same file when
// their resolved forms are equal to the byte (links and "." / ".." resolved where the
// file exists; case counts, as the file system says).
#include <string>
#include <vector>

namespace qm {

class TRecentFiles {
 public:
  static constexpr int kCapacity = 12;

  const std::vector<std::string>& Names() const { return names_; }
  int Count() const { return int(names_.size()); }
  // The list as read from the settings, cut to the capacity, a file named twice kept
  // once.
  void Assign(const std::vector<std::string>& names);
  // The file moves to the top; a new one is inserted there, the oldest dropped when
  // the list is full.
  void Add(const std::string& name);
  void Remove(const std::string& name);
  // The entry of from now names to, in its place.
  void Rename(const std::string& from, const std::string& to);
  // The index of the file's entry, -1 when none.
  int IndexOf(const std::string& name) const;

  // The list as it should be written back while the settings file now holds onDisk:
  // the entries another instance added since start (the entries this list was assigned
  // from the file, those it left out as well) are kept where they stand, and what this
  // list did since (adds, removals, renames) is done again over them, in its order.
  std::vector<std::string> MergedWith(const std::vector<std::string>& onDisk, const std::vector<std::string>& start) const;

  // The caption of entry index (0-based): its number from 1, two spaces, then its
  // bare file name cut to 30 characters with "..." after, every "&" doubled.
  std::string Caption(int index) const;

 private:
  // What the list did since it was assigned, to be done again over another list.
  struct TChange {
    enum { Add, Remove, Rename } Kind;
    std::string Name, To;
  };
  void Apply(const TChange& change);
  std::vector<std::string> names_;
  std::vector<std::string> assigned_;
  std::vector<TChange> changes_;
};

// The name resolved for comparison: links, "." and ".." resolved as far as the path
// exists, absolute.
std::string ResolvedFileName(const std::string& name);

}  // namespace qm
