#include "app/payload.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/handle_stream.h"
#include "support/buffered_stream.h"
#include "support/payload_trailer.h"

namespace {

// Headers are read a few bytes at a time; a block read ahead serves many of them.
constexpr int32_t kReadAhead = 65536;

// Where the archive lies in the copy; nothing when the trailer is unusable.
std::optional<payload_trailer::TSpan> Locate(TStream& copy) {
  const int64_t size = copy.Seek64(0, soFromEnd);
  if (size < 4) return std::nullopt;
  const auto tailSize = static_cast<int32_t>(std::min<int64_t>(size, payload_trailer::kMaxSize));
  std::string tail(static_cast<size_t>(tailSize), '\0');
  if (copy.Seek64(size - tailSize, soFromBeginning) != size - tailSize ||
      copy.Read(tail.data(), tailSize) != tailSize)
    return std::nullopt;
  return payload_trailer::Locate(tail, static_cast<uint64_t>(size));
}

// The span of the copy the archive takes, as a stream of its own that starts at the archive's
// first byte and ends after its last.
class TPayloadSpan : public TStream {
 public:
  TPayloadSpan(std::unique_ptr<TFileStream> copy, const payload_trailer::TSpan& span)
      : copy_(std::move(copy)),
        offset_(static_cast<int64_t>(span.Offset)),
        length_(static_cast<int64_t>(span.Length)) {}
  std::string ClassName() const override { return "TPayloadSpan"; }

  int32_t Read(void* buffer, int32_t count) override {
    const auto wanted = static_cast<int32_t>(
        std::clamp<int64_t>(length_ - position_, 0, std::max<int32_t>(count, 0)));
    if (wanted == 0) return 0;
    if (copy_->Seek64(offset_ + position_, soFromBeginning) != offset_ + position_) return 0;
    const int32_t got = copy_->Read(buffer, wanted);
    if (got > 0) position_ += got;
    return std::max<int32_t>(got, 0);
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek64(int64_t offset, int origin) override {
    const int64_t base = origin == soFromCurrent ? position_ : origin == soFromEnd ? length_ : 0;
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
  }

 private:
  std::unique_ptr<TFileStream> copy_;
  int64_t offset_;
  int64_t length_;
  int64_t position_ = 0;
};

// Holds the span for the buffer in front of it: a base made before the buffer and gone after.
struct TSpanOwner {
  std::unique_ptr<TPayloadSpan> Span;
};

// The span behind a read-ahead buffer, owned together.
class TPayloadStream : private TSpanOwner, public TS_BufferStream {
 public:
  explicit TPayloadStream(std::unique_ptr<TPayloadSpan> span)
      : TSpanOwner{std::move(span)}, TS_BufferStream(Span.get(), kReadAhead) {}
  std::string ClassName() const override { return "TPayloadStream"; }
};

std::unique_ptr<TFileStream> OpenCopy(const std::string& path) {
  return std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
}

}  // namespace

bool OpenPayload(TUnZip& unzip, const std::string& path) {
  std::optional<payload_trailer::TSpan> span;
  try {
    span = Locate(*OpenCopy(path));
  } catch (...) {
    // A copy that cannot be opened carries nothing the caller could read.
    return false;
  }
  if (!span) return false;
  // Each opening of the archive (the component's own, a sealed payload's check) opens the copy
  // again: the streams never share a position.
  unzip.SetZipStream(path, [path, span = *span]() -> std::unique_ptr<TStream> {
    return std::make_unique<TPayloadStream>(std::make_unique<TPayloadSpan>(OpenCopy(path), span));
  });
  return true;
}
