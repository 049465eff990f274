#pragma once
// A failing disk on demand. Tests install a TFileFaults to see every file the platform opens
// and closes and to make any read or write of it fail as a failing device would: a read error,
// a disk that fills up part-way through a write. The programs install none.

#include <cstdint>
#include <string>

#include "platform/file_services.h"

class TFileFaults {
 public:
  virtual ~TFileFaults() = default;
  // A file was opened or created (name in the system's form).
  virtual void Opened(const std::string& /*fileName*/, THandle /*handle*/) {}
  virtual void Closed(THandle /*handle*/) {}
  // Before a transfer of count bytes: 0 lets it happen, after lowering count for a transfer
  // that stops short; an error number (EIO, ENOSPC) fails it with that error, nothing moved.
  virtual int BeforeRead(THandle /*handle*/, int32_t& /*count*/) { return 0; }
  virtual int BeforeWrite(THandle /*handle*/, int32_t& /*count*/) { return 0; }
};

// The faults in force, or nullptr. The caller keeps them alive while installed.
TFileFaults* FileFaults();
void SetFileFaults(TFileFaults* faults);
