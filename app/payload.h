#pragma once
// The archive a packed copy of the program carries behind its own bytes, found
// through the trailer behind it (support/payload_trailer.h).

#include <string>

// Copies the archive out of source into destination (both in the system's
// form). False when the trailer is unusable or any
// read or write fails; never raises. Nothing is created unless the trailer is
// usable, and a copy that fails half-way is removed again.
bool ExtractPayload(const std::string& source, const std::string& destination);
