#pragma once
// What a path itself is, a symbolic link not followed: its kind, mode, modification time in
// UTC seconds and size, and a link's target. The packer reads a folder's content through this.

#include <cstdint>
#include <optional>
#include <string>

enum class TFileKind { Regular, Directory, SymbolicLink, Other };

struct TFileStatus {
  TFileKind Kind = TFileKind::Other;
  uint32_t Mode = 0;  // st_mode-style: type bits and permissions
  int64_t ModifiedSeconds = 0;
  uint64_t Size = 0;
  bool OwnedByUser = false;  // by the user this process runs as (it never changes whom)
};

// Nothing when the path cannot be examined (LastErrorText tells why). Paths in the system's
// form.
std::optional<TFileStatus> LinkStatus(const std::string& path);
// The target a symbolic link stores, byte for byte; nothing for anything that is no link.
std::optional<std::string> ReadLinkTarget(const std::string& path);
// Makes path a symbolic link to target, stored byte for byte; false when something is in the
// way or the system refuses (LastErrorText tells why).
bool CreateSymbolicLink(const std::string& target, const std::string& path);
