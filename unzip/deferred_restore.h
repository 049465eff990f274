#pragma once
// What an unzip operation applies only after every regular file is written: symbolic links.
// Made at the end, a link the archive holds can never lead a later entry out of the
// destination, and every entry's path is checked against the links already in the
// destination and those still to come, so nothing is ever written through one.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class TDeferredRestore {
 public:
  // Longer stored targets are refused: no file system keeps one, and the data is held in
  // memory until the end.
  static constexpr int64_t kMaxLinkTarget = 4096;

  // Whether a directory of path below base (base itself is the user's choice) is a symbolic
  // link, on disk or among the links to make. A trailing backslash makes path a directory.
  bool PassesThroughLink(const std::string& base, const std::string& path);
  // Whether path itself is a symbolic link on disk (writing to it would follow it).
  static bool IsLink(const std::string& path);

  void AddLink(const std::string& path, const std::string& target, int32_t index);
  // Makes the links in the order they came; whatever is not a directory at a link's path is
  // replaced (the entry was allowed to replace it). done(index, path, made) reports each.
  void MakeLinks(const std::function<void(int32_t, const std::string&, bool)>& done);

 private:
  struct TLink {
    std::string path;
    std::string target;
    int32_t index;
  };
  std::vector<TLink> links_;
  std::set<std::string> link_paths_;
  // Directories already found to be no link: they stay so, since links are made last.
  std::set<std::string> plain_dirs_;
};
