#pragma once
// Writes a multi-disk ZIP set byte by byte: the archive is laid out as one stream (the spanning
// signature, local headers with their stored data, the central directory, the end record) and
// then cut at the given offsets, with every disk number and offset taken from where the record
// landed. So a test can put a cut exactly where it matters: inside an entry's data, between two
// central headers, inside one, or just before the end record.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/zip_builder.h"

namespace testing_support {

struct SpannedEntrySpec {
  std::string name;  // "/" as separator; a name ending in "/" is a directory
  std::string data;  // stored as it is
  std::string comment;
  // Sizes the headers claim instead of the data's length.
  std::optional<uint32_t> declaredSize;
};

struct SpannedZipSpec {
  std::vector<SpannedEntrySpec> entries;
  std::vector<uint32_t> cuts;  // ascending offsets in the whole stream where a new disk begins
  std::string comment;
  std::optional<uint16_t> totalEntries;  // replaces the real count in the end record
};

// Where each piece of the whole stream lies: the parts begin at 0 and at every cut.
class SpannedLayout {
 public:
  explicit SpannedLayout(const std::vector<uint32_t>& cuts) : cuts_(cuts) {}
  uint16_t Disk(uint32_t position) const {
    return static_cast<uint16_t>(std::upper_bound(cuts_.begin(), cuts_.end(), position) -
                                 cuts_.begin());
  }
  uint32_t Offset(uint32_t position) const {
    const uint16_t disk = Disk(position);
    return disk == 0 ? position : position - cuts_[disk - 1];
  }

 private:
  std::vector<uint32_t> cuts_;
};

// Where the records begin in the whole stream, for choosing the cuts.
struct SpannedPositions {
  std::vector<uint32_t> localHeaders;
  std::vector<uint32_t> centralHeaders;
  uint32_t endRecord = 0;
};

inline SpannedPositions PositionsOf(const SpannedZipSpec& spec) {
  SpannedPositions positions;
  uint32_t at = 4;
  for (const SpannedEntrySpec& e : spec.entries) {
    positions.localHeaders.push_back(at);
    at += static_cast<uint32_t>(30 + e.name.size() + e.data.size());
  }
  for (const SpannedEntrySpec& e : spec.entries) {
    positions.centralHeaders.push_back(at);
    at += static_cast<uint32_t>(46 + e.name.size() + e.comment.size());
  }
  positions.endRecord = at;
  return positions;
}

// What a local and a central header both carry, from the flags to the extra field's length.
inline void PutSharedHeaderFields(std::string& out, const SpannedEntrySpec& e, uint32_t size) {
  PutLE(out, 0, 2);  // flags
  PutLE(out, 0, 2);  // stored
  PutLE(out, 0x5A215C00, 4);
  PutLE(out, TestCrc32(e.data), 4);
  PutLE(out, size, 4);
  PutLE(out, size, 4);
  PutLE(out, e.name.size(), 2);
  PutLE(out, 0, 2);
}

// The parts of the set, disk 0 first; the last one holds the end record.
inline std::vector<std::string> BuildSpannedZip(const SpannedZipSpec& spec) {
  const SpannedLayout layout(spec.cuts);
  std::string out;
  PutLE(out, 0x08074B50, 4);  // marks the first part of a split set
  std::vector<uint32_t> offsets;
  for (const SpannedEntrySpec& e : spec.entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    const uint32_t size = e.declaredSize.value_or(static_cast<uint32_t>(e.data.size()));
    PutLE(out, 0x04034B50, 4);
    PutLE(out, 20, 2);
    PutSharedHeaderFields(out, e, size);
    out += e.name + e.data;
  }
  const uint32_t centralStart = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    const SpannedEntrySpec& e = spec.entries[i];
    const uint32_t size = e.declaredSize.value_or(static_cast<uint32_t>(e.data.size()));
    PutLE(out, 0x02014B50, 4);
    PutLE(out, 20 | (3 << 8), 2);
    PutLE(out, 20, 2);
    PutSharedHeaderFields(out, e, size);
    PutLE(out, e.comment.size(), 2);
    PutLE(out, layout.Disk(offsets[i]), 2);
    PutLE(out, 0, 2);
    PutLE(out, e.name.back() == '/' ? 0x41ED0010u : 0x81A40020u, 4);
    PutLE(out, layout.Offset(offsets[i]), 4);
    out += e.name + e.comment;
  }
  const uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralStart;
  const uint32_t endStart = static_cast<uint32_t>(out.size());
  const uint16_t count = spec.totalEntries.value_or(static_cast<uint16_t>(spec.entries.size()));
  PutLE(out, 0x06054B50, 4);
  PutLE(out, layout.Disk(endStart), 2);
  PutLE(out, layout.Disk(centralStart), 2);
  PutLE(out, count, 2);
  PutLE(out, count, 2);
  PutLE(out, centralSize, 4);
  PutLE(out, layout.Offset(centralStart), 4);
  PutLE(out, spec.comment.size(), 2);
  out += spec.comment;

  std::vector<std::string> parts;
  uint32_t begin = 0;
  for (uint32_t cut : spec.cuts) {
    parts.push_back(out.substr(begin, cut - begin));
    begin = cut;
  }
  parts.push_back(out.substr(begin));
  return parts;
}

}  // namespace testing_support
