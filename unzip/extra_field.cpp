/*
 * Reads and writes the extra-field block of a ZIP header. Split walks the id/size records, and
 * Find picks one of them by id. Each Decode function turns one known field's data into typed
 * values. Each Encode function builds data that Append then wraps in a record. The little-endian
 * Get and Put helpers do no bounds checks of their own, so each decoder checks the data's size
 * before reading.
 */
#include "unzip/extra_field.h"

#include <cassert>
#include <cstdint>

#include "unzip/crc32.h"

namespace extra_field {

std::vector<TField> Split(std::string_view block) {
  std::vector<TField> fields;
  size_t at = 0;
  // at never passes block.size(), so this subtraction cannot wrap; a tail shorter than a record
  // header is ignored.
  while (block.size() - at >= kFieldHeaderSize) {
    const uint16_t id = Get16(block, at);
    const uint16_t size = Get16(block, at + 2);
    at += kFieldHeaderSize;
    // A cut record ends the walk but keeps the fields before it: for a 6-byte block whose record
    // claims 5 bytes, at is 4 here, 5 > 2, and the result is empty.
    if (size > block.size() - at) break;
    fields.push_back({id, block.substr(at, size)});
    at += size;
  }
  return fields;
}

std::optional<std::string_view> Find(std::string_view block, uint16_t id) {
  // Only the first field with the id counts, and a field that lies past a cut record is never
  // found.
  for (const TField& field : Split(block))
    if (field.Id == id) return field.Data;
  return std::nullopt;
}

void Append(std::string& block, uint16_t id, std::string_view data) {
  assert(data.size() <= 0xFFFF);
  Put16(block, id);
  Put16(block, static_cast<uint16_t>(data.size()));
  block.append(data);
}

std::optional<TWinZipAesField> DecodeWinZipAes(std::string_view data) {
  // The size test comes first, so the vendor check, data[4] and Get16 at 5 all stay inside the 7
  // bytes.
  if (data.size() != kWinZipAesSize || data.substr(2, 2) != "AE") return std::nullopt;
  TWinZipAesField field;
  field.Version = Get16(data, 0);
  field.Strength = static_cast<uint8_t>(data[4]);
  field.Method = Get16(data, 5);
  if (field.Version < 1 || field.Version > 2 || field.Strength < 1 || field.Strength > 3)
    return std::nullopt;
  return field;
}

std::string EncodeWinZipAes(const TWinZipAesField& field) {
  std::string data;
  Put16(data, field.Version);
  data += "AE";
  data.push_back(static_cast<char>(field.Strength));
  Put16(data, field.Method);
  return data;
}

std::string EncodeSealed() {
  return {static_cast<char>(kSealedVersion), static_cast<char>(kSealedZipArchive)};
}

bool DecodeSealed(std::string_view data) {
  return data.size() == 2 && static_cast<uint8_t>(data[0]) == kSealedVersion &&
         static_cast<uint8_t>(data[1]) == kSealedZipArchive;
}

namespace {

constexpr uint8_t kHasModified = 0x01;
constexpr uint8_t kHasAccessed = 0x02;
constexpr uint8_t kHasCreated = 0x04;
// A DOS date-time keeps its year, counted from 1980, in the top 7 bits, so any value at or above
// this one dates from 2038 or later.
constexpr uint32_t kDosYear2038 = (2038 - 1980) << 25;

// 4 bytes of Unix seconds. Readers disagree on the sign; the DOS date beside the field tells
// which reading was meant.
int64_t UnixSeconds(uint32_t raw, uint32_t dosDateTime) {
  // For raw 0x80000000 the signed reading gives -2147483648, in 1901; the unsigned reading gives
  // 2147483648, in 2038.
  return dosDateTime >= kDosYear2038 ? int64_t{raw} : int64_t{static_cast<int32_t>(raw)};
}

}  // namespace

std::optional<TExtendedTime> DecodeExtendedTime(std::string_view data, uint32_t dosDateTime) {
  if (data.empty()) return std::nullopt;
  const auto flags = static_cast<uint8_t>(data[0]);
  size_t at = 1;
  auto next = [&](uint8_t flag) -> std::optional<int64_t> {
    // An unflagged time takes no bytes; a flagged time cut off leaves at unmoved, so every later
    // flagged time is cut off as well.
    if ((flags & flag) == 0 || data.size() - at < 4) return std::nullopt;
    const uint32_t raw = Get32(data, at);
    at += 4;
    return UnixSeconds(raw, dosDateTime);
  };
  TExtendedTime times;
  times.Modified = next(kHasModified);
  times.Accessed = next(kHasAccessed);
  times.Created = next(kHasCreated);
  return times;
}

std::string EncodeExtendedTime(const TExtendedTime& times, bool central) {
  const uint8_t flags = (times.Modified ? kHasModified : 0) | (times.Accessed ? kHasAccessed : 0) |
                        (times.Created ? kHasCreated : 0);
  std::string data(1, static_cast<char>(flags));
  for (const std::optional<int64_t>& time : {times.Modified, times.Accessed, times.Created}) {
    if (!time) continue;
    assert(FitsExtendedTime(*time));
    Put32(data, static_cast<uint32_t>(*time));
    // The central form stops after the first time written, so its data are the flags byte and at
    // most one 4-byte time.
    if (central) break;
  }
  return data;
}

bool FitsExtendedTime(int64_t seconds) {
  // The range covers both the signed and the unsigned reading, since the decoder picks one of them
  // by date.
  return seconds >= INT32_MIN && seconds <= int64_t{UINT32_MAX};
}

std::optional<int64_t> DecodeNtfsModified(std::string_view data) {
  constexpr size_t kReserved = 4;
  constexpr uint16_t kTimesTag = 0x0001;
  constexpr size_t kTimesSize = 24;
  constexpr int64_t kStepsPerSecond = 10'000'000;
  constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  if (data.size() < kReserved) return std::nullopt;
  // The tagged attributes have the layout of the extra fields themselves.
  for (const TField& attribute : Split(data.substr(kReserved))) {
    if (attribute.Id != kTimesTag) continue;
    if (attribute.Data.size() < kTimesSize) return std::nullopt;
    const uint64_t steps = Get64(attribute.Data, 0);
    // For example, 116444736000000000 steps give 11644473600 seconds, which is 0, the start of
    // 1970.
    if (steps == 0) return std::nullopt;
    // Unsigned counts reach 58 000 years past 1601: the seconds always fit, and rounding down
    // keeps a time in the second it began.
    return static_cast<int64_t>(steps / kStepsPerSecond) - kSecondsFrom1601To1970;
  }
  return std::nullopt;
}

std::optional<int64_t> DecodeOldUnixModified(std::string_view data, uint32_t dosDateTime) {
  constexpr size_t kModifiedAt = 4;
  if (data.size() < kModifiedAt + 4) return std::nullopt;
  return UnixSeconds(Get32(data, kModifiedAt), dosDateTime);
}

TZip64Field DecodeZip64(std::string_view data, bool uncompressed, bool compressed, bool offset,
                        bool disk) {
  TZip64Field field;
  size_t at = 0;
  bool cut = false;
  auto next = [&](bool wanted, size_t size) -> std::optional<uint64_t> {
    if (!wanted || cut) return std::nullopt;
    // Once a wanted value is cut off, cut makes every later value absent too, so no value is read
    // from another value's position.
    if (data.size() - at < size) {
      cut = true;
      return std::nullopt;
    }
    at += size;
    return size == 8 ? Get64(data, at - 8) : Get32(data, at - 4);
  };
  field.UncompressedSize = next(uncompressed, 8);
  field.CompressedSize = next(compressed, 8);
  field.LocalHeaderOffset = next(offset, 8);
  // The 4-byte reader gives at most 32 bits, so narrowing the value loses nothing.
  if (const auto number = next(disk, 4)) field.DiskNumberStart = static_cast<uint32_t>(*number);
  return field;
}

std::string EncodeZip64(const TZip64Field& field) {
  std::string data;
  for (const std::optional<uint64_t>& value :
       {field.UncompressedSize, field.CompressedSize, field.LocalHeaderOffset})
    if (value) Put64(data, *value);
  // Values are written in the same order DecodeZip64 reads them, and only the present ones,
  // matching the header's 0xFFFFFFFF markers.
  if (field.DiskNumberStart) Put32(data, *field.DiskNumberStart);
  return data;
}

uint16_t Get16(std::string_view data, size_t at) {
  // Each byte is cast to uint8_t first, so a negative char cannot sign-extend into the high bits.
  return static_cast<uint16_t>(static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1])
                                                                    << 8);
}

uint32_t Get32(std::string_view data, size_t at) {
  return Get16(data, at) | static_cast<uint32_t>(Get16(data, at + 2)) << 16;
}

uint64_t Get64(std::string_view data, size_t at) {
  return Get32(data, at) | static_cast<uint64_t>(Get32(data, at + 4)) << 32;
}

void Put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

void Put64(std::string& out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value));
  Put32(out, static_cast<uint32_t>(value >> 32));
}

namespace {

constexpr uint8_t kUnicodeVersion = 1;
constexpr size_t kUnicodeFixedSize = 5;  // version and CRC-32

uint32_t TextCrc(std::string_view text) {
  uint32_t crc = 0xFFFFFFFF;
  // The register starts all ones and is inverted at the end, which gives the CRC-32 stored in the
  // field.
  CRCBuffer(crc, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return ~crc;
}

}  // namespace

bool TUnicodeText::Matches(std::string_view headerText) const {
  return TextCrc(headerText) == HeaderCrc;
}

std::optional<TUnicodeText> DecodeUnicodeText(std::string_view data) {
  // The field needs at least its version byte and its 4-byte CRC; whatever follows them is the
  // text, which may be empty.
  if (data.size() < kUnicodeFixedSize || static_cast<uint8_t>(data[0]) != kUnicodeVersion)
    return std::nullopt;
  return TUnicodeText{Get32(data, 1), std::string(data.substr(kUnicodeFixedSize))};
}

std::string EncodeUnicodeText(std::string_view headerText, std::string_view utf8) {
  // The layout is the version byte, then the CRC of the header's own text, then the UTF-8 text.
  std::string data(1, static_cast<char>(kUnicodeVersion));
  Put32(data, TextCrc(headerText));
  data.append(utf8);
  return data;
}

}  // namespace extra_field
