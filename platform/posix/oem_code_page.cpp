#include "platform/oem_code_page.h"

#include <iconv.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// The locale name in force for character types, as the C library resolves it.
std::string CurrentLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  return current ? current : "";
}

// The iconv names a code page goes by, preferred first.
std::vector<std::string> IconvNames(int codePage) {
  switch (codePage) {
    case 936:
      return {"CP936", "GBK"};
    case 950:
      return {"CP950", "BIG5"};
    case 932:
      return {"CP932", "SHIFT_JIS"};
    case 949:
      return {"CP949", "EUC-KR"};
    case 866:
      return {"CP866", "IBM866"};
    case 437:
      return {"CP437", "IBM437"};
    case 65001:
      return {"UTF-8"};
    default:
      return {"CP" + std::to_string(codePage)};
  }
}

// The converters a thread opened, closed when the thread ends.
struct TConverterCache {
  std::map<int, iconv_t> converters;
  TConverterCache() = default;
  TConverterCache(const TConverterCache&) = delete;
  TConverterCache& operator=(const TConverterCache&) = delete;
  ~TConverterCache() {
    for (const auto& [codePage, converter] : converters)
      if (converter) ::iconv_close(converter);
  }
};

// One converter per code page, opened on first use; nullptr when iconv knows none.
iconv_t Converter(int codePage) {
  thread_local TConverterCache cache;
  std::map<int, iconv_t>& converters = cache.converters;
  auto found = converters.find(codePage);
  if (found != converters.end()) return found->second;
  iconv_t converter = nullptr;
  for (const std::string& name : IconvNames(codePage)) {
    iconv_t candidate = ::iconv_open("UTF-8", name.c_str());
    if (candidate != reinterpret_cast<iconv_t>(-1)) {
      converter = candidate;
      break;
    }
  }
  converters.emplace(codePage, converter);
  return converter;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

// Without a converter, at least the ASCII part of a name survives.
std::string ReplaceNonAscii(std::string_view bytes) {
  std::string result;
  for (unsigned char c : bytes) {
    if (c < 0x80)
      result += static_cast<char>(c);
    else
      result += kReplacement;
  }
  return result;
}

std::string Convert(iconv_t converter, std::string_view bytes) {
  ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string result;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char chunk[256];
  while (inLeft > 0) {
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    const size_t status = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    result.append(chunk, static_cast<size_t>(out - chunk));
    if (status != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // An undefined sequence (EILSEQ) or a lead byte cut off at the end (EINVAL): mark it
    // and go on with the next byte, which may start a sequence of its own.
    result += kReplacement;
    ++in;
    --inLeft;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  char* out = chunk;
  size_t outLeft = sizeof chunk;
  ::iconv(converter, nullptr, nullptr, &out, &outLeft);
  result.append(chunk, static_cast<size_t>(out - chunk));
  return result;
}

}  // namespace

int SystemOemCodePage() { return OemCodePageForLocale(CurrentLocaleName()); }

std::string OemToUtf8(std::string_view bytes, int codePage) {
  if (IsAscii(bytes)) return std::string(bytes);
  iconv_t converter = Converter(codePage);
  return converter ? Convert(converter, bytes) : ReplaceNonAscii(bytes);
}
