#pragma once
#include "settings/Places.h"

#include <string>
#include <vector>

// The administration commands (user, grant, block, allow) on the data files
// of the places' data folder, and ban, which asks the server those places'
// settings file names.
bool IsAdminCommand(const std::string& strWord);
// args[0] is the command word; gives the exit status.
int RunAdminCommand(const SPlaces& places, const std::vector<std::string>& args);
