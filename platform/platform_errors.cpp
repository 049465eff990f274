/*
 * Builds the fixed messages of the list and file errors; the index is widened to long long so that
 * %lld matches it on every platform.
 */
#include "platform/platform_errors.h"

#include "platform/format.h"

EListError EListError::OutOfBounds(int64_t index) {
  return EListError(Format("List index out of bounds (%lld)", static_cast<long long>(index)));
}

EListError EListError::OutOfRange(int64_t index) {
  return EListError(Format("Index %lld is out of range", static_cast<long long>(index)));
}

// The reason follows the quoted name after a full stop and a space.
EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EStreamError("Cannot open file \"" + fileName + "\". " + reason) {}

EFCreateError::EFCreateError(const std::string& fileName, const std::string& reason)
    : EStreamError("Cannot create file \"" + fileName + "\". " + reason) {}
