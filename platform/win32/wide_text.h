#pragma once
// The system's strings are UTF-8; Windows' W functions take UTF-16. Paths go through WidePath,
// which lets a long path past the 260-character limit with the "\\?\" form.

#include <string>
#include <string_view>

std::wstring WideText(std::string_view text);
std::string Utf8Text(std::wstring_view text);

// The path for a W function: "/" becomes "\"; a path too long for the plain form is made
// absolute and given the "\\?\" (or "\\?\UNC\") prefix, which takes it verbatim.
std::wstring WidePath(std::string_view path);

// The text of a system error code, in UTF-8, without the line end.
std::string SystemErrorText(unsigned long code);
