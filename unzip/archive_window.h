#pragma once
// A window over the archive for one extraction: the pieces it reads one after the other (a
// local header, the data behind it, the next entries' headers and first bytes read ahead) lie
// next to each other, so one large read serves many small entries, and a move that lands inside
// the window costs no call to the system. Reads larger than the window pass it by.
//
// The window never trusts where the archive stands: every refill moves it first, so others
// that read the same archive meanwhile (a handler looking at a comment) cannot lead it astray.
// Offsets beyond the archive read nothing, as they would from the archive itself.

#include <cstdint>
#include <memory>

#include "platform/stream.h"

class TArchiveWindow : public TStream {
 public:
  static constexpr int32_t kCapacity = 128 * 1024;

  // archive must outlive this; reading starts where it stands.
  explicit TArchiveWindow(TStream& archive);
  std::string ClassName() const override { return "TArchiveWindow"; }

  // Fewer bytes than asked only where the archive ends (or refuses to be read).
  int32_t Read(void* buffer, int32_t count) override;
  // The archive is only read: nothing is written.
  int32_t Write(const void*, int32_t) override { return 0; }
  // From the start or the current place, free; from the end, or before the start, the
  // archive is asked and its answer kept.
  int64_t Seek64(int64_t offset, int origin) override;

  TStream& Archive() const { return archive_; }

 private:
  // Reads the window from position_ on; false when nothing came.
  bool Refill();

  TStream& archive_;
  std::unique_ptr<uint8_t[]> bytes_;
  int64_t start_ = 0;  // the archive offset of bytes_[0]
  int32_t held_ = 0;   // bytes in the window
  int64_t position_ = 0;
};
