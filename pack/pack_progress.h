#pragma once
// What a packing's progress shows, whoever draws it: the share done, the file being read and
// the time left, estimated from the bytes read so far and the time they took. Toolkit-free:
// every window and the command line show the same figures.

#include <cstdint>
#include <string>

struct TPackProgress {
  uint64_t Done = 0;   // bytes read
  uint64_t Total = 0;  // bytes the whole packing reads
  std::string Entry;   // the archive name of the file being read; empty before the first
  double Elapsed = 0;  // seconds since the packing began

  // 0 to 100; 0 while nothing is known.
  int Percent() const;
  // Seconds still to go at the rate so far; negative while too little is known to say (in the
  // first second, or before any byte was read).
  double SecondsLeft() const;
};
