#pragma once
#include <string>
#include <vector>

// quorix-ftpd user list|add|remove|passwd|enable|disable ..., on the
// users.dat of the data folder (ending with "/").
int RunUserCommand(const std::string& strDataFolder, const std::vector<std::string>& args);
// quorix-ftpd grant add|remove|home ...
int RunGrantCommand(const std::string& strDataFolder, const std::vector<std::string>& args);
