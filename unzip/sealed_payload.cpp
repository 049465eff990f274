#include "unzip/sealed_payload.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/handle_stream.h"
#include "support/secure_wipe.h"
#include "unzip/winzip_aes.h"

namespace {

// The decrypted window the component reads the inner archive from, and the pieces of the pass
// that checks the code.
constexpr size_t kWindowSize = 128 * 1024;
constexpr int32_t kPassPiece = 1 << 20;

// The sealed entry's encrypted inner archive in the file, and the keys that open it. Every
// stream over it shares the one file opened for the check.
struct TSealedData {
  std::shared_ptr<TStream> File;
  int64_t Start = 0;   // the inner archive's first byte, past the salt and the verifier
  int64_t Length = 0;  // of the inner archive
  TWinZipAes Keys;
};

// The inner archive in the clear, read anywhere. It keeps a window of decrypted bytes: the
// component seeks back and forth over headers and small entries that lie close together, and
// each of those reads is served from the window instead of decrypting a block again.
class TDecryptingStream : public TStream {
 public:
  explicit TDecryptingStream(std::shared_ptr<const TSealedData> data)
      : data_(std::move(data)), aes_(data_->Keys), window_(kWindowSize) {}
  ~TDecryptingStream() override { SecureWipe(window_.data(), window_.size()); }
  TDecryptingStream(const TDecryptingStream&) = delete;
  TDecryptingStream& operator=(const TDecryptingStream&) = delete;
  std::string ClassName() const override { return "TDecryptingStream"; }

  int32_t Read(void* buffer, int32_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count && position_ < data_->Length) {
      if ((position_ < window_start_ || position_ >= window_start_ + window_used_) &&
          !Fill(position_))
        break;
      const int64_t offset = position_ - window_start_;
      const auto n = static_cast<int32_t>(std::min<int64_t>(count - done, window_used_ - offset));
      std::memcpy(out + done, window_.data() + offset, static_cast<size_t>(n));
      done += n;
      position_ += n;
    }
    return done;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek64(int64_t offset, int origin) override {
    const int64_t base = origin == soFromCurrent ? position_
                         : origin == soFromEnd   ? data_->Length
                                                 : 0;
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
      return -1;
    position_ = base + offset;
    return position_;
  }

 private:
  // The window from at on, as much of it as the data and the file hold; false for none.
  bool Fill(int64_t at) {
    window_start_ = at;
    window_used_ = 0;
    TStream& file = *data_->File;
    const int64_t from = data_->Start + at;
    if (file.Seek64(from, soFromBeginning) != from) return false;
    const auto wanted = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(window_.size()), data_->Length - at));
    while (window_used_ < wanted) {
      const int32_t got =
          file.Read(window_.data() + window_used_, wanted - static_cast<int32_t>(window_used_));
      if (got <= 0) break;
      window_used_ += got;
    }
    aes_.DecryptAt(static_cast<uint64_t>(at), window_.data(), static_cast<size_t>(window_used_));
    return window_used_ > 0;
  }

  std::shared_ptr<const TSealedData> data_;
  TWinZipAes aes_;  // its own copy: the counter follows this stream's reads
  std::vector<uint8_t> window_;
  int64_t window_start_ = 0;
  int64_t window_used_ = 0;
  int64_t position_ = 0;
};

// Reads count bytes at the stream's position; false when the stream ends first.
bool ReadExact(TStream& stream, void* buffer, int32_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const int32_t got = stream.Read(bytes + done, count - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// The packer writes both headers of the sealed entry alike; a local header that says anything
// else was changed, and the data it leads to are not to be trusted. Leaves the file at the
// entry's data.
bool LocalHeaderAgrees(TStream& file, const TZipHeaderInfo& central) {
  uint8_t record[kLocalHeaderSize];
  if (file.Seek64(central.RelativeOffset, soFromBeginning) != central.RelativeOffset ||
      !ReadExact(file, record, kLocalHeaderSize) || std::memcmp(record, "PK\x03\x04", 4) != 0)
    return false;
  TZipHeaderInfo local;
  local.ReadLocalTail(file, record);
  return local.FullName() == central.FullName() &&
         local.GeneralPurposeFlags == central.GeneralPurposeFlags &&
         local.CompressionMethod == central.CompressionMethod &&
         local.FileDateTime == central.FileDateTime && local.CRC32 == central.CRC32 &&
         local.CompressedSize == central.CompressedSize &&
         local.UncompressedSize == central.UncompressedSize && local.Sealed &&
         local.WinZipAes && central.WinZipAes &&
         local.WinZipAes->Strength == central.WinZipAes->Strength &&
         local.WinZipAes->Method == central.WinZipAes->Method &&
         local.ModifiedTimeUtc == central.ModifiedTimeUtc;
}

// One pass over the encrypted data and the code after them.
bool Authentic(TStream& file, const TSealedData& data) {
  TWinZipAes aes = data.Keys;
  std::vector<uint8_t> piece(static_cast<size_t>(kPassPiece));
  if (file.Seek64(data.Start, soFromBeginning) != data.Start) return false;
  for (int64_t left = data.Length; left > 0;) {
    const auto count = static_cast<int32_t>(std::min<int64_t>(left, kPassPiece));
    if (!ReadExact(file, piece.data(), count)) return false;
    aes.Absorb(piece.data(), static_cast<size_t>(count));
    left -= count;
  }
  TWinZipAes::TCode code{};
  return ReadExact(file, code.data(), winzip_aes::kCodeSize) && aes.Authenticate(code.data());
}

}  // namespace

TSealedOpen OpenSealedPayload(TUnZip& unzip) {
  if (unzip.EntryCount() != 1) return TSealedOpen::NotSealed;
  const TZipHeaderInfo entry = unzip.Entry(0);
  if (!entry.Sealed) return TSealedOpen::NotSealed;
  // Sealed is only ever one stored AES entry.
  if (!entry.IsAes() || entry.DataMethod() != 0 || entry.HasDataDescriptor())
    return TSealedOpen::Damaged;
  auto data = std::make_shared<TSealedData>();
  data->File = unzip.NewArchiveStream();
  TStream& file = *data->File;
  const int64_t fileSize = file.Size();
  if (!LocalHeaderAgrees(file, entry)) return TSealedOpen::Damaged;
  const uint8_t strength = entry.WinZipAes->Strength;
  const int64_t dataStart = file.Seek64(0, soFromCurrent);
  const int64_t overhead = winzip_aes::Overhead(strength);
  if (dataStart < 0 || entry.CompressedSize < overhead || dataStart > fileSize ||
      entry.CompressedSize > fileSize - dataStart)
    return TSealedOpen::Damaged;
  const int saltSize = winzip_aes::SaltSize(strength);
  uint8_t header[winzip_aes::kMaxSaltSize + winzip_aes::kVerifierSize];
  if (!ReadExact(file, header, saltSize + winzip_aes::kVerifierSize)) return TSealedOpen::Damaged;
  const TWinZipAes::TVerifier verifier = data->Keys.Begin(unzip.Password, strength, header);
  if (verifier[0] != header[saltSize] || verifier[1] != header[saltSize + 1])
    return TSealedOpen::WrongPassword;
  data->Start = dataStart + saltSize + winzip_aes::kVerifierSize;
  data->Length = entry.CompressedSize - overhead;
  if (!Authentic(file, *data)) return TSealedOpen::Damaged;
  std::shared_ptr<const TSealedData> sealed = std::move(data);
  unzip.SetZipStream(unzip.ZipName() + "\\" + entry.FullName(),
                     [sealed] { return std::make_unique<TDecryptingStream>(sealed); });
  unzip.LoadCatalogue();
  return TSealedOpen::Opened;
}
