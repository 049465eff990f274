#pragma once
// What an unzip operation applies only after every regular file is written, through the open
// folders of the destination tree and never by path: first the symbolic links, then the
// folders' own permission bits and times, deepest first. Made at the end, a link the archive
// holds can never lead a later entry out of the destination (the tree refuses every name
// reserved for one). A folder's bits and time come last, as tar sets them: nothing written
// later moves the time, and a read-only folder stayed writable (and private, as every folder
// this run made) while its content arrived.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_services.h"
#include "platform/folder_handle.h"
#include "unzip/destination_tree.h"
#include "unzip/zip_header_info.h"

// An entry's time as its headers give it: UTC seconds where a header carries them, otherwise
// the DOS time, which is local and counts in two seconds.
struct TEntryTime {
  std::optional<int64_t> Utc;
  uint32_t Dos = 0;
};

// What an entry's headers say of the time and the permission bits of what it makes: the
// bits only from an archive made on Unix that keeps any, and only where retain asks for them.
TEntryTime EntryTimeOf(const TZipHeaderInfo& entry);
std::optional<uint32_t> EntryModeOf(const TZipHeaderInfo& entry, bool retain);

class TDeferredRestore {
 public:
  // Longer stored targets are refused: no file system keeps one, and the data is held in
  // memory until the end.
  static constexpr int64_t kMaxLinkTarget = 4096;

  // A link to make at name in the tree's current folder (path is how events name it); the name
  // is reserved in the tree at once.
  void AddLink(TDestinationTree& tree, const std::string& name, const std::string& path,
               const std::string& target, int32_t index, const TEntryTime& time);
  // Makes the links in the order they came; whatever is not a folder at a link's name is
  // replaced (the entry was allowed to replace it). done(index, path, made, dated) reports each:
  // a link keeps its own time where only a DOS time is known, since no call dates a link by
  // local time.
  void MakeLinks(TDestinationTree& tree,
                 const std::function<void(int32_t, const std::string&, bool, bool)>& done);

  // The time and permission bits (none from an archive that keeps none) of the folder entry
  // index, for the tree's folder node.
  void AddFolder(int32_t node, int32_t index, const TEntryTime& time, std::optional<uint32_t> mode);
  // Every folder of the tree that has an entry or was made by this run, deepest first: its bits
  // (the entry's, else for a folder this run made defaultMode) and then its time. The
  // destination itself is never touched. failed(index, path) reports a folder whose bits or
  // time could not be set.
  void FinishFolders(TDestinationTree& tree, uint32_t defaultMode,
                     const std::function<void(int32_t, const std::string&)>& failed);

  // Dates the file or folder a handle is open on; false when the system refused.
  static bool SetTime(THandle handle, const TEntryTime& time);
  static bool SetTime(const TFolderHandle& folder, const TEntryTime& time);

 private:
  struct TLink {
    int32_t node;
    std::string name;
    std::string path;
    std::string target;
    int32_t index;
    TEntryTime time;
  };
  struct TFolder {
    int32_t index;
    TEntryTime time;
    std::optional<uint32_t> mode;
  };
  // Sets what is due on folder node (open as folder); false when anything failed.
  bool Finish(const TDestinationTree& tree, int32_t node, const TFolderHandle& folder,
              uint32_t defaultMode) const;
  // The entry to name when folder node fails.
  int32_t IndexOf(const TDestinationTree& tree, int32_t node) const;

  std::unordered_map<int32_t, TFolder> folders_;
  std::vector<TLink> links_;
};
