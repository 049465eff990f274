#include "tools/folder-encrypt/desktop_integration.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLabel = "加密此文件夹";
// What marks our script and our Thunar action as ours.
constexpr const char* kMarker = "folder-encrypt --integrate";
constexpr const char* kThunarId = "<unique-id>folder-encrypt-gui</unique-id>";
// What Thunar starts from when the user has no uca.xml and the system gives none either.
constexpr const char* kEmptyActions =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

fs::path ScriptPath(const TIntegrationPlaces& places) {
  return places.DataHome / "nautilus" / "scripts" / kLabel;
}
fs::path ActionsPath(const TIntegrationPlaces& places) {
  return places.ConfigHome / "Thunar" / "uca.xml";
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& file, const std::string& content, uint32_t mode) {
  if (!ReplaceFileContent(FromOsPath(file.string()), content, mode))
    throw std::runtime_error("cannot write " + file.string());
}

// 'text' for a POSIX shell, whatever it holds.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Nautilus runs a script in the folder it shows, with the selected names as arguments.
std::string Script(const std::string& program) {
  return "#!/bin/sh\n"
         "# Written by " +
         std::string(kMarker) + "; \"" + kMarker +
         " remove\" takes it away.\n"
         "case \"$1\" in /*) folder=$1 ;; *) folder=$PWD/$1 ;; esac\n"
         "exec " +
         ShellQuoted(program) + " --gui \"$folder\"\n";
}

// One <action> of uca.xml, indented as Thunar writes its own.
std::string ThunarAction(const std::string& program) {
  return "<action>\n"
         "\t<icon>folder-encrypt</icon>\n"
         "\t<name>" +
         std::string(kLabel) +
         "</name>\n"
         "\t" +
         kThunarId +
         "\n"
         "\t<command>" +
         XmlEscaped(ShellQuoted(program)) +
         " --gui %f</command>\n"
         "\t<description>把文件夹加密打包成一个程序，输入口令即可还原</description>\n"
         "\t<patterns>*</patterns>\n"
         "\t<directories/>\n"
         "</action>\n";
}

// Where our action lies in uca.xml: from the start of its "<action>" line to the end of its
// "</action>" line. npos when it is not there.
struct TSpan {
  size_t Begin = std::string::npos, End = std::string::npos;
};
TSpan OurAction(const std::string& actions) {
  const size_t id = actions.find(kThunarId);
  if (id == std::string::npos) return {};
  const size_t open = actions.rfind("<action>", id);
  const size_t close = actions.find("</action>", id);
  if (open == std::string::npos || close == std::string::npos) return {};
  TSpan span;
  // From its line's start when only blanks stand before it there.
  const size_t line = actions.rfind('\n', open);
  span.Begin = line == std::string::npos ? 0 : line + 1;
  if (actions.find_first_not_of(" \t", span.Begin) != open) span.Begin = open;
  span.End = actions.find('\n', close);
  span.End = span.End == std::string::npos ? actions.size() : span.End + 1;
  return span;
}

// The actions Thunar shows a user without a uca.xml of their own.
std::string DefaultActions(const TIntegrationPlaces& places) {
  std::error_code error;
  for (const fs::path& dir : places.ConfigDirs) {
    const fs::path system = dir / "Thunar" / "uca.xml";
    if (fs::is_regular_file(system, error)) return Read(system);
  }
  return kEmptyActions;
}

void InstallScript(const TIntegrationPlaces& places, const std::string& program,
                   std::ostream& report) {
  const fs::path script = ScriptPath(places);
  std::error_code error;
  if (fs::exists(fs::symlink_status(script, error)) &&
      Read(script).find(kMarker) == std::string::npos) {
    report << "left alone: " << script.string() << " (not written by folder-encrypt)\n";
    return;
  }
  fs::create_directories(script.parent_path());
  Write(script, Script(program), 0755);
  report << "Nautilus: " << script.string() << "\n";
}

// uca.xml itself, or what it links to (settings kept elsewhere stay there).
fs::path ActionsFile(const TIntegrationPlaces& places) {
  const fs::path file = ActionsPath(places);
  std::error_code error;
  return fs::is_symlink(file, error) ? fs::canonical(file) : file;
}

void InstallThunarAction(const TIntegrationPlaces& places, const std::string& program,
                         std::ostream& report) {
  const fs::path file = ActionsFile(places);
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(file, error));
  std::string actions = exists ? Read(file) : DefaultActions(places);
  const uint32_t mode =
      exists ? static_cast<uint32_t>(fs::status(file).permissions()) & 07777 : 0644;
  const TSpan ours = OurAction(actions);
  if (ours.Begin != std::string::npos) {
    actions.replace(ours.Begin, ours.End - ours.Begin, ThunarAction(program));
  } else {
    const size_t end = actions.rfind("</actions>");
    if (end == std::string::npos)
      throw std::runtime_error(file.string() + " holds no </actions>: left as it is");
    // On lines of its own before the closing tag's line.
    const size_t lineStart = actions.rfind('\n', end);
    const size_t at = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (actions.find_first_not_of(" \t", at) == end) {
      actions.insert(at, ThunarAction(program));
    } else {
      actions.insert(end, "\n" + ThunarAction(program));
    }
  }
  fs::create_directories(file.parent_path());
  Write(file, actions, mode);
  report << "Thunar: " << file.string() << "\n";
}

// Folders this made and nothing else fills again go too, up to the home folder.
void RemoveEmptyFolders(fs::path folder, const fs::path& home) {
  std::error_code error;
  while (!folder.empty() && folder != home && folder != folder.root_path() &&
         fs::is_empty(folder, error) && !error) {
    if (!fs::remove(folder, error)) break;
    folder = folder.parent_path();
  }
}

}  // namespace

TIntegrationPlaces IntegrationPlacesFromEnvironment() {
  auto variable = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : "";
  };
  TIntegrationPlaces places;
  places.Home = variable("HOME");
  if (places.Home.empty()) throw std::runtime_error("HOME is not set: no user folders to use");
  const std::string data = variable("XDG_DATA_HOME");
  places.DataHome = data.empty() ? places.Home / ".local" / "share" : fs::path(data);
  const std::string config = variable("XDG_CONFIG_HOME");
  places.ConfigHome = config.empty() ? places.Home / ".config" : fs::path(config);
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::stringstream list(dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg");
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty() && dir[0] == '/') places.ConfigDirs.push_back(dir);
  return places;
}

void InstallIntegration(const TIntegrationPlaces& places, const std::string& program,
                        std::ostream& report) {
  InstallScript(places, program, report);
  InstallThunarAction(places, program, report);
}

void RemoveIntegration(const TIntegrationPlaces& places, std::ostream& report) {
  std::error_code error;
  const fs::path script = ScriptPath(places);
  if (fs::is_regular_file(fs::symlink_status(script, error)) &&
      Read(script).find(kMarker) != std::string::npos) {
    fs::remove(script);
    report << "removed: " << script.string() << "\n";
    RemoveEmptyFolders(script.parent_path(), places.Home);
  }
  if (!fs::exists(ActionsPath(places), error)) return;
  const fs::path file = ActionsFile(places);
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return;
  std::string actions = Read(file);
  const TSpan ours = OurAction(actions);
  if (ours.Begin == std::string::npos) return;
  actions.erase(ours.Begin, ours.End - ours.Begin);
  // A uca.xml that holds nothing but what Thunar shows without one was made by --integrate.
  if (actions == DefaultActions(places) && !fs::is_symlink(ActionsPath(places), error)) {
    fs::remove(file);
    RemoveEmptyFolders(file.parent_path(), places.Home);
  } else {
    Write(file, actions, static_cast<uint32_t>(fs::status(file).permissions()) & 07777);
  }
  report << "removed from: " << file.string() << "\n";
}
