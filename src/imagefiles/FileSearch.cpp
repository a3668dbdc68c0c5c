/*
 * Finds files whose names match any mask in a ';'-separated list of wildcard masks, in one folder
 * or also in its subfolders, and hands each match to a callback as a folder ending in '/' plus a
 * name. SplitMasks turns the list into masks, ReadFolder lists one folder in sorted order, and
 * TSearch walks folders depth first, reporting a folder's files before it enters the subfolders. A
 * shared generation counter lets AbortFindFiles, called from another thread, stop every search
 * running at that moment. FindFilesToList collects the matches into one sorted list.
 */
#include "imagefiles/FileSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <utility>


namespace qm {
namespace {

// Bumped by AbortFindFiles: a search stops when it sees another value than at its
// start.
std::atomic<unsigned> gAbortGeneration{0};

bool HasWildcard(const std::string& mask) { return mask.find_first_of("*?") != std::string::npos; }

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Wildcard match without regard to ASCII case; "*" backtracks to its last position.
bool WildcardMatch(const std::string& name, const std::string& mask) {
  if (mask == "*.*") return true;  // every file, with an extension or not
  // starM and starN record the last '*' and how far into the name it currently reaches. On a
  // mismatch the star takes one more character and matching resumes after it. Example: for "ab.c"
  // against "*.c" the star takes "a", then "ab", and then '.' and 'c' match.
  size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars match an empty rest, and any other unused mask character means no match, so
  // "ab" fails against "ab?".
  return m == mask.size();
}

std::vector<std::string> SplitMasks(const std::string& masks) {
  std::vector<std::string> out;
  std::string current;
  // The appended ';' flushes the last mask. Blanks are dropped anywhere and empty pieces are
  // skipped, so "*.jpg; *.png;;" yields "*.jpg" and "*.png".
  for (char c : masks + ";") {
    if (c == ';') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else if (c != ' ' && c != '\t') {
      current += c;
    }
  }
  return out;
}

struct TEntries {
  std::vector<std::string> Files, Folders;
};

// The regular files and the folders of a folder (links followed), sorted by name.
TEntries ReadFolder(const std::string& folder) {
  TEntries e;
  // folder must end with '/', because entries are stat'ed as folder + name. A folder that cannot
  // be opened gives empty lists.
  DIR* d = ::opendir(folder.c_str());
  if (!d) return e;
  while (const dirent* ent = ::readdir(d)) {
    const std::string name = ent->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = ent->d_type;
    // Links, and file systems that leave d_type unknown, need stat, which follows links.
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st {};
      if (::stat((folder + name).c_str(), &st) != 0) continue;  // a dangling link
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    // Dot files are listed, but folders whose names start with '.' are never entered. Other kinds,
    // such as devices or sockets, are ignored.
    if (type == DT_REG) e.Files.push_back(name);
    else if (type == DT_DIR && name[0] != '.') e.Folders.push_back(name);
  }
  ::closedir(d);
  std::sort(e.Files.begin(), e.Files.end());
  std::sort(e.Folders.begin(), e.Folders.end());
  return e;
}

struct TSearch {
  std::vector<std::string> Masks;
  const TFindFilesOptions& Options;
  const TFindFilesCallback& Callback;
  unsigned Generation;
  // Device and inode pairs of the folders already walked. A link back up the tree, or a folder
  // reached twice, is searched only once.
  std::set<std::pair<dev_t, ino_t>> Visited;
  int Hits = 0;
  bool Stopped = false;

  bool Aborted() {
    if (!Stopped && gAbortGeneration.load(std::memory_order_relaxed) != Generation) Stopped = true;
    return Stopped;
  }

  void Pump() {
    if (Options.Pump) Options.Pump();
  }

  void Run(const std::string& path) {
    // An empty path means the current folder. A '/' is appended when missing so that folder + name
    // forms a path.
    const std::string folder = path.empty() ? std::string("./") : path.back() == '/' ? path : path + '/';
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (!Visited.insert({st.st_dev, st.st_ino}).second) return;
    const TEntries entries = ReadFolder(folder);
    // A file that several masks match is reported once, for the first mask in list order. Files
    // therefore arrive mask by mask, and in name order within each mask.
    std::vector<bool> reported(entries.Files.size(), false);
    for (const std::string& mask : Masks) {
      if (Aborted()) return;
      for (size_t i = 0; i < entries.Files.size(); ++i) {
        if (reported[i]) continue;
        const std::string& name = entries.Files[i];
        if (!MatchesFileMask(name, mask)) continue;
        if (Aborted()) return;
        reported[i] = true;
        // A false return ends the whole search, parent folders included, because each caller's
        // next Aborted check sees Stopped.
        if (!Callback(folder, name)) {
          Stopped = true;
          return;
        }
        // Options.Pump, when set, runs after every third reported file and after each mask pass.
        if (++Hits % 3 == 0) Pump();
      }
      Pump();
    }
    if (!Options.Recurse) return;
    for (const std::string& sub : entries.Folders) {
      if (Aborted()) return;
      Run(folder + sub);
    }
  }
};

}  // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask) {
  return HasWildcard(mask) ? WildcardMatch(name, mask) : name == mask;
}

bool FindFilesWithCallback(const std::string& folder, const std::string& masks, const TFindFilesOptions& options,
                           const TFindFilesCallback& callback) {
  // The generation is read here, so only an AbortFindFiles call made after this point stops this
  // search.
  TSearch search{SplitMasks(masks), options, callback, gAbortGeneration.load(), {}};
  search.Run(folder);
  // False when the callback or an abort stopped the search. A missing start folder still gives
  // true.
  return !search.Stopped;
}

std::vector<std::string> FindFilesToList(const std::string& folder, const std::string& masks, bool recurse) {
  std::vector<std::string> files;
  FindFilesWithCallback(folder, masks, recurse, [&](const std::string& dir, const std::string& name) {
    files.push_back(dir + name);
    return true;
  });
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// Every running search whose start generation differs from the new value stops at its next check.
// Searches started later are unaffected.
void AbortFindFiles() { gAbortGeneration.fetch_add(1); }

}  // namespace qm
