/*
 * Reads ZR_ENCRYPT_TEST_HOOK when installing and hands the encrypt command one of two hooks: a 100
 * ms pause after each chunk, or a one-bit change in the packed copy before it is checked. Any
 * other value installs nothing.
 */
#include "app/encrypt_test_hooks.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/encrypt_command.h"
#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "support/payload_trailer.h"

namespace {

void DamageMiddleOfArchive(const std::string& packedCopy) {
  const THandle file = FileOpen(FromOsPath(packedCopy), fmOpenReadWrite);
  if (file == kInvalidHandle) return;
  const int64_t size = FileSeek(file, 0, 2);
  std::string tail(payload_trailer::kMaxSize, '\0');
  FileSeek(file, -static_cast<int64_t>(tail.size()), 2);
  FileRead(file, tail.data(), static_cast<int32_t>(tail.size()));
  // The trailer is looked for in the file's last kMaxSize bytes. With a span of Offset 1000 and
  // Length 501, byte 1250 is the one changed.
  if (const auto span = payload_trailer::Locate(tail, static_cast<uint64_t>(size))) {
    const auto middle = static_cast<int64_t>(span->Offset + span->Length / 2);
    char byte = 0;
    FileSeek(file, middle, 0);
    FileRead(file, &byte, 1);
    byte ^= 0x20;
    // Seek back, because the read moved the position past the byte.
    FileSeek(file, middle, 0);
    FileWrite(file, &byte, 1);
  }
  FileClose(file);
}

}  // namespace

void InstallTestHooks(TEncryptCommand& command) {
  const char* hook = std::getenv("ZR_ENCRYPT_TEST_HOOK");
  const std::string name = hook == nullptr ? "" : hook;
  if (name == "slow") {
    command.AfterChunk = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  } else if (name == "damage") {
    command.BeforeCheck = DamageMiddleOfArchive;
  }
}
