#include "app/payload.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "support/payload_trailer.h"

namespace {

constexpr int32_t kCopyChunk = 65536;

class THandleGuard {
 public:
  explicit THandleGuard(THandle handle) : handle_(handle) {}
  ~THandleGuard() {
    if (handle_ != kInvalidHandle) FileClose(handle_);
  }
  THandleGuard(const THandleGuard&) = delete;
  THandleGuard& operator=(const THandleGuard&) = delete;
  THandle Get() const { return handle_; }
  void Close() {
    FileClose(handle_);
    handle_ = kInvalidHandle;
  }

 private:
  THandle handle_;
};

// The archive's offset and length as the trailer gives them; false when the
// trailer is unusable.
bool LocateArchive(THandle in, int64_t& offset, int64_t& length) {
  const int64_t size = FileSeek(in, 0, 2);
  if (size < 4) return false;
  const auto tailSize = static_cast<int32_t>(std::min<int64_t>(size, payload_trailer::kMaxSize));
  std::string tail(static_cast<size_t>(tailSize), '\0');
  if (FileSeek(in, -tailSize, 2) < 0 || FileRead(in, tail.data(), tailSize) != tailSize)
    return false;
  const auto span = payload_trailer::Locate(tail, static_cast<uint64_t>(size));
  if (!span) return false;
  offset = static_cast<int64_t>(span->Offset);
  length = static_cast<int64_t>(span->Length);
  return FileSeek(in, offset, 0) == offset;
}

bool CopyBytes(THandle in, THandle out, int64_t length) {
  std::vector<uint8_t> buffer(kCopyChunk);
  while (length > 0) {
    const auto chunk = static_cast<int32_t>(length < kCopyChunk ? length : kCopyChunk);
    if (FileRead(in, buffer.data(), chunk) != chunk) return false;
    if (FileWrite(out, buffer.data(), chunk) != chunk) return false;
    length -= chunk;
  }
  return true;
}

}  // namespace

bool ExtractPayload(const std::string& source, const std::string& destination) {
  try {
    THandleGuard in(FileOpen(source, fmOpenRead | fmShareDenyNone));
    if (in.Get() == kInvalidHandle) return false;
    int64_t offset = 0;
    int64_t length = 0;
    if (!LocateArchive(in.Get(), offset, length)) return false;
    THandleGuard out(FileCreate(destination));
    if (out.Get() == kInvalidHandle) return false;
    if (!CopyBytes(in.Get(), out.Get(), length)) {
      out.Close();
      DeleteFile(destination);
      return false;
    }
    return true;
  } catch (...) {
    // Whatever went wrong, the caller only learns that nothing usable was written.
    return false;
  }
}
