#pragma once
// File and directory services. Every path here is in the system's form (backslashes); the
// conversion to the operating system's form happens inside.

#include <cstdint>
#include <string>

// An open file of the operating system; kInvalidHandle when an open failed. Wide enough for
// every system's kind: a file descriptor on Linux, a HANDLE on Windows (whose invalid value
// is -1 too).
using THandle = intptr_t;
constexpr THandle kInvalidHandle = -1;

// Open modes: the access in the low two bits, the sharing in bits 4 to 6.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
// Create a new file or truncate an existing one, opened for reading and writing.
constexpr uint16_t fmCreate = 0xFFFF;

// File attributes.
constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faHidden = 0x02;
constexpr int32_t faSysFile = 0x04;
constexpr int32_t faVolumeID = 0x08;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;

// --- handles -----------------------------------------------------------------------------
// The sharing bits are advisory here and are not enforced.
THandle FileOpen(const std::string& fileName, uint16_t mode);
THandle FileCreate(const std::string& fileName);
void FileClose(THandle handle);
// Both return the bytes moved, -1 on failure.
int32_t FileRead(THandle handle, void* buffer, int32_t count);
int32_t FileWrite(THandle handle, const void* buffer, int32_t count);
// Returns the new position, -1 on failure.
int64_t FileSeek(THandle handle, int64_t offset, int origin);
bool FileTruncate(THandle handle, int64_t size);
// Forces the file's written data to the device.
bool FlushFileBuffers(THandle handle);
// The text of the last failure of a call above ("No such file or directory").
std::string LastErrorText();
// What kind of failure that was, for words a user understands and callers that must tell a
// full disk from a name that is taken.
enum class TFailureKind {
  None,
  DiskFull,      // no room left on the device, or the user's quota is used up
  NoPermission,  // not allowed, or a read-only file system
  NameTaken,     // something already has the name
  NotFound,
  NameTooLong,
  ThroughLink,  // a symbolic link where none is followed
  Other
};
TFailureKind LastFailureKind();

// --- existence, creation, deletion --------------------------------------------------------
// True for a file that is not a directory.
bool FileExists(const std::string& fileName);
// True only for an existing directory (a plain file of that name gives false).
bool DirectoryExists(const std::string& directory);
// One directory; false when it could not be made.
bool CreateDir(const std::string& directory);
// An empty directory; false when it could not be removed.
bool RemoveDir(const std::string& directory);
// Creates the directory and its missing parents; false when it could not. An empty path
// raises EInOutError "Unable to create directory".
bool ForceDirectories(const std::string& directory);
// A plain file; false when it could not be deleted.
bool DeleteFile(const std::string& fileName);
bool RenameFile(const std::string& oldName, const std::string& newName);
// A directory with everything below it, silently; false when anything stayed.
bool DeleteTree(const std::string& directory);

// --- attributes --------------------------------------------------------------------------
// The fa* flags of the file, -1 when it does not exist. A file without write permission is
// faReadOnly; a name beginning with "." is faHidden; a plain file carries faArchive.
int32_t FileGetAttr(const std::string& fileName);
// Applies faReadOnly (removes or restores write permission); the other bits have no
// counterpart here and are accepted silently. Returns 0, or the error number on failure.
int FileSetAttr(const std::string& fileName, int32_t attributes);

// --- modification time as a local DOS date-time --------------------------------------------
// -1 when the file does not exist / the handle is not open.
int32_t FileAge(const std::string& fileName);
int32_t FileGetDate(THandle handle);
// Return 0, or the error number on failure (also for a value that is no date-time).
int FileSetDate(const std::string& fileName, int32_t dosDateTime);
int FileSetDate(THandle handle, int32_t dosDateTime);

// --- modification time in UTC seconds since 1970, the same in every time zone --------------
// Sets a file's or folder's modification time to the second and leaves its access time alone.
// With ofLink a symbolic link itself is dated, never what it points to. Returns 0, or the
// error number on failure.
int SetModifiedTimeUtc(const std::string& path, int64_t seconds, bool ofLink = false);
// The same through a handle open on the file: no second look-up of its path.
int SetModifiedTimeUtc(THandle handle, int64_t seconds);

// --- process -----------------------------------------------------------------------------
// The current directory, in the system's form.
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& directory);
// The full path of the running executable, in the system's form.
std::string ExecutablePath();
