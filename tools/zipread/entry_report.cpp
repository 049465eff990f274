#include "tools/zipread/entry_report.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "platform/file_status.h"
#include "tools/zipread/shown_path.h"
#include "unzip/unzip_component.h"

namespace {

const char* ReasonText(TSkipReason reason) {
  switch (reason) {
    case TSkipReason::srWrongPassword:
      return "wrong password";
    case TSkipReason::srNotReplaced:
      return "existing file kept";
    case TSkipReason::srCannotCreate:
      return "cannot create the file";
    case TSkipReason::srThroughLink:
      return "its path passes through a symbolic link";
    case TSkipReason::srIsDestination:
      return "the entry names the destination folder itself, which is left as it is";
    case TSkipReason::srNameTooLong:
      return "name too long";
    case TSkipReason::srAttributesNotSet:
      return "its permission bits or time could not be set";
  }
  return "skipped";
}

// A file that cannot be made where a folder of the same name stands (an archive holding both
// "a/b" and "a/b/") says so rather than leave the user to guess.
std::string SkipText(TSkipReason reason, const std::string& fName) {
  if (reason == TSkipReason::srCannotCreate) {
    const std::optional<TFileStatus> there = LinkStatus(fName);
    if (there && there->Kind == TFileKind::Directory)
      return "a folder of that name is in the way of the file";
  }
  return ReasonText(reason);
}

std::string FailureText(const TUnZip& unzip, uint32_t calc, uint32_t stored) {
  if (unzip.AuthenticationFailed()) return "authentication failed";
  if (unzip.DataLongerThanDeclared()) return "data longer than its declared size";
  char crcs[64];
  std::snprintf(crcs, sizeof crcs, "CRC %08x, expected %08x", calc, stored);
  return crcs;
}

}  // namespace

void ReportEntries(TUnZip& unzip, TEntryReport& report, TBeforeLine before) {
  unzip.OnStartUnZipInfo = [&report](TUnZip&, int32_t numFiles, int64_t, bool&) {
    report.selected = numFiles;
  };
  unzip.OnSkippingFile = [&report, before](TUnZip& sender, TSkipReason reason,
                                           const std::string& fName, int32_t, bool&) {
    // The destination is there already: leaving it as it is fails nothing.
    if (reason != TSkipReason::srIsDestination) ++report.failed;
    if (before) before();
    // The file itself is there: only what came with it is missing.
    std::cerr << (reason == TSkipReason::srAttributesNotSet ? "kept " : "skipped ")
              << ShownPath(fName) << ": " << SkipText(reason, fName);
    if (!sender.SkipCause().empty()) std::cerr << " (" << sender.SkipCause() << ")";
    std::cerr << "\n";
  };
  unzip.OnBadCRC = [&report, before](TUnZip& sender, uint32_t calc, uint32_t stored,
                                     int32_t index) {
    ++report.failed;
    if (before) before();
    std::cerr << "failed " << ShownPath(sender.Entry(index).FullName()) << ": "
              << FailureText(sender, calc, stored) << "\n";
  };
}
