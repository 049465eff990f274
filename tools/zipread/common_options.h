#pragma once
// Options that every verb of zipread understands, parsed in one place so they mean the same
// everywhere: --codepage N (the OEM code page of DOS-made names) and --incomplete
// multi|bad|notzip (what to assume when an archive has no end record).

#include <optional>
#include <string>

#include "tools/zipread/commands.h"
#include "unzip/unzip_component.h"

struct TCommonOptions {
  std::optional<int> codePage;
  std::optional<TIncompleteZipMode> incompleteMode;

  // Puts the options into the component.
  void ApplyTo(TUnZip& unzip) const;
};

// When arguments[index] is a common option, consumes it (and its value), advances index and
// returns true. A bad value throws TUsageError.
bool ParseCommonOption(const TArguments& arguments, size_t& index, TCommonOptions& options);

// The value after option at arguments[index]; throws TUsageError when there is none.
const std::string& OptionValue(const TArguments& arguments, size_t& index);

// Help text for the common options, one line each.
std::string CommonOptionsUsage();

// A malformed command line; main prints the message and the usage.
class TUsageError : public std::exception {
 public:
  explicit TUsageError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The archive path as the component wants it: the system's form, with backslashes.
std::string ArchiveName(const std::string& osPath);

// Points the component at the archive and loads its catalogue; a sealed payload is opened with
// unzip.Password, and the component reads the archive inside it from then on. A sealed payload
// that does not open raises Exception with the reason.
void OpenArchive(TUnZip& unzip, const std::string& osPath);
