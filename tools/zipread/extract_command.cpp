// zipread extract: the component's unzip operation from the command line. Files go below
// DESTDIR (default: the current directory); nothing is printed on stdout. Problems with single
// entries are reported on stderr and make the exit code 1; a failure of the archive itself
// ends the run with exit code 2.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_paths.h"
#include "platform/terminal.h"
#include "platform/user_interface.h"
#include "support/text_progress_bar.h"
#include "tools/zipread/archive_warnings.h"
#include "tools/zipread/commands.h"
#include "tools/zipread/common_options.h"
#include "tools/zipread/entry_report.h"
#include "tools/zipread/shown_path.h"
#include "tools/zipread/split_part_names.h"
#include "unzip/unzip_component.h"

namespace {

// Gathered by ParseExtractOptions before the component exists; Configure then copies the fields
// into it.
struct TExtractOptions {
  TCommonOptions common;
  std::string password;
  std::string destDir;
  // Prompt is the default; it asks only when Configure finds a terminal, and otherwise nothing
  // answers yes.
  TUZOverwriteMode overwriteMode = TUZOverwriteMode::Prompt;
  bool junkPaths = false;
  std::string rootDir;
  std::string archive;
  std::vector<std::string> patterns;
};

TUZOverwriteMode ParseOverwrite(const std::string& text) {
  if (text == "always") return TUZOverwriteMode::Always;
  if (text == "never") return TUZOverwriteMode::Never;
  if (text == "prompt") return TUZOverwriteMode::Prompt;
  if (text == "newer") return TUZOverwriteMode::ifNewer;
  if (text == "older") return TUZOverwriteMode::ifOlder;
  throw TUsageError("-o wants always, never, prompt, newer or older, not \"" + text + "\"");
}

TExtractOptions ParseExtractOptions(const TArguments& arguments) {
  TExtractOptions options;
  // The index moves in three ways: ParseCommonOption advances it and continues, OptionValue moves
  // it onto a value, and the step at the end of the body moves past the argument.
  for (size_t i = 0; i < arguments.size();) {
    const std::string& argument = arguments[i];
    // Common options are tried first, so "--codepage" never reaches the unknown-option branch.
    if (ParseCommonOption(arguments, i, options.common)) continue;
    if (argument == "-p") {
      options.password = OptionValue(arguments, i);
    } else if (argument == "-d") {
      options.destDir = OptionValue(arguments, i);
    } else if (argument == "-o") {
      options.overwriteMode = ParseOverwrite(OptionValue(arguments, i));
    } else if (argument == "-j") {
      options.junkPaths = true;
    } else if (argument == "--root") {
      options.rootDir = OptionValue(arguments, i);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw TUsageError("extract does not know the option " + argument);
    } else if (options.archive.empty()) {
      options.archive = argument;
    } else {
      options.patterns.push_back(argument);
    }
    ++i;
  }
  if (options.archive.empty()) throw TUsageError("extract needs an archive");
  return options;
}

// Message boxes become lines on stderr; a yes/no question is answered "no", so that a run
// nobody watches never replaces a file it was not told to.
class TConsoleInterface : public TUserInterface {
 public:
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    // The bar is cleared first so the message starts on a line of its own.
    ClearProgress();
    std::cerr << caption << ": " << text << "\n";
    return TUserInterface::MessageBox(text, caption, flags);
  }

  void ShowProgress(int32_t percent) { bar_.Show(percent); }
  void ClearProgress() { bar_.Clear(); }

 private:
  TTextProgressBar bar_;
};

// Installs the console interface for the run and puts the previous one back.
class TInterfaceScope {
 public:
  explicit TInterfaceScope(TUserInterface& ui) { SetUserInterface(&ui); }
  ~TInterfaceScope() { SetUserInterface(nullptr); }
};

void AskOnTerminal(TUnZip& unzip, TConsoleInterface& console) {
  // Only the first character counts: "yes" or "Y" replaces, while an empty line or "n" keeps the
  // file.
  unzip.OnPromptForOverwrite = [&console](TUnZip&, bool& overWriteIt, int32_t, std::string& fName) {
    console.ClearProgress();
    std::cerr << "replace " << ShownPath(fName) << "? [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    overWriteIt = !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
  };
}

void Configure(TUnZip& unzip, const TExtractOptions& options, TConsoleInterface& console,
               TEntryReport& report) {
  options.common.ApplyTo(unzip);
  unzip.Password = options.password;
  // An empty -d leaves the destination empty, which the usage text gives as the current directory.
  unzip.SetDestDir(options.destDir.empty() ? "" : FromOsPath(options.destDir));
  unzip.SetRootDir(FromOsPath(options.rootDir));
  unzip.OverwriteMode = options.overwriteMode;
  // -j turns off recreating the entries' directories, so every file lands directly in the
  // destination.
  unzip.RecreateDirs = !options.junkPaths;
  // Without patterns every entry is extracted; with them only the matching ones.
  unzip.DoAll = options.patterns.empty();
  std::vector<std::string> patterns;
  // Patterns are converted like paths so that they compare with the component's names.
  for (const std::string& pattern : options.patterns) patterns.push_back(FromOsPath(pattern));
  unzip.SetFilesList(patterns);
  ReportEntries(unzip, report, [&console] { console.ClearProgress(); });
  // A question needs both a keyboard to answer and a terminal to show it; without both no handler
  // is set.
  if (options.overwriteMode == TUZOverwriteMode::Prompt && IsTerminal(TStandardStream::Input) &&
      IsTerminal(TStandardStream::Error))
    AskOnTerminal(unzip, console);
  // The bar is drawn only on a terminal, so redirected stderr receives only the report lines.
  if (IsTerminal(TStandardStream::Error))
    unzip.OnTotalPercentDone = [&console](TUnZip&, int32_t percent) {
      console.ShowProgress(percent);
    };
}

}  // namespace

void ExtractUsage(std::string& text) {
  text +=
      "  extract [-p PASSWORD] [-d DESTDIR] [-o MODE] [-j] [--root DIR] [--codepage N]\n"
      "          [--incomplete MODE] ARCHIVE [PATTERN...]\n"
      "      extracts the entries whose paths match a PATTERN (* ? and <set> wildcards, \"/\"\n"
      "      between directories, letters without case), or all of them without one\n"
      "      -p PASSWORD    password of encrypted entries, and of a sealed archive, whose\n"
      "                     inner archive is read in its place\n"
      "      -d DESTDIR     where to extract (default: the current directory)\n"
      "      -o MODE        for existing files: always, never, prompt (the default: asks on a\n"
      "                     terminal, keeps the file otherwise), newer, older (replace only\n"
      "                     when the entry is newer / older than the file)\n"
      "      -j             every file directly in DESTDIR, without the entries' directories\n"
      "      --root DIR     leave this leading directory out of the entries' paths\n"
      "      names with \"..\" never leave DESTDIR: those components are dropped\n";
}

int ExtractCommand(const TArguments& arguments) {
  // Parsed outside the try: a TUsageError is not an Exception here and reaches main, which prints
  // the usage.
  const TExtractOptions options = ParseExtractOptions(arguments);
  TConsoleInterface console;
  TInterfaceScope scope(console);
  TUnZip unzip;
  TEntryReport report;
  int32_t extracted = 0;
  int warnings = 0;
  try {
    Configure(unzip, options, console, report);
    // Set up before OpenArchive so that a missing part of a split archive is reported while the
    // archive is opened.
    FollowSplitPartNames(unzip, [&console](const std::string& names) {
      console.ClearProgress();
      std::cerr << "zipread: part not found: " << names << "\n";
    });
    OpenArchive(unzip, options.archive);
    extracted = unzip.ExtractFiles();
    console.ClearProgress();
    // Warnings come after extraction, once the progress bar is gone, and count toward the exit
    // code.
    warnings = WarnAboutArchive(unzip);
  } catch (const Exception& error) {
    console.ClearProgress();
    std::cerr << error.Message() << "\n";
    // A failure of the archive itself gives 2, whatever the entries did before it.
    return 2;
  }
  console.ClearProgress();
  // The summary is only for a person watching; a script relies on the exit code.
  if (IsTerminal(TStandardStream::Error)) {
    std::fprintf(stderr, "%d of %d entries extracted, %d skipped or failed\n", extracted,
                 report.selected, report.failed);
  }
  return report.ExitCode(warnings);
}
