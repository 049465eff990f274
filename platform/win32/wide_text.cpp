/*
 * Converts between UTF-8 and UTF-16 with the system's converters. Each result is sized by a first
 * call that only counts and then filled by a second call. WidePath builds on WideText for paths,
 * and SystemErrorText builds on Utf8Text for system messages.
 */
#include "platform/win32/wide_text.h"

#include <algorithm>

#include "platform/win32/windows_api.h"

namespace {

// Directories are limited to 248 characters (room for an 8.3 name), files to 260 with the
// terminating zero; anything near that takes the long form.
constexpr size_t kPlainPathLimit = 247;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring WideText(std::string_view text) {
  // Empty text returns at once rather than asking the converter about zero bytes.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
  return result;
}

std::string Utf8Text(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

std::wstring WidePath(std::string_view path) {
  std::wstring wide = WideText(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  // Short paths, and paths already in the "\\?\" or "\\.\" form, pass unchanged. For example, a
  // 300-character relative path is made absolute and then prefixed.
  if (wide.size() <= kPlainPathLimit || StartsWith(wide, L"\\\\?\\") ||
      StartsWith(wide, L"\\\\.\\"))
    return wide;
  // The long form takes the path verbatim: no relative parts, no "." or "..", so those are
  // resolved first.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  // Any failure, including a result that no longer fits the counted size, falls back to the plain
  // path.
  if (written == 0 || written >= length) return wide;
  full.resize(written);
  // "\\server\share\x" becomes "\\?\UNC\server\share\x", dropping the two leading backslashes.
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // With no buffer, length is 0 and the text is empty.
  std::wstring text(buffer ? buffer : L"", length);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  // An unknown code still gives a message, such as "system error 12345".
  if (text.empty()) return "system error " + std::to_string(code);
  return Utf8Text(text);
}
