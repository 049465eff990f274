#pragma once
// The extra-field block of a ZIP header: records of a 2-byte id, a 2-byte size and that many
// bytes of data, one after the other. This is the one place that knows their layout: the
// reader turns the fields it understands into entry fields here, and the packer writes its
// fields with the same functions, so the two cannot drift apart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace extra_field {

constexpr uint16_t kZip64 = 0x0001;           // 64-bit sizes, offset and disk number
constexpr uint16_t kNtfsTimes = 0x000A;       // Windows times in 100 ns steps since 1601, UTC
constexpr uint16_t kExtendedTime = 0x5455;    // Unix times in UTC seconds
constexpr uint16_t kOldUnix = 0x5855;         // Info-ZIP's first Unix field: UTC seconds, ids
constexpr uint16_t kUnicodeComment = 0x6375;  // the UTF-8 comment, tied to the header's by CRC
constexpr uint16_t kUnicodePath = 0x7075;     // the UTF-8 name, tied to the header's by CRC
constexpr uint16_t kWinZipAes = 0x9901;       // WinZip AES encryption and the real method
constexpr uint16_t kSealed = 0x5346;          // ours: the entry holds a whole folder's archive

constexpr size_t kFieldHeaderSize = 4;

struct TField {
  uint16_t Id = 0;
  std::string_view Data;
};

// The fields of a block in their order. A field whose size runs past the block ends the walk
// there: what follows it cannot be told apart from its data.
std::vector<TField> Split(std::string_view block);
// The data of the first field with this id, if the block holds one.
std::optional<std::string_view> Find(std::string_view block, uint16_t id);
// Appends one field; data longer than a field can hold (65535 bytes) is the caller's fault.
void Append(std::string& block, uint16_t id, std::string_view data);

// The WinZip AES field: the format's version (1 = AE-1, which keeps the CRC; 2 = AE-2, which
// leaves it 0), the vendor "AE", the key strength (1, 2, 3 = AES-128, -192, -256) and the method
// that compressed the data before encryption.
struct TWinZipAesField {
  uint16_t Version = 2;
  uint8_t Strength = 3;
  uint16_t Method = 8;
};
constexpr size_t kWinZipAesSize = 7;
constexpr uint16_t kWinZipAesMethod = 99;  // the method number in the headers of AES entries

// Nothing for a field of another size or vendor, an unknown version or strength.
std::optional<TWinZipAesField> DecodeWinZipAes(std::string_view data);
std::string EncodeWinZipAes(const TWinZipAesField& field);

// 0x5346 (the bytes "FS"), the seal: this program's own field on the one entry of a sealed
// payload, whose data are a ZIP archive of the whole folder, encrypted as one. A version byte
// (1), then what the entry holds (1: a ZIP archive). Only the packer writes it; a reader that
// knows nothing of it sees an encrypted file.
constexpr uint8_t kSealedVersion = 1;
constexpr uint8_t kSealedZipArchive = 1;
std::string EncodeSealed();
// Whether the field's data are a seal this reader can open.
bool DecodeSealed(std::string_view data);

// 0x5455, the extended timestamp: a flags byte (bit 0 modification, bit 1 access, bit 2
// creation time), then each flagged time in that order as 4 bytes of UTC seconds since 1970.
// A local header carries every flagged time; a central header keeps its local header's flags
// but the modification time only.
struct TExtendedTime {
  std::optional<int64_t> Modified;
  std::optional<int64_t> Accessed;
  std::optional<int64_t> Created;
};
// The times the field holds; a flagged time cut off by the field's end is absent. The 4 bytes
// are read as signed (1901..2038) unless dosDateTime, the header's own date, lies in 2038 or
// later: then they are unsigned (1970..2106). Nothing for a field without its flags byte.
std::optional<TExtendedTime> DecodeExtendedTime(std::string_view data, uint32_t dosDateTime);
// The local form holds every time given, the central form the modification time alone, both
// under the flags of every time given. A time outside what 4 bytes can say is the caller's
// fault (see FitsExtendedTime).
std::string EncodeExtendedTime(const TExtendedTime& times, bool central);
bool FitsExtendedTime(int64_t seconds);

// 0x000A, the NTFS field (7-Zip, WinRAR, WinZip): 4 reserved bytes, then tagged attributes of a
// 2-byte tag and a 2-byte size each; tag 0x0001 holds the modification, access and creation
// times as 8-byte counts of 100 ns since 1601-01-01 UTC. The modification time in whole UTC
// seconds since 1970 (rounded down); nothing without tag 0x0001, for a cut field, or for a zero
// count, which writers leave where they know no time.
std::optional<int64_t> DecodeNtfsModified(std::string_view data);

// 0x5855, Info-ZIP's first Unix field (old Info-ZIP and macOS writers): the access time, then
// the modification time, 4 bytes of UTC seconds since 1970 each, then in a local header the
// user and group ids. The modification time, its sign read as DecodeExtendedTime reads it;
// nothing for a field too short to hold it.
std::optional<int64_t> DecodeOldUnixModified(std::string_view data, uint32_t dosDateTime);

// 0x0001, ZIP64: the 8-byte values whose header fields hold 0xFFFFFFFF (0xFFFF for the disk),
// in this order: uncompressed size, compressed size, local header offset (central headers
// only), then the 4-byte disk number.
struct TZip64Field {
  std::optional<uint64_t> UncompressedSize;
  std::optional<uint64_t> CompressedSize;
  std::optional<uint64_t> LocalHeaderOffset;
  std::optional<uint32_t> DiskNumberStart;
};
// Reads the values the header marks as held here; a value cut off by the field's end is absent.
TZip64Field DecodeZip64(std::string_view data, bool uncompressed, bool compressed, bool offset,
                        bool disk);
std::string EncodeZip64(const TZip64Field& field);

// Little-endian values inside a field's data.
uint16_t Get16(std::string_view data, size_t at);
uint32_t Get32(std::string_view data, size_t at);
uint64_t Get64(std::string_view data, size_t at);
void Put16(std::string& out, uint16_t value);
void Put32(std::string& out, uint32_t value);
void Put64(std::string& out, uint64_t value);

// 0x7075 and 0x6375, version 1: a UTF-8 text standing for the header's name or comment, valid
// only while the CRC-32 of that header text matches (a tool that renamed the entry without
// knowing the field left the field stale).
struct TUnicodeText {
  uint32_t HeaderCrc = 0;
  std::string Text;
  bool Matches(std::string_view headerText) const;
};
// Empty for another version or a field too short for its fixed part.
std::optional<TUnicodeText> DecodeUnicodeText(std::string_view data);
std::string EncodeUnicodeText(std::string_view headerText, std::string_view utf8);

}  // namespace extra_field
