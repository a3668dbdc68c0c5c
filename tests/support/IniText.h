#pragma once
// The sections of a settings file and the keys of one, in file order (each once, case
// ignored), read from its text by the tests themselves.
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/texts/IniFile.h"

namespace qm::test {

namespace ini_text {
inline std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  const size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
inline bool Same(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
inline void AddOnce(std::vector<std::string>& list, const std::string& name) {
  if (std::none_of(list.begin(), list.end(), [&](const std::string& s) { return Same(s, name); }))
    list.push_back(name);
}
}  // namespace ini_text

// Every section, in file order.
inline std::vector<std::string> IniSections(const TIniFile& file) {
  std::vector<std::string> names;
  std::istringstream in(file.ToString());
  for (std::string line; std::getline(in, line);) {
    line = ini_text::Trim(line);
    if (!line.empty() && line.front() == '[') ini_text::AddOnce(names, ini_text::Trim(line.substr(1, line.find(']') - 1)));
  }
  return names;
}

inline bool IniHasSection(const TIniFile& file, const std::string& section) {
  const std::vector<std::string> names = IniSections(file);
  return std::any_of(names.begin(), names.end(), [&](const std::string& s) { return ini_text::Same(s, section); });
}

// The keys of a section (its first occurrence only, as the lookups read it), in file
// order; empty when the section is missing.
inline std::vector<std::string> IniKeys(const TIniFile& file, const std::string& section) {
  std::vector<std::string> keys;
  std::istringstream in(file.ToString());
  bool inside = false, seen = false;
  for (std::string line; std::getline(in, line);) {
    line = ini_text::Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (seen) break;
      inside = seen = ini_text::Same(ini_text::Trim(line.substr(1, line.find(']') - 1)), section);
    } else if (const size_t eq = line.find('='); inside && eq != std::string::npos && eq > 0) {
      const std::string key = ini_text::Trim(line.substr(0, eq));
      if (!key.empty()) ini_text::AddOnce(keys, key);
    }
  }
  return keys;
}

}  // namespace qm::test
