#pragma once
#include <string>

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute,
// otherwise ~/.config. Without a home folder, "".
std::string GetUserConfigFolder();

// The user's data folder: $XDG_DATA_HOME when it is absolute, otherwise
// ~/.local/share. Without a home folder, "".
std::string GetUserDataFolder();

// The value of an environment variable; "" when it is not set.
std::string GetEnvironmentText(const char* szName);

// The current folder, ending with "/"; "/" when it cannot be found out.
std::string GetCurrentFolder();
