#pragma once
#include <string>

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute,
// otherwise ~/.config. Without a home folder, "".
std::string GetUserConfigFolder();
