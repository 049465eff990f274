#pragma once
// The folder to pack, read whole before any file's data are: each entry's archive name, kind,
// mode, time, size and, for a link, its target, in the order they are written. What cannot be
// packed is refused here with its reason, so a folder that would fail costs no reading and
// leaves nothing behind; fifos, sockets and devices are left out with a warning. The folder is
// walked through open folder handles, each name looked at relative to its folder.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_status.h"

struct TPackItem {
  std::string EntryName;  // "folder/sub/" for a folder, "folder/sub/name" otherwise
  TFileStatus Status;
  std::string LinkTarget;  // what a symbolic link points to, never followed
};

// A deque: a folder of many entries costs no copy of all of them as it grows.
using TPackItems = std::deque<TPackItem>;

// folder first, then its content depth first, names in byte order. Throws EPackError.
TPackItems ScanFolder(const std::filesystem::path& folder,
                      const std::function<void(const std::string&)>& warn);

// The name an entry has in its folder: "sub/" gives "sub", "sub/a.txt" gives "a.txt".
std::string OwnNameOf(const std::string& entryName);
