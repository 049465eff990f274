// folder-encrypt FOLDER [-p PASSWORD | --password-file FILE] [--cipher C] [-o OUTPUT] ...
// Packs FOLDER into a copy of folder-decrypt that restores it when run.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#ifdef ZR_ENCRYPT_WINDOW
#include "app/encrypt_window.h"
#endif
#include "pack/folder_packer.h"
#include "pack/zip_writer.h"
#include "platform/terminal.h"
#include "support/secure_wipe.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitFailure = 2;

const char* const kUsage =
    "usage: folder-encrypt FOLDER [-p PASSWORD | --password-file FILE] [--cipher CIPHER]\n"
    "                      [-o OUTPUT] [--force] [--program PATH] [--threads N]\n"
    "       folder-encrypt --gui [FOLDER]\n"
    "\n"
    "Writes OUTPUT, a copy of the folder-decrypt program that carries FOLDER in a\n"
    "password-protected ZIP archive. Running OUTPUT, typing the password and pressing\n"
    "the decrypt button restores FOLDER beside OUTPUT.\n"
    "\n"
    "The password (not empty, no blanks at either end; 8 characters or more advised) is\n"
    "asked twice on the terminal without echo, unless one of these gives it:\n"
    "  -p, --password PASSWORD  for scripts: other users can see it in the process list\n"
    "      --password-file FILE the first line of FILE (- for standard input)\n"
    "      --cipher CIPHER      aes256 (the default), aes128 (WinZip AES) or zipcrypto\n"
    "                           (the traditional cipher, weak, for readers that know\n"
    "                           nothing else)\n"
    "  -o, --output OUTPUT      the packed copy; default: FOLDER's name + \".run\" beside\n"
    "                           FOLDER. Its name up to the first \".\" must be FOLDER's name.\n"
    "  -f, --force              replace OUTPUT when it exists\n"
    "      --program PATH       the folder-decrypt program to copy; default: the one beside\n"
    "                           this tool, else the installed one, else the one of this build\n"
    "      --threads N          compress on N threads (1 to 256); default: one per\n"
    "                           processor. The archive is the same whatever N.\n"
    "      --gui                the window instead: FOLDER prefilled, the password typed\n"
    "                           twice; also what started without arguments and without\n"
    "                           a terminal does\n"
    "  -h, --help               show this text\n"
    "      --version            show the version\n";

struct TOptions {
  TPackRequest Request;
  std::optional<std::string> Password;
  std::optional<std::string> PasswordFile;
  bool Help = false;
  bool Version = false;
  bool Gui = false;
};

int Fail(const std::string& message) {
  std::cerr << "folder-encrypt: " << message << "\n";
  return kExitFailure;
}

// Beside this tool, then where an installed tree keeps it, then the one of this build.
fs::path DefaultProgram(const char* argv0) {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) self = fs::absolute(argv0, error);
  const fs::path beside = self.parent_path() / "folder-decrypt";
  if (fs::is_regular_file(beside, error)) return beside;
#ifdef ZR_FOLDER_DECRYPT_FROM_BIN
  const fs::path installed = (self.parent_path() / ZR_FOLDER_DECRYPT_FROM_BIN).lexically_normal();
  if (fs::is_regular_file(installed, error)) return installed;
#endif
#ifdef ZR_FOLDER_DECRYPT
  return ZR_FOLDER_DECRYPT;
#else
  return beside;
#endif
}

std::optional<TPackCipher> CipherNamed(const std::string& name) {
  if (name == "aes256") return TPackCipher::Aes256;
  if (name == "aes128") return TPackCipher::Aes128;
  if (name == "zipcrypto") return TPackCipher::ZipCrypto;
  return std::nullopt;
}

std::optional<unsigned> ThreadCount(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int count = std::stoi(text);
  if (count < 1 || count > 256) return std::nullopt;
  return static_cast<unsigned>(count);
}

// Returns an error message, or nothing when the arguments were understood.
std::optional<std::string> Parse(int argc, char** argv, TOptions& options) {
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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
    } else if (arg == "-p" || arg == "--password") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.Password = text;
      SecureWipe(text);
    } else if (arg == "--password-file") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.PasswordFile = text;
    } else if (arg == "--cipher") {
      if (!value(text)) return "option " + arg + " needs a value";
      const auto cipher = CipherNamed(text);
      if (!cipher) return "unknown cipher " + text + " (aes256, aes128 or zipcrypto)";
      options.Request.Cipher = *cipher;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.Request.Output = text;
    } else if (arg == "--program") {
      if (!value(text)) return "option " + arg + " needs a value";
      options.Request.Program = text;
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
      options.Request.Folder = arg;
      haveFolder = true;
    }
  }
  if (options.Help || options.Version) return std::nullopt;
  // A desktop starts the program without arguments and without a terminal: the window.
  if (argc == 1 && !IsTerminal(TStandardStream::Input)) options.Gui = true;
  if (options.Gui) return std::nullopt;
  if (!haveFolder) return "no FOLDER given";
  if (options.Password && options.PasswordFile) return "give -p or --password-file, not both";
  return std::nullopt;
}

// The first line of the file, without its end; standard input for "-".
std::string PasswordFromFile(const std::string& name) {
  std::ifstream file;
  if (name != "-") {
    file.open(name);
    if (!file) throw EPackError("cannot read the password file " + name);
  }
  std::istream& in = name == "-" ? std::cin : file;
  std::string line;
  if (!std::getline(in, line)) throw EPackError("the password file " + name + " is empty");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string PasswordFromTerminal() {
  if (!IsTerminal(TStandardStream::Input))
    throw EPackError(
        "no password given: use -p PASSWORD or --password-file FILE, or run on a "
        "terminal to be asked");
  std::optional<std::string> first = ReadLineWithoutEcho("Password: ");
  std::optional<std::string> again = first ? ReadLineWithoutEcho("Password again: ") : first;
  const bool same = first && again && *first == *again;
  if (again) SecureWipe(*again);
  if (!same) {
    if (first) SecureWipe(*first);
    throw EPackError(first && again ? "the two passwords differ" : "no password was typed");
  }
  return std::move(*first);
}

std::string ThePassword(TOptions& options) {
  if (options.Password) return std::move(*options.Password);
  if (options.PasswordFile) return PasswordFromFile(*options.PasswordFile);
  return PasswordFromTerminal();
}

}  // namespace

int main(int argc, char** argv) {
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
  if (options.Request.Program.empty()) options.Request.Program = DefaultProgram(argv[0]);
  if (options.Gui) {
#ifdef ZR_ENCRYPT_WINDOW
    return RunEncryptWindow(options.Request.Folder.string(), options.Request.Program.string());
#else
    return Fail("this build has no window (FLTK was not found when it was built)");
#endif
  }
  try {
    const auto warn = [](const std::string& text) {
      std::cerr << "folder-encrypt: " << text << "\n";
    };
    options.Request.Password = ThePassword(options);
    const TPackResult result = PackFolder(options.Request, warn);
    SecureWipe(options.Request.Password);
    std::cout << "packed " << result.Entries << " entries (" << result.ArchiveLength
              << " bytes of archive) into " << result.Output.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    SecureWipe(options.Request.Password);
    return Fail(e.what());
  }
}
