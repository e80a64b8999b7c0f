#include "daemon/AdminCommands.h"

#include "daemon/AccountCommands.h"
#include "daemon/AddressCommands.h"

bool IsAdminCommand(const std::string& strWord)
{
    return strWord == "user" || strWord == "grant" || strWord == "block" || strWord == "allow";
}

int RunAdminCommand(const std::string& strDataFolder, const std::vector<std::string>& args)
{
    if (args[0] == "user")
        return RunUserCommand(strDataFolder, args);
    if (args[0] == "grant")
        return RunGrantCommand(strDataFolder, args);
    return RunAddressCommand(strDataFolder, args);
}
