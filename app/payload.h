#pragma once
// The archive a packed copy of the program carries behind its own bytes, found through the
// trailer behind it (support/payload_trailer.h) and read where it lies: nothing of it is
// copied out first.

#include <string>

#include "unzip/unzip_component.h"

// Has unzip read the archive carried by the packed copy at path (system form) in place, its
// catalogue not loaded yet: the component sees the archive's bytes alone, from its first to
// its last, neither the program before it nor the trailer after it. False, with unzip left as
// it was, when the copy cannot be opened or its trailer is unusable; never raises.
bool OpenPayload(TUnZip& unzip, const std::string& path);
