#include "daemon/AdminCommands.h"

#include "daemon/AccountCommands.h"
#include "daemon/AddressCommands.h"
#include "daemon/BanCommands.h"

bool IsAdminCommand(const std::string& strWord)
{
    return strWord == "user" || strWord == "grant" || strWord == "block" || strWord == "allow" || strWord == "ban";
}

int RunAdminCommand(const std::vector<std::string>& args)
{
    if (args[0] == "user")
        return RunUserCommand(args);
    if (args[0] == "grant")
        return RunGrantCommand(args);
    if (args[0] == "ban")
        return RunBanCommand(args);
    return RunAddressCommand(args);
}
