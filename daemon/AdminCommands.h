#pragma once
#include <string>
#include <vector>

// The administration commands (user, grant, block, allow) on the data files
// of one data folder (ending with "/").
bool IsAdminCommand(const std::string& strWord);
// args[0] is the command word; gives the exit status.
int RunAdminCommand(const std::string& strDataFolder, const std::vector<std::string>& args);
