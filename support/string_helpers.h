#pragma once
// Slicing and separator conversion of byte strings.

#include <cstdint>
#include <string>
#include <string_view>

// Every "/" becomes "\", in place; returns the buffer (nullptr stays nullptr).
char* SlashToBackslash(char* buffer);
void SlashToBackslash(std::string& text);
// The last / first count characters; the whole string when it is shorter, "" for count <= 0.
std::string RightStr(std::string_view text, int32_t count);
std::string LeftStr(std::string_view text, int32_t count);
