#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string GetUserConfigFolder()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char* szConfig = std::getenv("XDG_CONFIG_HOME");
    if (szConfig && szConfig[0] == '/')
        return szConfig;
    const char* szHome = std::getenv("HOME");
    if (szHome && szHome[0] != '\0')
        return std::string(szHome) + "/.config";
    if (const passwd* pUser = getpwuid(getuid()); pUser && pUser->pw_dir)
        return std::string(pUser->pw_dir) + "/.config";
    return {};
}
