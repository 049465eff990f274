#pragma once
// How the verbs of zipread that decode entries tell what went wrong with them, in the same
// words: one line on stderr per skipped or failed entry, and the exit code they add up to.

#include <cstdint>
#include <functional>

class TUnZip;

struct TEntryReport {
  int32_t selected = 0;  // entries the run set out to handle
  int32_t failed = 0;    // skipped or failed

  // 0 when everything went through, 1 when anything was skipped or failed or the archive
  // needed a warning.
  int ExitCode(int warnings) const { return failed == 0 && warnings == 0 ? 0 : 1; }
};

// Called before each line, e.g. to clear a progress bar from the terminal.
using TBeforeLine = std::function<void()>;

// Reports the selection and every entry skipped or failed.
void ReportEntries(TUnZip& unzip, TEntryReport& report, TBeforeLine before = {});
