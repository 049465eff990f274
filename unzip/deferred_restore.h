#pragma once
// What an unzip operation applies only after every regular file is written: symbolic links.
// Made at the end, a link the archive holds can never lead a later entry out of the
// destination, and every entry's path is checked against the links already in the
// destination and those still to come, so nothing is ever written through one. Then the
// folders' own times and permission bits, deepest first, as tar sets them: nothing written
// later moves a folder's time, and a read-only folder took its content first.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_services.h"

// An entry's time as its headers give it: UTC seconds where a header carries them, otherwise
// the DOS time, which is local and counts in two seconds.
struct TEntryTime {
  std::optional<int64_t> Utc;
  uint32_t Dos = 0;
};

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

  void AddLink(const std::string& path, const std::string& target, int32_t index,
               const TEntryTime& time);
  // Makes the links in the order they came; whatever is not a directory at a link's path is
  // replaced (the entry was allowed to replace it). done(index, path, made) reports each.
  void MakeLinks(const std::function<void(int32_t, const std::string&, bool)>& done);

  // A folder's time and permission bits (none from an archive that keeps none), applied by
  // FinishFolders once everything inside it is written.
  void AddFolder(const std::string& path, const TEntryTime& time, std::optional<uint32_t> mode);
  // Deepest folder first, its bits and then its time: nothing written afterwards moves a time
  // already set, and a read-only folder stayed writable while its content arrived.
  void FinishFolders();

  // Dates path (a link itself with ofLink, never what it names); a link keeps its own time
  // when only a DOS time is known, since no call dates a link by local time.
  static void SetTime(const std::string& path, const TEntryTime& time, bool ofLink = false);
  // Dates the file a handle is open on (so after its last write).
  static void SetTime(THandle handle, const TEntryTime& time);

 private:
  struct TLink {
    std::string path;
    std::string target;
    int32_t index;
    TEntryTime time;
  };
  struct TFolder {
    std::string path;
    TEntryTime time;
    std::optional<uint32_t> mode;
  };
  std::vector<TFolder> folders_;
  std::vector<TLink> links_;
  std::set<std::string> link_paths_;
  // Directories already found to be no link: they stay so, since links are made last.
  std::set<std::string> plain_dirs_;
};
