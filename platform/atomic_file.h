#pragma once
// Replacing a file's whole content so that a reader sees either the old file or the new one,
// never a mix or nothing, even when the machine stops half-way: the new content goes to a
// private file of a fresh name beside it (created with O_EXCL, never through a link), reaches
// the disk, takes the file's mode, and is then renamed over the old one.

#include <cstdint>
#include <string>

// path in the system's form. mode: the permission bits the file ends with. False when
// anything failed; the old file is then as it was and the temporary one gone.
bool ReplaceFileContent(const std::string& path, const std::string& content, uint32_t mode);
