#pragma once
#include <string>
#include <vector>

// quorix-ftpd ban list | remove ADDRESS: the bans of the server running on
// the data folder (ending with "/"), asked through its socket there.
int RunBanCommand(const std::string& strDataFolder, const std::vector<std::string>& args);
