#pragma once
#include <string>
#include <vector>

// quorix-ftpd block|allow list|add|remove ...
int RunAddressCommand(const std::vector<std::string>& args);
