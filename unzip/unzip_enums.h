#pragma once
// The small value types of the unzip component's settings and events. Their ordinal values are
// stored with the window's settings, so they must never be renumbered.

#include <cstdint>

// Order of the catalogue view through which every indexed access goes.
enum class TZipSortMode : uint8_t {
  ByName = 0,
  ByFileName = 1,
  ByDirectoryName = 2,
  ByDate = 3,
  ByCompressedSize = 4,
  ByUnCompressedSize = 5,
  ByRate = 6,
  ByNone = 7,  // archive order
};

// Policy for a destination file that already exists.
enum class TUZOverwriteMode : uint8_t {
  Prompt = 0,
  Always = 1,
  Never = 2,
  ifNewer = 3,
  ifOlder = 4,
};

// What the loader assumes when an archive has no end record.
enum class TIncompleteZipMode : uint8_t {
  izAssumeMulti = 0,
  izAssumeBad = 1,
  izAssumeNotAZip = 2,
};

// How the open archive is spread over disks.
enum class TSpanMode : uint8_t {
  smNone = 0,
  smRemovable = 1,
  smFiles = 2,
};

// Why an entry was not extracted. Code 2 is never produced.
enum class TSkipReason : uint8_t {
  srWrongPassword = 0,
  srNotReplaced = 1,
  srCannotCreate = 3,
  srThroughLink = 4,  // its path is or passes through a symbolic link
  srIsDestination = 5,     // its name is the destination folder itself, which never changes
  srNameTooLong = 6,       // longer than the file system allows
  srAttributesNotSet = 7,  // restored, but its permission bits or time could not be set
};
