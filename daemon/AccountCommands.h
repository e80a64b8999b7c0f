#pragma once
#include <string>
#include <vector>

// quorix-ftpd user list|add|remove|passwd|enable|disable ...
int RunUserCommand(const std::vector<std::string>& args);
// quorix-ftpd grant add|remove|home ...
int RunGrantCommand(const std::vector<std::string>& args);
