#pragma once
// The key-file syntax shared by desktop entries, Dolphin's service menus, Nemo's and Caja's
// actions: "[Group]" headers, "Key=value" or "Key[locale]=value" lines, "#" comments. Read
// strictly, so a test can tell a malformed file from one that merely lacks a key.

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace packaging_test {

struct TKeyFile {
  std::map<std::string, std::map<std::string, std::string>> Groups;
  std::vector<std::string> Errors;  // empty for a well-formed file

  std::string Value(const std::string& group, const std::string& key) const {
    const auto g = Groups.find(group);
    if (g == Groups.end()) return {};
    const auto k = g->second.find(key);
    return k == g->second.end() ? std::string() : k->second;
  }
  bool Has(const std::string& group, const std::string& key) const {
    const auto g = Groups.find(group);
    return g != Groups.end() && g->second.count(key) != 0;
  }
};

inline TKeyFile ParseKeyFile(const std::string& text) {
  static const std::regex kGroup(R"(\[([^\[\]]+)\])");
  static const std::regex kEntry(R"(([A-Za-z0-9-]+(\[[A-Za-z_@.]+\])?) ?= ?(.*))");
  TKeyFile file;
  std::istringstream in(text);
  std::string line, group;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = "line " + std::to_string(number) + ": ";
    std::smatch match;
    if (line.empty() || line[0] == '#') continue;
    if (std::regex_match(line, match, kGroup)) {
      group = match[1];
      if (!file.Groups.emplace(group, std::map<std::string, std::string>()).second)
        file.Errors.push_back(where + "group [" + group + "] appears twice");
    } else if (!std::regex_match(line, match, kEntry)) {
      file.Errors.push_back(where + "neither a group nor a key: " + line);
    } else if (group.empty()) {
      file.Errors.push_back(where + "a key before the first group");
    } else if (!file.Groups[group].emplace(match[1], match[3]).second) {
      file.Errors.push_back(where + "key " + match[1].str() + " appears twice in [" + group + "]");
    }
  }
  if (file.Groups.empty()) file.Errors.push_back("no group at all");
  return file;
}

}  // namespace packaging_test
