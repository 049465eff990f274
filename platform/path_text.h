#pragma once
// std::filesystem paths and the system's text. Names are UTF-8 everywhere in the system; a
// path's own form is bytes on Linux but UTF-16 on Windows, where a path built from a plain
// string, or read back with string(), goes through the ANSI code page and loses (or refuses)
// every Chinese name. These two always go through UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

std::filesystem::path PathOf(std::string_view text);
std::string TextOf(const std::filesystem::path& path);
