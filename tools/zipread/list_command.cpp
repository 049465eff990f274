// zipread list: one line per entry of the catalogue's sorted view, or a table with --long.

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/exception.h"
#include "tools/zipread/commands.h"
#include "tools/zipread/common_options.h"
#include "tools/zipread/shown_path.h"
#include "tools/zipread/split_part_names.h"
#include "unzip/unzip_component.h"

namespace {

struct TListOptions {
  TCommonOptions common;
  TZipSortMode sortMode = TZipSortMode::ByNone;
  bool longFormat = false;
  std::string archive;
};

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
  for (size_t i = 0; i < arguments.size();) {
    const std::string& argument = arguments[i];
    if (ParseCommonOption(arguments, i, options.common)) continue;
    if (argument == "--sort") {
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

std::string MethodName(uint16_t method) {
  static const char* const kNames[] = {"Stored",  "Shrunk",  "Reduce1", "Reduce2", "Reduce3",
                                       "Reduce4", "Implode", "Token",   "Deflate", "Deflat64"};
  if (method < sizeof(kNames) / sizeof(kNames[0])) return kNames[method];
  return "Unk:" + std::to_string(method);
}

// The share of the size that compression saved, as unzip -v shows it.
std::string Saving(const TZipHeaderInfo& entry) {
  if (entry.UncompressedSize <= 0) return "0%";
  const double saved = 100.0 * (1.0 - static_cast<double>(entry.CompressedSize) /
                                          static_cast<double>(entry.UncompressedSize));
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", saved);
  return text;
}

std::string DateTime(uint32_t dos) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", ((dos >> 25) & 0x7F) + 1980,
                (dos >> 21) & 0x0F, (dos >> 16) & 0x1F, (dos >> 11) & 0x1F, (dos >> 5) & 0x3F,
                (dos & 0x1F) * 2);
  return text;
}

void PrintLong(TUnZip& unzip) {
  std::printf("%10s %10s %5s %-8s %-19s %-8s %s %s\n", "Length", "Size", "Cmpr", "Method",
              "Date       Time", "CRC-32", "E", "Name");
  int64_t totalLength = 0;
  int64_t totalSize = 0;
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
    const TZipHeaderInfo& entry = unzip.Entry(i);
    std::printf("%10lld %10lld %5s %-8s %-19s %08x %s %s\n",
                static_cast<long long>(entry.UncompressedSize),
                static_cast<long long>(entry.CompressedSize), Saving(entry).c_str(),
                MethodName(entry.CompressionMethod).c_str(), DateTime(entry.FileDateTime).c_str(),
                entry.CRC32, entry.Encrypted() ? "*" : "-", DisplayPath(entry).c_str());
    totalLength += entry.UncompressedSize;
    totalSize += entry.CompressedSize;
  }
  std::printf("%10lld %10lld %5s %-8s %-19s %-8s %s %d entries\n",
              static_cast<long long>(totalLength), static_cast<long long>(totalSize), "", "", "",
              "", " ", unzip.EntryCount());
  const std::string comment = unzip.ArchiveComment();
  if (!comment.empty()) std::printf("\n%s\n", comment.c_str());
}

}  // namespace

void ListUsage(std::string& text) {
  text +=
      "  list [--sort ORDER] [--long] [--codepage N] [--incomplete MODE] ARCHIVE\n"
      "      one line per entry: its path inside the archive with \"/\" between directories\n"
      "      --sort ORDER   name, filename, directory (ascending, letters without case),\n"
      "                     date, compressed, uncompressed, rate (largest or newest first),\n"
      "                     none (archive order, the default)\n"
      "      --long, -l     a table: length, size, saving, method, date and time, CRC-32,\n"
      "                     * for an encrypted entry, path; then the archive comment\n";
}

int ListCommand(const TArguments& arguments) {
  const TListOptions options = ParseListOptions(arguments);
  TUnZip unzip;
  try {
    options.common.ApplyTo(unzip);
    unzip.SortMode = options.sortMode;
    FollowSplitPartNames(unzip, [](const std::string& names) {
      std::cerr << "zipread: part not found: " << names << "\n";
    });
    unzip.SetZipName(ArchiveName(options.archive));
    unzip.LoadCatalogue();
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
  } catch (const Exception& error) {
    std::fflush(stdout);
    std::cerr << error.Message() << "\n";
    return 2;
  }
  return 0;
}
