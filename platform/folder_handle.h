#pragma once
// A folder held open, and what is made, opened, renamed or removed inside it: always relative to
// the open folder, one name at a time, never through a symbolic link at that name. A folder we
// write into may be shared with someone hostile; once it is open, swapping its path (or any name
// in it) for a link between a look and a use cannot lead the work elsewhere, because no path is
// looked up again.
//
// Names given to the calls below are single names in the system's form (the form every other
// path of this layer takes): never empty, ".", "..", and without "\" or "/". Such a name is
// refused (false, an invalid handle) before the system is asked. Every call that fails leaves
// the reason in LastErrorText() and LastFailureKind() (platform/file_services.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_status.h"

// Whether a rename may take the place of something already at the new name.
enum class TReplace { Never, Allowed };

// Which folder an open handle names, comparable across handles (volume and file number).
struct TFolderId {
  uint64_t Volume = 0;
  uint64_t Number = 0;
  bool operator==(const TFolderId&) const = default;
};

// The longest single name and the longest path (in bytes of the operating system's form) that
// the file system under a folder accepts.
struct TNameLimits {
  size_t Name = 255;
  size_t Path = 4096;
};

class TFolderHandle {
 public:
  // Holds nothing: IsOpen() is false.
  TFolderHandle() = default;
  ~TFolderHandle();
  TFolderHandle(TFolderHandle&& other) noexcept;
  TFolderHandle& operator=(TFolderHandle&& other) noexcept;
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;

  // The folder at path (system form; "" is the current folder). Links on the way are followed:
  // the path is the user's choice. Not open when it names no folder.
  static TFolderHandle Open(const std::string& path);

  bool IsOpen() const;
  // The path the folder was reached by, for messages and installed file faults (a child's is
  // its parent's followed by "\" and its name). Never used to reach the folder again.
  const std::string& Path() const { return path_; }
  TFolderId Id() const;
  TNameLimits NameLimits() const;
  // The open folder's own kind, mode, time and owner.
  std::optional<TFileStatus> Status() const;

  // --- inside the folder ---------------------------------------------------------------------
  // A folder inside; not open when name is no folder, or is a link (to a folder or not).
  TFolderHandle OpenFolder(std::string_view name) const;
  // The folder this one lies in, found through its own entry "..": a folder moved meanwhile
  // gives its new parent. Callers that must not be misled compare the Id with the one expected.
  TFolderHandle OpenParent() const;
  // A new folder, private to its owner (rwx------); false when anything at all has the name.
  bool MakeFolder(std::string_view name) const;
  // A new file, created here and now and by nobody else, private to its owner (rw-------), open
  // for reading and writing; kInvalidHandle when anything at all has the name (a link included).
  THandle CreateFile(std::string_view name) const;
  // An existing file for reading; kInvalidHandle for a link or a folder.
  THandle OpenFile(std::string_view name) const;
  // A symbolic link holding target byte for byte; false when anything has the name.
  bool MakeLink(std::string_view target, std::string_view name) const;
  // Moves name to newName in folder to (which may be this one) in one step. With
  // TReplace::Never nothing at newName is ever replaced: the rename fails instead (see the
  // implementation for file systems that refuse to be asked so). With TReplace::Allowed a file
  // or link at newName is replaced in the same step, so newName never goes missing.
  bool Rename(std::string_view name, const TFolderHandle& to, std::string_view newName,
              TReplace replace) const;
  // A file or link (never followed); false for a folder.
  bool Remove(std::string_view name) const;
  // An empty folder.
  bool RemoveFolder(std::string_view name) const;
  // A folder with everything below it, links removed and never followed, folders that hold
  // back their content opened up first. False when anything stayed.
  bool RemoveTree(std::string_view name) const;
  // What name is, a link not followed; nothing when there is no such name.
  std::optional<TFileStatus> Status(std::string_view name) const;
  // Every name in the folder, "." and ".." left out, in no particular order.
  std::optional<std::vector<std::string>> Names() const;
  // Dates a link itself (never what it points to) in UTC seconds.
  bool SetLinkModifiedTimeUtc(std::string_view name, int64_t seconds) const;

  // --- the folder itself ----------------------------------------------------------------------
  // Its permission bits (mode & 0777; never setuid, setgid or sticky).
  bool SetPermissions(uint32_t mode) const;
  // Its modification time in UTC seconds, or as a local DOS date-time; the access time stays.
  bool SetModifiedTimeUtc(int64_t seconds) const;
  bool SetModifiedTimeDos(int32_t dosDateTime) const;

 private:
  TFolderHandle(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void Close();

  intptr_t handle_ = -1;  // the system's own handle of the open folder; -1 for none
  std::string path_;
};

// Whether name can be handed to the calls above: not empty, not "." or "..", no separator.
bool IsSingleName(std::string_view name);
// The length of a name or path (system form) in the units TNameLimits counts.
size_t OsNameLength(std::string_view name);
