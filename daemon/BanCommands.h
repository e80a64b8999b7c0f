#pragma once
#include "settings/Places.h"

#include <string>
#include <vector>

// quorix-ftpd ban list | remove ADDRESS: the bans of the server running
// with the places' settings file and data folder, asked through the socket
// its ControlSocket names (by default the one in the data folder).
int RunBanCommand(const SPlaces& places, const std::vector<std::string>& args);
