/*
 * Parses the options every verb shares and points the component at an archive. ParseCommonOption
 * recognises --codepage and --incomplete, takes their values through OptionValue and stores them
 * in TCommonOptions, whose optional fields stay empty when an option is not given. ApplyTo then
 * copies only what was given into the component, so anything left out keeps the component's own
 * default. OpenArchive loads the catalogue first and only then tries to open a sealed payload,
 * turning a wrong password or damage into an Exception.
 */
#include "tools/zipread/common_options.h"

#include <charconv>

#include "platform/exception.h"
#include "platform/file_paths.h"
#include "platform/oem_code_page.h"
#include "unzip/sealed_payload.h"

void TCommonOptions::ApplyTo(TUnZip& unzip) const {
  // The code page goes both to the component and to the platform's OEM conversion, so both read
  // DOS-made names the same way.
  if (codePage) {
    unzip.OEMCodePage = *codePage;
    SetOemCodePage(*codePage);
  }
  if (incompleteMode) unzip.IncompleteZipMode = *incompleteMode;
}

const std::string& OptionValue(const TArguments& arguments, size_t& index) {
  // Index + 1 past the end means the option is the last argument; the message names the option
  // itself, e.g. "--codepage needs a value".
  if (index + 1 >= arguments.size()) throw TUsageError(arguments[index] + " needs a value");
  // Leaves index on the value, so the caller's own step moves past it.
  return arguments[++index];
}

namespace {

int ParseCodePage(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, value);
  // A rest short of end rejects trailing text ("437x" stops at 'x'); overflow sets an error; value
  // <= 0 rejects "0" and negative numbers.
  if (error != std::errc() || rest != end || value <= 0) {
    throw TUsageError("--codepage wants a positive number, not \"" + text + "\"");
  }
  return value;
}

TIncompleteZipMode ParseIncomplete(const std::string& text) {
  if (text == "multi") return TIncompleteZipMode::izAssumeMulti;
  if (text == "bad") return TIncompleteZipMode::izAssumeBad;
  if (text == "notzip") return TIncompleteZipMode::izAssumeNotAZip;
  throw TUsageError("--incomplete wants multi, bad or notzip, not \"" + text + "\"");
}

}  // namespace

bool ParseCommonOption(const TArguments& arguments, size_t& index, TCommonOptions& options) {
  const std::string& option = arguments[index];
  if (option == "--codepage") {
    options.codePage = ParseCodePage(OptionValue(arguments, index));
  } else if (option == "--incomplete") {
    options.incompleteMode = ParseIncomplete(OptionValue(arguments, index));
  } else {
    return false;
  }
  // Steps past the value: for ["--codepage", "850", "a.zip"], index goes 0, then 1 in OptionValue,
  // then 2 here.
  ++index;
  return true;
}

std::string CommonOptionsUsage() {
  return "  --codepage N        code page of names stored by DOS and Windows zippers (437, 850,\n"
         "                      866, 932, 936, 949, 950, ...); default: the one the locale "
         "implies\n"
         "  --incomplete MODE   when the archive has no end record, assume it is one part of a\n"
         "                      multi-disk set (multi, the default), a damaged archive to rebuild\n"
         "                      from its local headers (bad), or no archive at all (notzip)\n";
}

std::string ArchiveName(const std::string& osPath) { return FromOsPath(osPath); }

void OpenArchive(TUnZip& unzip, const std::string& osPath) {
  unzip.SetZipName(ArchiveName(osPath));
  unzip.LoadCatalogue();
  switch (OpenSealedPayload(unzip)) {
    case TSealedOpen::NotSealed:
    case TSealedOpen::Opened:
      return;
    case TSealedOpen::WrongPassword:
      // Without a password the text points to -p; with one, the password itself is at fault.
      throw Exception(unzip.Password.empty()
                          ? osPath + " is sealed: its entries show only with its password (-p)"
                          : "the password does not open the sealed archive " + osPath);
    case TSealedOpen::Damaged:
      throw Exception("the sealed archive " + osPath +
                      " was damaged or changed: nothing of it can be trusted");
  }
}
