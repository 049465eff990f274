// zipread test: decodes every selected entry with the password and checks its CRC-32 or its
// WinZip AES authentication code, writing nothing anywhere; the way to check an archive, or a
// packed folder's password, without restoring it.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_paths.h"
#include "tools/zipread/archive_warnings.h"
#include "tools/zipread/commands.h"
#include "tools/zipread/common_options.h"
#include "tools/zipread/entry_report.h"
#include "tools/zipread/split_part_names.h"
#include "unzip/unzip_component.h"

namespace {

// Each positional argument after the archive becomes a pattern.
struct TTestOptions {
  TCommonOptions common;
  std::string password;
  std::string archive;
  std::vector<std::string> patterns;
};

// Unlike list, a second positional argument is not an error here; it becomes a pattern.
TTestOptions ParseTestOptions(const TArguments& arguments) {
  TTestOptions options;
  for (size_t i = 0; i < arguments.size();) {
    const std::string& argument = arguments[i];
    if (ParseCommonOption(arguments, i, options.common)) continue;
    if (argument == "-p") {
      options.password = OptionValue(arguments, i);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw TUsageError("test does not know the option " + argument);
    } else if (options.archive.empty()) {
      options.archive = argument;
    } else {
      options.patterns.push_back(argument);
    }
    ++i;
  }
  if (options.archive.empty()) throw TUsageError("test needs an archive");
  return options;
}

}  // namespace

void TestUsage(std::string& text) {
  text +=
      "  test [-p PASSWORD] [--codepage N] [--incomplete MODE] ARCHIVE [PATTERN...]\n"
      "      decodes the entries whose paths match a PATTERN (all without one) and checks\n"
      "      each one's CRC-32 or AES authentication code, writing nothing; one line per\n"
      "      failing entry on stderr, then \"N entries tested, M failed\"\n"
      "      -p PASSWORD    password of encrypted entries, and of a sealed archive, whose\n"
      "                     inner archive is read in its place\n";
}

// The summary line is printed only when no Exception was raised; a failure exits with 2 without
// it. Otherwise report.ExitCode combines the failed entries with the archive warnings.
int TestCommand(const TArguments& arguments) {
  const TTestOptions options = ParseTestOptions(arguments);
  TUnZip unzip;
  TEntryReport report;
  int warnings = 0;
  try {
    options.common.ApplyTo(unzip);
    unzip.Password = options.password;
    unzip.TestOnly = true;
    // Folders count among the entries tested, as they do among those extracted.
    unzip.RecreateDirs = true;
    // With no patterns every entry is tested; otherwise only the entries matching the list set
    // below are tested.
    unzip.DoAll = options.patterns.empty();
    std::vector<std::string> patterns;
    // Each pattern passes through FromOsPath before it reaches SetFilesList.
    for (const std::string& pattern : options.patterns) patterns.push_back(FromOsPath(pattern));
    unzip.SetFilesList(patterns);
    ReportEntries(unzip, report);
    // This is set up before OpenArchive, so parts requested while the archive is being opened are
    // already looked up under split part names.
    FollowSplitPartNames(unzip, [](const std::string& names) {
      std::cerr << "zipread: part not found: " << names << "\n";
    });
    OpenArchive(unzip, options.archive);
    unzip.ExtractFiles();
    warnings = WarnAboutArchive(unzip);
  } catch (const Exception& error) {
    std::cerr << error.Message() << "\n";
    return 2;
  }
  std::printf("%d entries tested, %d failed\n", report.selected, report.failed);
  return report.ExitCode(warnings);
}
