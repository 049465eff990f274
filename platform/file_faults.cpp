/*
 * Holds the installed TFileFaults; nullptr until SetFileFaults installs one.
 */
#include "platform/file_faults.h"

namespace {
TFileFaults* installed = nullptr;
}  // namespace

TFileFaults* FileFaults() { return installed; }

void SetFileFaults(TFileFaults* faults) { installed = faults; }
