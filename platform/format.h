#pragma once
// printf-style formatting into a std::string, for the fixed message texts ("%d", "%3.3d", "%s").

#include <string>

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
