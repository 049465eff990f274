#pragma once
// Packs a folder into a copy of the folder-decrypt program: the program's
// bytes, a ZIP of the folder, and a trailer holding the ZIP's length plus 4.

#include <filesystem>
#include <functional>
#include <string>

#include "pack/zip_writer.h"

// The system the packed copy runs on: the folder-decrypt program it copies, the name it gets
// (".run" or ".exe") and what it can restore. The payload and the trailer are the same.
enum class TPackTarget { Linux, Windows };
// The system this packer runs on: what it packs for unless told otherwise.
TPackTarget NativeTarget();

struct TPackRequest {
  std::filesystem::path Folder;
  std::string Password;
  TPackTarget Target = NativeTarget();
  std::filesystem::path Output;   // empty: the folder's name + ".run" (".exe") beside it
  std::filesystem::path Program;  // the folder-decrypt executable (of the target) to copy
  bool Force = false;             // replace an existing output file
  // Sealed: the folder as one archive inside one AES-256 entry, so that no name shows without
  // the password.
  TPackCipher Cipher = TPackCipher::Sealed;
  // Called from the packing after every chunk of file data read, with the bytes read so far
  // and the bytes the whole packing reads. May be empty.
  std::function<void(uint64_t done, uint64_t total)> OnProgress;
  // Called from the packing as each entry's turn comes, with its archive name. May be empty.
  std::function<void(const std::string& entryName)> OnEntry;
  // Asked at the same points: true stops the packing with EPackCanceled. May be empty.
  std::function<bool()> Canceled;
  // How the work is spread, and the random source; the archive's bytes depend on the latter only.
  TWriterOptions Writer;
};

// The request's Canceled said stop; like every failure, it leaves no output behind.
class EPackCanceled : public EPackError {
 public:
  EPackCanceled() : EPackError("the packing was canceled") {}
};

struct TPackResult {
  std::filesystem::path Folder;  // the folder packed, links in its path resolved
  std::filesystem::path Output;
  int64_t ArchiveLength = 0;
  int64_t Entries = 0;
  // fifos, sockets and devices found in the folder and not packed, and links for Windows
  int64_t LeftOut = 0;
};

// Where a folder's packed copy goes unless told otherwise: its name + ".run" beside it, for
// Windows its name + ".exe".
std::filesystem::path DefaultOutputOf(const std::filesystem::path& folder,
                                      TPackTarget target = NativeTarget());
// The target an output's name asks for: Windows for a name ending in ".exe" (in any case).
TPackTarget TargetOfOutput(const std::filesystem::path& output);

// Checks the request and writes the packed copy; throws EPackError with a
// message meant for the user. Entries it leaves out (fifos, sockets, devices; links, which
// Windows does not restore, for a Windows copy) are reported through warn.
TPackResult PackFolder(const TPackRequest& request,
                       const std::function<void(const std::string&)>& warn);
