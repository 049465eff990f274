#pragma once
// Packs a folder into a copy of the folder-decrypt program: the program's
// bytes, a ZIP of the folder, and a trailer holding the ZIP's length plus 4.

#include <filesystem>
#include <functional>
#include <string>

#include "tools/folder-encrypt/zip_writer.h"

struct TPackRequest {
  std::filesystem::path Folder;
  std::string Password;
  std::filesystem::path Output;   // empty: the folder's name + ".run" beside it
  std::filesystem::path Program;  // the folder-decrypt executable to copy
  bool Force = false;             // replace an existing output file
  TPackCipher Cipher = TPackCipher::Aes256;
};

struct TPackResult {
  std::filesystem::path Output;
  int64_t ArchiveLength = 0;
  int64_t Entries = 0;
};

// Checks the request and writes the packed copy; throws EPackError with a
// message meant for the user. Entries it leaves out (fifos, sockets, devices) are
// reported through warn.
TPackResult PackFolder(const TPackRequest& request,
                       const std::function<void(const std::string&)>& warn);
