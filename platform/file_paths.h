#pragma once
// Path names in the system's form: backslashes separate directories, a drive may be named
// by "X:". The operating system's form uses "/" on Linux; on Windows it is the system's form
// (the platform turns it into UTF-16 at its calls).

#include <string>
#include <string_view>

// The system's form into the operating system's: on Linux every "\" becomes "/".
std::string ToOsPath(std::string_view path);
// The operating system's form into the system's: every "/" becomes "\".
std::string FromOsPath(std::string_view path);

// Splitting at the last "\" or ":".
// "a\b\c.txt" -> "a\b\"
std::string ExtractFilePath(std::string_view fileName);
// "a\b\c.txt" -> "a\b" (a root keeps its backslash: "\x" -> "\", "C:\x" -> "C:\")
std::string ExtractFileDir(std::string_view fileName);
// "a\b\c.txt" -> "c.txt"
std::string ExtractFileName(std::string_view fileName);
// "a\b\c.tar.gz" -> ".gz"; "" without a "." in the name part
std::string ExtractFileExt(std::string_view fileName);
// Replaces the name part's extension (from its last ".") or appends one.
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
std::string IncludeTrailingBackslash(std::string_view path);
std::string ExcludeTrailingBackslash(std::string_view path);
