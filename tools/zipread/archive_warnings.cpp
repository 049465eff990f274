#include "tools/zipread/archive_warnings.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/zipread/shown_path.h"
#include "unzip/unzip_component.h"

namespace {

void Warn(const std::string& text) { std::cerr << "zipread: warning: " << text << "\n"; }

// FNV-1a, one character further.
uint64_t HashOn(uint64_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
}
constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

uint64_t HashOf(std::string_view name) {
  uint64_t hash = kHashStart;
  for (const char c : name) hash = HashOn(hash, c);
  return hash;
}

// The file or link entry named name, if any.
std::optional<TZipHeaderInfo> FileNamed(const TUnZip& unzip, std::string_view name) {
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
    TZipHeaderInfo entry = unzip.Entry(i);
    if (!entry.IsDirectory() && entry.FullName() == name) return entry;
  }
  return std::nullopt;
}

// A name that one entry gives a file or link and another a folder (an entry "a/b" beside
// "a/b/" or "a/b/c"): extracting cannot make both, and a folder made through a link would
// lead outside the destination. Found with one hash per file entry, 8 bytes each for the time
// of the look, and every folder on an entry's path looked up once; a hash that matches is
// confirmed on the names themselves, which a real clash, or one pair of names in 2^64, costs.
std::optional<std::string> FileFolderClash(const TUnZip& unzip) {
  size_t count = 0;
  for (int32_t i = 0; i < unzip.EntryCount(); ++i)
    if (!unzip.Entry(i).IsDirectory()) ++count;
  std::vector<uint64_t> files;
  files.reserve(count);
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
    const TZipHeaderInfo entry = unzip.Entry(i);
    if (!entry.IsDirectory()) files.push_back(HashOf(entry.FullName()));
  }
  std::sort(files.begin(), files.end());
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
    const std::string name = unzip.Entry(i).FullName();
    uint64_t hash = kHashStart;
    for (size_t at = 0; at < name.size(); ++at) {
      // Each separator ends the name of a folder the entry needs.
      if (name[at] == '\\' && at > 0 && std::binary_search(files.begin(), files.end(), hash)) {
        const std::string folder = name.substr(0, at);
        if (const std::optional<TZipHeaderInfo> file = FileNamed(unzip, folder)) {
          std::string clash = "\"";
          clash += ShownPath(folder);
          clash += file->IsSymbolicLink() ? "\" is a symbolic link" : "\" is a file";
          return clash + " in one entry and a folder in another";
        }
      }
      hash = HashOn(hash, name[at]);
    }
  }
  return std::nullopt;
}

}  // namespace

int WarnAboutArchive(const TUnZip& unzip) {
  int warnings = 0;
  const TEndCentral& end = unzip.EndRecord();
  if (end.CommentCut) {
    Warn("the archive comment is cut short: the file ends before the comment does");
    ++warnings;
  }
  if (unzip.RebuiltFromLocalHeaders()) {
    // Records that cannot be read, that run into the end record, or several that share one
    // local header: what the directory says is not what the archive holds.
    Warn("the central directory does not match the archive; the entries were found from their "
         "local headers");
    ++warnings;
  }
  const std::optional<uint64_t> stated = unzip.StatedEntryCount();
  const auto found = static_cast<uint64_t>(unzip.EntryCount());
  if (stated && *stated != found) {
    Warn("the end record counts " + std::to_string(*stated) + " entries, the archive holds " +
         std::to_string(found));
    ++warnings;
  }
  if (const std::optional<std::string> clash = FileFolderClash(unzip)) {
    Warn(*clash);
    ++warnings;
  }
  return warnings;
}
