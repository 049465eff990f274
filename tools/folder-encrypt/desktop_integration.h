#pragma once
// folder-encrypt --integrate: the right-click action 加密此文件夹 for the file managers that
// read such actions only from the user's own settings. Nautilus gets a script in its scripts
// folder; Thunar an action in its uca.xml, edited in place: the user's other actions stay
// byte for byte, and the file is replaced whole or not at all. --integrate remove takes both
// away again and leaves the user's folders as they were before.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct TIntegrationPlaces {
  std::filesystem::path Home;
  std::filesystem::path DataHome;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path ConfigHome;  // $XDG_CONFIG_HOME, else ~/.config
  // $XDG_CONFIG_DIRS, else /etc/xdg: where Thunar finds the actions it shows a user who has
  // none of their own.
  std::vector<std::filesystem::path> ConfigDirs;
};

// From the environment; throws std::runtime_error when HOME is unknown.
TIntegrationPlaces IntegrationPlacesFromEnvironment();

// program: the absolute path of the folder-encrypt to run. Each line of report says what was
// done. Throws std::runtime_error when a file could not be written or read.
void InstallIntegration(const TIntegrationPlaces& places, const std::string& program,
                        std::ostream& report);
void RemoveIntegration(const TIntegrationPlaces& places, std::ostream& report);
