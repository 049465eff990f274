/*
 * Implements the raw-byte helpers with memmove and memcpy, treating null text, empty text and
 * non-positive counts as nothing to do.
 */
#include "support/memory_helpers.h"

#include <cstring>

void MoveBytes(void* destination, const void* source, int64_t count) {
  // A zero or negative count copies nothing instead of becoming a huge size_t.
  if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
}

std::string PCharToStr(const char* buffer) { return buffer ? std::string(buffer) : std::string(); }

char* StrToNewPChar(std::string_view text) {
  if (text.empty()) return nullptr;
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}
