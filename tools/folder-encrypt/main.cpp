// folder-encrypt FOLDER [-p PASSWORD | --password-file FILE] [--cipher C] [-o OUTPUT] ...
// Packs FOLDER into a copy of folder-decrypt that restores it when run.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#ifdef ZR_ENCRYPT_WINDOW
#include "app/encrypt_window.h"
#endif
#ifdef ZR_DESKTOP_INTEGRATION
#include "tools/folder-encrypt/desktop_integration.h"
#endif
#include "pack/folder_packer.h"
#include "pack/pack_progress.h"
#include "pack/password_generator.h"
#include "pack/password_strength.h"
#include "pack/zip_writer.h"
#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/path_text.h"
#include "platform/terminal.h"
#include "platform/utf8_main.h"
#include "support/secure_wipe.h"

namespace fs = std::filesystem;

namespace {

// Every failure, from a bad argument to a failed pack, ends the process with this code; help,
// version and successful runs return 0.
constexpr int kExitFailure = 2;

// Goes to standard output for -h, and to standard error ahead of the message when Parse rejects
// the arguments.
const char* const kUsage =
    "usage: folder-encrypt FOLDER [-p PASSWORD | --password-file FILE] [--cipher CIPHER]\n"
    "                      [--for linux|windows] [-o OUTPUT] [--force] [--program PATH]\n"
    "                      [--threads N]\n"
    "       folder-encrypt FOLDER --generate-password [OPTIONS]\n"
    "       folder-encrypt --generate-password\n"
    "       folder-encrypt --gui [FOLDER]\n"
    "       folder-encrypt --integrate [remove]\n"
    "\n"
    "Writes OUTPUT, a copy of the folder-decrypt program that carries FOLDER in a\n"
    "password-protected ZIP archive. Running OUTPUT, typing the password and pressing\n"
    "the decrypt button restores FOLDER beside OUTPUT.\n"
    "\n"
    "The password (not empty, no blanks at either end) is asked twice on the terminal\n"
    "without echo, unless one of these gives it:\n"
    "  -p, --password PASSWORD  for scripts: other users can see it in the process list\n"
    "      --password-file FILE the first line of FILE (- for standard input)\n"
    "      --generate-password  a new random password (over 80 bits), printed once;\n"
    "                           without FOLDER only printed\n"
    "A weak password (guessed within about a day at 10 million guesses a second, one\n"
    "graphics card's rate) typed at the prompt is used only after a yes; given by -p or\n"
    "--password-file, it is used with a warning.\n"
    "      --cipher CIPHER      sealed (the default): the whole folder as one archive inside\n"
    "                           one WinZip AES-256 entry, no name visible without the\n"
    "                           password; aes256 or aes128: every file in WinZip AES, names\n"
    "                           visible; or zipcrypto (the traditional cipher, weak, for\n"
    "                           readers that know nothing else)\n"
    "      --for SYSTEM         linux or windows: the system the copy runs on; default:\n"
    "                           the one this runs on, but an OUTPUT named *.exe means\n"
    "                           windows\n"
    "  -o, --output OUTPUT      the packed copy; default: FOLDER's name + \".run\" (for\n"
    "                           windows \".exe\") beside FOLDER. Its name up to the first\n"
    "                           \".\" must be FOLDER's name.\n"
    "  -f, --force              replace OUTPUT when it exists\n"
    "      --program PATH       the folder-decrypt program to copy; default: the one beside\n"
    "                           this tool, else the installed one, else the one of this build\n"
    "      --threads N          compress on N threads (1 to 256); default: one per\n"
    "                           processor. The archive is the same whatever N.\n"
    "      --gui                the window instead: FOLDER prefilled, the password typed\n"
    "                           twice; also what started without arguments and without\n"
    "                           a terminal does\n"
    "      --integrate [remove] add (or remove) the right-click action for Nautilus\n"
    "                           and Thunar in the user's own settings\n"
    "  -h, --help               show this text\n"
    "      --version            show the version\n";

// Filled by Parse. Request goes on to PackFolder once Utf8Main has set its password, target and
// program; the other fields only choose what Utf8Main does.
struct TOptions {
  TPackRequest Request;
  // Kept apart from Request.Password so that Utf8Main can tell a password given by -p from one
  // typed or generated.
  std::optional<std::string> Password;
  std::optional<std::string> PasswordFile;
  bool Generate = false;
  std::optional<bool> Integrate;  // true: add the file managers' actions; false: remove them
  bool Help = false;
  bool Version = false;
  bool Gui = false;
  // Set by --for; when false, Utf8Main lets an OUTPUT name choose the target instead.
  bool TargetGiven = false;
};

// Prefixes the tool's name and returns the exit code, so each caller can pass it straight back
// from Utf8Main.
int Fail(const std::string& message) {
  std::cerr << "folder-encrypt: " << message << "\n";
  return kExitFailure;
}

// This program's absolute path.
fs::path SelfPath(const char* argv0) {
  // When the platform cannot tell the executable's path, argv[0] is made absolute against the
  // current directory. A failure there yields an empty path through error instead of an exception.
  const std::string self = ExecutablePath();
  std::error_code error;
  return self.empty() ? fs::absolute(PathOf(argv0), error) : PathOf(ToOsPath(self));
}

// Beside this tool, then where an installed tree keeps it, then the one of this build. The
// Windows program is the same name + ".exe" in the same places.
fs::path DefaultProgram(const char* argv0, TPackTarget target) {
  // For a Windows target every place is searched for folder-decrypt.exe; for Linux, for plain
  // folder-decrypt.
  const std::string suffix = target == TPackTarget::Windows ? ".exe" : "";
  std::error_code error;
  const fs::path self = SelfPath(argv0);
  const fs::path beside = self.parent_path() / PathOf("folder-decrypt" + suffix);
  if (fs::is_regular_file(beside, error)) return beside;
#ifdef ZR_FOLDER_DECRYPT_FROM_BIN
  // ZR_FOLDER_DECRYPT_FROM_BIN is joined to this tool's folder and normalized, so any .. parts in
  // it are folded away.
  const fs::path installed =
      (self.parent_path() / PathOf(ZR_FOLDER_DECRYPT_FROM_BIN + suffix)).lexically_normal();
  if (fs::is_regular_file(installed, error)) return installed;
#endif
#if defined(ZR_FOLDER_DECRYPT) && defined(ZR_FOLDER_DECRYPT_EXE)
  // With both build paths defined, the build's own program is returned without checking that it
  // exists.
  return target == TPackTarget::Windows ? ZR_FOLDER_DECRYPT_EXE : ZR_FOLDER_DECRYPT;
#elif defined(ZR_FOLDER_DECRYPT)
  // Only a Linux build path is known here, so a Windows target falls back to the path beside this
  // tool, even when nothing is there.
  if (target == TPackTarget::Linux) return ZR_FOLDER_DECRYPT;
  return beside;
#else
  return beside;
#endif
}

std::optional<TPackCipher> CipherNamed(const std::string& name) {
  if (name == "sealed") return TPackCipher::Sealed;
  if (name == "aes256") return TPackCipher::Aes256;
  if (name == "aes128") return TPackCipher::Aes128;
  if (name == "zipcrypto") return TPackCipher::ZipCrypto;
  return std::nullopt;
}

std::optional<unsigned> ThreadCount(const std::string& text) {
  // Only one to three decimal digits get through, so stoi can neither overflow nor see a sign.
  // "007" gives 7, while "0", "300", "1000" and "-3" are refused.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int count = std::stoi(text);
  if (count < 1 || count > 256) return std::nullopt;
  return static_cast<unsigned>(count);
}

// Returns an error message, or nothing when the arguments were understood.
std::optional<std::string> Parse(int argc, char** argv, TOptions& options) {
  // Options come in any order, and a later one overwrites an earlier one. The checks after the
  // loop go by mode: help and version win over everything, then --integrate, then the window.
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as this option's value and moves i past it, so a value starting with
    // "-" is still taken; returns false when the option is last.
    auto value = [&](std::string& into) -> bool {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else if (arg == "--gui") {
      options.Gui = true;
    } else if (arg == "--integrate") {
      // Only the exact word remove is consumed; anything else after --integrate is read as an
      // argument of its own.
      const bool remove = i + 1 < argc && std::strcmp(argv[i + 1], "remove") == 0;
      if (remove) ++i;
      options.Integrate = !remove;
    } else if (arg == "--generate-password") {
      options.Generate = true;
    } else if (arg == "-p" || arg == "--password") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.Password = text;
      // The temporary copy is wiped; the password now lives only in options.Password.
      SecureWipe(text);
    } else if (arg == "--password-file") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.PasswordFile = text;
    } else if (arg == "--cipher") {
      if (!value(text)) return "option " + arg + " needs a value";
      const auto cipher = CipherNamed(text);
      if (!cipher) return "unknown cipher " + text + " (sealed, aes256, aes128 or zipcrypto)";
      options.Request.Cipher = *cipher;
    } else if (arg == "--for") {
      if (!value(text)) return "option " + arg + " needs a value";
      if (text != "linux" && text != "windows") return "--for takes linux or windows, not " + text;
      options.Request.Target = text == "windows" ? TPackTarget::Windows : TPackTarget::Linux;
      options.TargetGiven = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.Request.Output = PathOf(text);
    } else if (arg == "--program") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.Request.Program = PathOf(text);
    } else if (arg == "--threads") {
      if (!value(text)) return "option " + arg + " needs a value";
      const auto threads = ThreadCount(text);
      if (!threads) return "--threads takes a number from 1 to 256, not " + text;
      options.Request.Writer.Threads = *threads;
    } else if (arg == "-f" || arg == "--force") {
      options.Request.Force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else if (haveFolder) {
      return "only one FOLDER can be packed at a time";
    } else {
      options.Request.Folder = PathOf(arg);
      haveFolder = true;
    }
  }
  if (options.Help || options.Version) return std::nullopt;
  if (options.Integrate) {
    // argc over 3 means something besides --integrate and remove was given: "--integrate remove
    // -f" has argc 4 and is refused.
    return haveFolder || argc > 3
               ? std::optional<std::string>("--integrate takes no other arguments")
               : std::nullopt;
  }
  // A desktop starts the program without arguments and without a terminal: the window.
  if (argc == 1 && StartedOutsideTerminal()) options.Gui = true;
  if (options.Gui) return std::nullopt;
  if (options.Generate && (options.Password || options.PasswordFile))
    return "--generate-password makes the password: give no -p or --password-file with it";
  // --generate-password without FOLDER only prints a password, so the packing checks below do not
  // apply.
  if (options.Generate && !haveFolder) return std::nullopt;
  if (!haveFolder) return "no FOLDER given";
  if (options.Password && options.PasswordFile) return "give -p or --password-file, not both";
  return std::nullopt;
}

// The first line of the file, without its end; standard input for "-".
std::string PasswordFromFile(const std::string& name) {
  std::ifstream file;
  // For "-" nothing is opened and standard input is read, so a password can be piped in.
  if (name != "-") {
    file.open(PathOf(name));
    if (!file) throw EPackError("cannot read the password file " + name);
  }
  std::istream& in = name == "-" ? std::cin : file;
  std::string line;
  // Only a file with no line at all counts as empty; a blank first line is returned as "".
  if (!std::getline(in, line)) throw EPackError("the password file " + name + " is empty");
  // Drops the carriage return that a file with CRLF line ends leaves at the end of the line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string PasswordFromTerminal() {
  if (!IsTerminal(TStandardStream::Input))
    throw EPackError(
        "no password given: use -p PASSWORD or --password-file FILE, or run on a "
        "terminal to be asked");
  std::optional<std::string> first = ReadLineWithoutEcho("Password: ");
  // The second prompt is skipped when the first read gave nothing, which leaves again empty as
  // well.
  std::optional<std::string> again = first ? ReadLineWithoutEcho("Password again: ") : first;
  const bool same = first && again && *first == *again;
  // Every copy is wiped except a matching first, which is returned and becomes the caller's to
  // wipe.
  if (again) SecureWipe(*again);
  if (!same) {
    if (first) SecureWipe(*first);
    throw EPackError(first && again ? "the two passwords differ" : "no password was typed");
  }
  return std::move(*first);
}

std::string ThePassword(TOptions& options) {
  // Parse refuses -p together with --password-file, and either one together with
  // --generate-password, so at most one of these first three branches can apply. When none does,
  // the terminal is asked.
  if (options.Generate) return GeneratePassword();
  if (options.Password) return std::move(*options.Password);
  if (options.PasswordFile) return PasswordFromFile(*options.PasswordFile);
  return PasswordFromTerminal();
}

// "about 3 hours", in the largest unit that gives a whole number.
std::string Duration(double seconds) {
  struct TUnit {
    double Seconds;
    const char* Name;
  };
  // Units go from largest down, and the first one the value reaches is used, rounded to the
  // nearest whole. For example, 5400 seconds gives 1.5 hours, which rounds to "about 2 hours".
  static const TUnit kUnits[] = {{365.25 * 86400 * 100, "centuries"},
                                 {365.25 * 86400, "years"},
                                 {86400, "days"},
                                 {3600, "hours"},
                                 {60, "minutes"},
                                 {1, "seconds"}};
  if (seconds < 1) return "less than a second";
  // Caps the answer at about 3.16e13 seconds, so very strong passwords do not print huge counts of
  // centuries.
  if (seconds >= 365.25 * 86400 * 1e6) return "more than a million years";
  for (const TUnit& unit : kUnits) {
    if (seconds >= unit.Seconds)
      return "about " + std::to_string(std::llround(seconds / unit.Seconds)) + " " + unit.Name;
  }
  // Not reached for any value of 1 or more, since the last unit is one second.
  return "";
}

const char* RatingName(TPasswordRating rating) {
  switch (rating) {
    case TPasswordRating::Weak:
      return "weak";
    case TPasswordRating::Medium:
      return "medium";
    // Any rating other than weak and medium is named strong.
    default:
      return "strong";
  }
}

// A weak password goes on after a yes from a person at the terminal; a script gets a warning.
// False when the person said no.
bool AcceptStrength(const std::string& password, bool personTyping) {
  const TPasswordStrength strength = EstimatePasswordStrength(password);
  const std::string verdict = std::string(RatingName(strength.Rating)) + " password: guessed in " +
                              Duration(strength.Seconds) + " at 10 million guesses a second";
  // A medium or strong verdict is only informational and is shown when standard error is a
  // terminal; a weak one is always reported.
  if (strength.Rating != TPasswordRating::Weak) {
    if (IsTerminal(TStandardStream::Error)) std::cerr << "folder-encrypt: " << verdict << "\n";
    return true;
  }
  if (!personTyping) {
    std::cerr << "folder-encrypt: warning: " << verdict << "\n";
    return true;
  }
  std::cerr << "The password is weak: guessed in " << Duration(strength.Seconds)
            << " at 10 million guesses a second.\nUse it anyway? [y/N]: " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  // Anything else counts as no, including an empty answer or end of input, as the [y/N] default
  // says.
  return answer == "y" || answer == "Y" || answer == "yes";
}

// On a terminal, one line redrawn in place: the bar, the share, the time left and the file.
class TTerminalProgress {
 public:
  // Installs both callbacks only when standard error is a terminal, so redirected output gets no
  // escape codes. The callbacks capture this, which is why copying is deleted and the object must
  // outlive PackFolder's use of the request.
  explicit TTerminalProgress(TPackRequest& request) {
    if (!IsTerminal(TStandardStream::Error)) return;
    start_ = std::chrono::steady_clock::now();
    request.OnEntry = [this](const std::string& entry) {
      progress_.Entry = entry;
      Draw();
    };
    request.OnProgress = [this](uint64_t done, uint64_t total) {
      progress_.Done = done;
      progress_.Total = total;
      Draw();
    };
  }
  ~TTerminalProgress() {
    // A carriage return and the erase-line escape clear the last drawn line, so later output
    // starts on a clean line.
    if (drawn_) std::cerr << "\r\033[K" << std::flush;
  }
  TTerminalProgress(const TTerminalProgress&) = delete;
  TTerminalProgress& operator=(const TTerminalProgress&) = delete;

 private:
  void Draw() {
    const auto now = std::chrono::steady_clock::now();
    // Elapsed is updated on every callback, even on skipped redraws, so the next estimate that is
    // drawn uses the current time.
    progress_.Elapsed = std::chrono::duration<double>(now - start_).count();
    // A redraw every tenth of a second is as fast as anyone reads.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    drawn_ = true;
    const int percent = progress_.Percent();
    // The bar has twenty cells: 45 percent fills 9 with # and leaves 11 blank.
    const int filled = percent * 20 / 100;
    std::string line = "[" + std::string(filled, '#') + std::string(20 - filled, ' ') + "] ";
    char share[8];
    // "%3d%%" prints at most "100%", five bytes with its terminator, well within the eight-byte
    // buffer.
    std::snprintf(share, sizeof share, "%3d%%", percent);
    line += share;
    const double left = progress_.SecondsLeft();
    // A negative estimate means the time left is not yet known, so it is left out.
    if (left >= 0) line += ", " + Duration(left) + " left";
    std::cerr << "\r\033[K" << line << "  " << progress_.Entry << std::flush;
  }

  TPackProgress progress_;
  std::chrono::steady_clock::time_point start_, lastDraw_;
  bool drawn_ = false;
};

}  // namespace

int Utf8Main(int argc, char** argv) {
  TOptions options;
  if (const auto error = Parse(argc, argv, options)) {
    std::cerr << kUsage;
    return Fail(*error);
  }
  if (options.Help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.Version) {
    std::cout << "folder-encrypt " ZR_VERSION "\n";
    return 0;
  }
  if (options.Integrate) {
#ifdef ZR_DESKTOP_INTEGRATION
    try {
      const TIntegrationPlaces places = IntegrationPlacesFromEnvironment();
      if (*options.Integrate) {
        // The integration gets this tool's own absolute path as the program that the file manager
        // actions run.
        InstallIntegration(places, TextOf(SelfPath(argv[0])), std::cout);
      } else {
        RemoveIntegration(places, std::cout);
      }
      return 0;
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
#else
    return Fail(
        "--integrate adds the file managers' actions of Linux desktops; this is no such system");
#endif
  }
  if (options.Generate && options.Request.Folder.empty()) {
    std::cout << GeneratePassword() << "\n";
    return 0;
  }
  // The OUTPUT name sets the target only when --for did not. This must happen before
  // DefaultProgram, which picks the program by target.
  if (!options.TargetGiven && !options.Request.Output.empty())
    options.Request.Target = TargetOfOutput(options.Request.Output);
  if (options.Request.Program.empty())
    options.Request.Program = DefaultProgram(argv[0], options.Request.Target);
  if (options.Gui) {
#ifdef ZR_ENCRYPT_WINDOW
    // The window receives the folder and the program chosen above; no password is read on this
    // path.
    return RunEncryptWindow(TextOf(options.Request.Folder), TextOf(options.Request.Program));
#else
    return Fail("this build has no window (FLTK was not found when it was built)");
#endif
  }
  try {
    const auto warn = [](const std::string& text) {
      std::cerr << "folder-encrypt: " << text << "\n";
    };
    // Typed at the prompt: a person is there to answer. -p and --password-file come from
    // scripts, which a question would stop.
    const bool personTyping = !options.Generate && !options.Password && !options.PasswordFile;
    // Any exception from here on, including a failed password read, lands in the catch below,
    // which wipes whatever password was set.
    options.Request.Password = ThePassword(options);
    if (!AcceptStrength(options.Request.Password, personTyping)) {
      SecureWipe(options.Request.Password);
      return Fail("nothing packed: choose a stronger password");
    }
    TPackResult result;
    {
      // The braces end the progress object before anything else is printed, so its destructor
      // clears the progress line first and no callback outlives it.
      TTerminalProgress progress(options.Request);
      result = PackFolder(options.Request, warn);
    }
    // A generated password is shown only after PackFolder has succeeded, so it is never printed
    // for a copy that was not written.
    if (options.Generate) {
      std::cout << "password: " << options.Request.Password
                << "\n(shown this once: write it down; without it the folder cannot be restored)\n";
    }
    // Wiped before the summary is printed, since the password is not needed again.
    SecureWipe(options.Request.Password);
    std::cout << "packed " << result.Entries << " entries (" << result.ArchiveLength
              << " bytes of archive) into " << TextOf(result.Output) << "\n";
    return 0;
  } catch (const std::exception& e) {
    SecureWipe(options.Request.Password);
    return Fail(e.what());
  }
}
