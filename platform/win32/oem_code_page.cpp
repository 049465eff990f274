// The system converts: its OEM code page, and MultiByteToWideChar for any code page it has.

#include "platform/oem_code_page.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

// Without the code page, at least the ASCII part of a name survives.
std::wstring ReplaceNonAscii(std::string_view bytes) {
  std::wstring result;
  for (unsigned char c : bytes) result += c < 0x80 ? static_cast<wchar_t>(c) : kReplacement;
  return result;
}

// One character at a time where the whole name does not convert, so that an undefined
// sequence costs only its own bytes: a lead byte takes its trail byte along when the pair is
// defined.
std::wstring ConvertPiecewise(std::string_view bytes, UINT codePage) {
  std::wstring result;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t width = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[at])) ? 2 : 1;
    wchar_t out[4];
    const int n = at + width <= bytes.size()
                      ? MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + at,
                                            static_cast<int>(width), out, 4)
                      : 0;
    if (n > 0) {
      result.append(out, static_cast<size_t>(n));
      at += width;
    } else {
      result += kReplacement;
      ++at;
    }
  }
  return result;
}

}  // namespace

int SystemOemCodePage() { return static_cast<int>(GetOEMCP()); }

std::string OemToUtf8(std::string_view bytes, int codePage) {
  if (IsAscii(bytes)) return std::string(bytes);
  const auto page = static_cast<UINT>(codePage);
  CPINFO info;
  if (!GetCPInfo(page, &info)) return Utf8Text(ReplaceNonAscii(bytes));
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return Utf8Text(ConvertPiecewise(bytes, page));
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return Utf8Text(wide);
}
