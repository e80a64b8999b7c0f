#pragma once
#include <string>
#include <vector>

// quorix-ftpd ban list | remove ADDRESS: the bans of the running server.
int RunBanCommand(const std::vector<std::string>& args);
