#pragma once
// The failures the platform layer raises, each with the fixed text callers and users see.

#include <cstdint>
#include <string>

#include "platform/exception.h"

// A bad index or a refused operation on a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
  // "List index out of bounds (%d)": the lists' own index error.
  static EListError OutOfBounds(int64_t index);
  // "Index %d is out of range": an indexed query outside its collection.
  static EListError OutOfRange(int64_t index);
};

// Any failure of a stream.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be opened: 'Cannot open file "NAME". REASON'.
class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& fileName, const std::string& reason);
};

// A file could not be created: 'Cannot create file "NAME". REASON'.
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& fileName, const std::string& reason);
};

// An exact read got fewer bytes than asked: "Stream read error".
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
  using EStreamError::EStreamError;
};

// An exact write placed fewer bytes than asked: "Stream write error".
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
  using EStreamError::EStreamError;
};

// A class name read from or written to a stream has no registration.
class EClassNotFound : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A 64-bit value that does not fit where a 32-bit one is expected: "Range check error".
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
  using Exception::Exception;
};

// A failed file-system request, e.g. "Unable to create directory".
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, int errorCode)
      : Exception(std::move(message)), errorCode_(errorCode) {}
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// A value that does not convert, e.g. "Invalid argument to date encode".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
