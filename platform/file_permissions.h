#pragma once
// Unix permission bits of a file, for archives made on Unix that carry them. Only the nine
// read/write/execute bits are ever applied: never setuid, setgid or sticky.

#include <cstdint>
#include <string>

#include "platform/file_services.h"

// Sets the file's permissions to mode & 0777. Returns 0, or the error number on failure.
// A symbolic link is never followed.
int FileSetPermissions(const std::string& fileName, uint32_t mode);
// The same through a handle open on the file, which is never a link.
int FileSetPermissions(THandle handle, uint32_t mode);
// The bits a file (rw-rw-rw- less the user's mask) or a folder (rwxrwxrwx less the mask) gets
// when made the ordinary way: what a restored one gets where the archive keeps no bits. The mask
// is looked up anew on every call: a run asks once.
uint32_t DefaultPermissions(bool folder);
