#pragma once
// Byte and character-buffer helpers for the places that handle raw buffers.

#include <cstdint>
#include <string>
#include <string_view>

inline void* AddToPtr(void* address, int64_t count) { return static_cast<char*>(address) + count; }
inline const void* AddToPtr(const void* address, int64_t count) {
  return static_cast<const char*>(address) + count;
}
// Overlapping ranges are allowed.
void MoveBytes(void* destination, const void* source, int64_t count);

// The characters up to the terminator; nullptr gives "".
std::string PCharToStr(const char* buffer);
// A new terminated copy for the caller to delete[]; "" gives nullptr.
char* StrToNewPChar(std::string_view text);
// The string as a terminated buffer ("" gives an empty buffer, never nullptr).
inline const char* StrAsPChar(const std::string& text) { return text.c_str(); }
