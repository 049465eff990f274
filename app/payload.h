#pragma once
// The archive a packed copy of the program carries behind its own bytes:
//   [program][archive: N - 4 bytes][N: 4 bytes, little-endian, signed]
// N counts the archive and the trailer; the program as built ends in four zero
// bytes, so with nothing appended N reads 0.

#include <string>

// Copies the archive out of source into destination (both in the system's
// form). False when the trailer is unusable (N < 4 or N beyond the file) or any
// read or write fails; never raises. Nothing is created unless the trailer is
// usable, and a copy that fails half-way is removed again.
bool ExtractPayload(const std::string& source, const std::string& destination);
