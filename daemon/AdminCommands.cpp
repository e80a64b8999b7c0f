/*
 * Routes an administration command to its handler by its first word. Check that word with
 * IsAdminCommand before: args[0] is read without a size check, and an unknown word would end up
 * with the address commands.
 */
#include "daemon/AdminCommands.h"

#include "daemon/AccountCommands.h"
#include "daemon/AddressCommands.h"
#include "daemon/BanCommands.h"

bool IsAdminCommand(const std::string& strWord)
{
    return strWord == "user" || strWord == "grant" || strWord == "block" || strWord == "allow" || strWord == "ban";
}

int RunAdminCommand(const SPlaces& places, const std::vector<std::string>& args)
{
    const std::string& strDataFolder = places.m_strDataFolder;
    if (args[0] == "user")
        return RunUserCommand(strDataFolder, args);
    if (args[0] == "grant")
        return RunGrantCommand(strDataFolder, args);
    if (args[0] == "ban")
        return RunBanCommand(places, args);
    // Both "block" and "allow" arrive here.
    return RunAddressCommand(strDataFolder, args);
}
