// zipread list: one line per entry of the catalogue's sorted view, or a table with --long.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "platform/exception.h"
#include "platform/local_time.h"
#include "tools/zipread/archive_warnings.h"
#include "tools/zipread/commands.h"
#include "tools/zipread/common_options.h"
#include "tools/zipread/shown_path.h"
#include "tools/zipread/split_part_names.h"
#include "unzip/unzip_component.h"

namespace {

// The parsed list command line. An empty archive means no positional argument has been seen yet,
// and ParseListOptions relies on that to refuse a second one.
struct TListOptions {
  TCommonOptions common;
  std::string password;
  TZipSortMode sortMode = TZipSortMode::ByNone;
  bool longFormat = false;
  std::string archive;
};

// The match is exact and case-sensitive, so "Name" is refused with TUsageError, which main reports
// together with the list help and exit code 2.
TZipSortMode ParseSortMode(const std::string& text) {
  static const struct {
    const char* name;
    TZipSortMode mode;
  } kModes[] = {
      {"name", TZipSortMode::ByName},
      {"filename", TZipSortMode::ByFileName},
      {"directory", TZipSortMode::ByDirectoryName},
      {"date", TZipSortMode::ByDate},
      {"compressed", TZipSortMode::ByCompressedSize},
      {"uncompressed", TZipSortMode::ByUnCompressedSize},
      {"rate", TZipSortMode::ByRate},
      {"none", TZipSortMode::ByNone},
  };
  for (const auto& entry : kModes) {
    if (text == entry.name) return entry.mode;
  }
  throw TUsageError("--sort does not know \"" + text + "\"");
}

TListOptions ParseListOptions(const TArguments& arguments) {
  TListOptions options;
  // i moves only at the bottom of the loop, except when ParseCommonOption takes the argument, in
  // which case the ++i is skipped.
  for (size_t i = 0; i < arguments.size();) {
    const std::string& argument = arguments[i];
    if (ParseCommonOption(arguments, i, options.common)) continue;
    if (argument == "-p") {
      options.password = OptionValue(arguments, i);
    } else if (argument == "--sort") {
      options.sortMode = ParseSortMode(OptionValue(arguments, i));
    } else if (argument == "--long" || argument == "-l") {
      options.longFormat = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw TUsageError("list does not know the option " + argument);
    } else if (options.archive.empty()) {
      options.archive = argument;
    } else {
      throw TUsageError("list takes one archive");
    }
    ++i;
  }
  if (options.archive.empty()) throw TUsageError("list needs an archive");
  return options;
}

// Shown the way the archive's own tools show it: "/" between directories.
std::string DisplayPath(const TZipHeaderInfo& entry) { return ShownPath(entry.FullName()); }

// The method number indexes the table: 8 gives "Deflate" and 9 gives "Deflat64", which fits the
// 8-wide column; 12 gives "Unk:12".
std::string MethodName(uint16_t method) {
  static const char* const kNames[] = {"Stored",  "Shrunk",  "Reduce1", "Reduce2", "Reduce3",
                                       "Reduce4", "Implode", "Token",   "Deflate", "Deflat64"};
  if (method < sizeof(kNames) / sizeof(kNames[0])) return kNames[method];
  return "Unk:" + std::to_string(method);
}

// The share of the size that compression saved, as unzip -v shows it.
std::string Saving(const TZipHeaderInfo& entry) {
  // An empty entry would divide by zero.
  if (entry.UncompressedSize <= 0) return "0%";
  // For example, 1000 bytes stored as 250 gives 100 × (1 − 0.25) = 75, shown as "75%"; an entry
  // that grew gives a negative share such as "-10%".
  const double saved = 100.0 * (1.0 - static_cast<double>(entry.CompressedSize) /
                                          static_cast<double>(entry.UncompressedSize));
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", saved);
  return text;
}

std::string DateTime(const TLocalTime& time) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.Year, time.Month, time.Day,
                time.Hour, time.Minute, time.Second);
  return text;
}

// The time extraction gives the entry, as this time zone's clock shows it: the UTC time where
// a header carries one, else the DOS time, which is restored as local time.
std::string RestoredTime(TUnZip& unzip, int32_t index) {
  // Either a missing UTC time or a failed conversion falls through to the DOS time.
  if (const std::optional<int64_t> utc = unzip.EntryModifiedUtc(index))
    if (const std::optional<TLocalTime> local = LocalTimeOf(*utc)) return DateTime(*local);
  const uint32_t dos = unzip.Entry(index).FileDateTime;
  // The packed DOS fields are the year since 1980 in bits 25–31, month 21–24, day 16–20, hour
  // 11–15, minute 5–10, and seconds/2 in 0–4. A year field of 45 gives 2025, and a seconds field
  // of 10 gives 20, so an odd second never appears.
  return DateTime({static_cast<int>((dos >> 25) & 0x7F) + 1980,
                   static_cast<int>((dos >> 21) & 0x0F), static_cast<int>((dos >> 16) & 0x1F),
                   static_cast<int>((dos >> 11) & 0x1F), static_cast<int>((dos >> 5) & 0x3F),
                   static_cast<int>(dos & 0x1F) * 2});
}

void PrintLong(TUnZip& unzip) {
  std::printf("%10s %10s %5s %-8s %-19s %-8s %s %s\n", "Length", "Size", "Cmpr", "Method",
              "Date       Time", "CRC-32", "E", "Name");
  int64_t totalLength = 0;
  int64_t totalSize = 0;
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
    // First: a look at the local header may reload a catalogue whose file changed.
    const std::string time = RestoredTime(unzip, i);
    // The reference is taken after RestoredTime, so it points into the catalogue as it stands
    // after any reload.
    const TZipHeaderInfo& entry = unzip.Entry(i);
    std::printf("%10lld %10lld %5s %-8s %-19s %08x %s %s\n",
                static_cast<long long>(entry.UncompressedSize),
                static_cast<long long>(entry.CompressedSize), Saving(entry).c_str(),
                MethodName(entry.CompressionMethod).c_str(), time.c_str(), entry.CRC32,
                entry.Encrypted() ? "*" : "-", DisplayPath(entry).c_str());
    // Totals are summed in 64 bits from each entry's sizes and printed under the Length and Size
    // columns.
    totalLength += entry.UncompressedSize;
    totalSize += entry.CompressedSize;
  }
  // The empty strings fill the Cmpr through CRC-32 columns so that the two totals line up with the
  // header.
  std::printf("%10lld %10lld %5s %-8s %-19s %-8s %s %d entries\n",
              static_cast<long long>(totalLength), static_cast<long long>(totalSize), "", "", "",
              "", " ", unzip.EntryCount());
  const std::string comment = unzip.ArchiveComment();
  if (!comment.empty()) std::printf("\n%s\n", comment.c_str());
}

}  // namespace

void ListUsage(std::string& text) {
  text +=
      "  list [-p PASSWORD] [--sort ORDER] [--long] [--codepage N] [--incomplete MODE]\n"
      "       ARCHIVE\n"
      "      one line per entry: its path inside the archive with \"/\" between directories\n"
      "      --sort ORDER   name, filename, directory (ascending, letters without case),\n"
      "                     date, compressed, uncompressed, rate (largest or newest first),\n"
      "                     none (archive order, the default)\n"
      "      -p PASSWORD    opens a sealed archive (a packed folder whose names are\n"
      "                     hidden) and lists the entries inside it\n"
      "      --long, -l     a table: length, size, saving, method, the date and time the\n"
      "                     entry is restored with (in this time zone), CRC-32, * for an\n"
      "                     encrypted entry, path; then the archive comment\n";
}

// Returns 2 when an Exception is caught, 1 when WarnAboutArchive reported warnings, and 0
// otherwise. Option errors are thrown before the try block and reach the caller.
int ListCommand(const TArguments& arguments) {
  const TListOptions options = ParseListOptions(arguments);
  TUnZip unzip;
  int warnings = 0;
  try {
    options.common.ApplyTo(unzip);
    unzip.SortMode = options.sortMode;
    // The long listing may look at every local header: one open file for all of them.
    unzip.KeepZipOpen = options.longFormat;
    FollowSplitPartNames(unzip, [](const std::string& names) {
      std::cerr << "zipread: part not found: " << names << "\n";
    });
    unzip.Password = options.password;
    OpenArchive(unzip, options.archive);
    // LoadCatalogue leaves an archive without end record unloaded; opening reports why.
    unzip.OpenArchive();
    unzip.ReleaseArchive();
    if (options.longFormat) {
      PrintLong(unzip);
    } else {
      for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
        std::printf("%s\n", DisplayPath(unzip.Entry(i)).c_str());
      }
    }
    // Flushing stdout first keeps the listing ahead of any stderr warnings when both streams go to
    // the same place.
    std::fflush(stdout);
    warnings = WarnAboutArchive(unzip);
  } catch (const Exception& error) {
    std::fflush(stdout);
    std::cerr << error.Message() << "\n";
    return 2;
  }
  return warnings > 0 ? 1 : 0;
}
