#pragma once
// The archive reader's own failures. Each carries the fixed text that callers show to the user,
// so the message is part of the class and never chosen at the throw site.

#include "platform/exception.h"

// No usable end record and the reader was told to assume a damaged archive, or the central
// directory could not be read and rebuilding it from the local headers found nothing.
class EBadZipFile : public Exception {
 public:
  EBadZipFile() : Exception("Not a valid zip file!") {}
};

// No end record and the reader was told to assume one part of a multi-disk set.
class EIncompleteZip : public Exception {
 public:
  EIncompleteZip() : Exception("Incomplete Zip File") {}
};

// No end record and the reader was told the file is no archive at all.
class ENotAZipFile : public Exception {
 public:
  ENotAZipFile() : Exception("Not a valid zip file!") {}
};

// The archive ended in the middle of an entry's data.
class EFatalUnzipError : public Exception {
 public:
  EFatalUnzipError() : Exception("Premature end of file reached") {}
};

// An entry produced more bytes than its header announced.
class EBiggerThanUncompressed : public Exception {
 public:
  EBiggerThanUncompressed() : Exception("File is larger than uncompressed size!") {}
};

// The output file took fewer bytes than it was given.
class ECantWriteUCF : public Exception {
 public:
  ECantWriteUCF() : Exception("Cant write uncompressed file") {}
};

// The user refused a dialog or a disk; the message tells which one.
// Two entries share bytes of the archive: the overlapping "zip bomb" that makes a small
// archive expand without end. Nothing more of it is extracted.
class EOverlappedEntries : public Exception {
 public:
  EOverlappedEntries()
      : Exception("Invalid zip file with overlapped components (possible zip bomb)") {}
};

class EUserCanceled : public Exception {
 public:
  explicit EUserCanceled(std::string message) : Exception(std::move(message)) {}
};
