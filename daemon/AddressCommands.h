#pragma once
#include <string>
#include <vector>

// quorix-ftpd block|allow list|add|remove ..., on the security.dat of the
// data folder (ending with "/").
int RunAddressCommand(const std::string& strDataFolder, const std::vector<std::string>& args);
