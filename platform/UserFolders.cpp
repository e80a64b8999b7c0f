#include "platform/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace {

// $<variable> when it is absolute (a relative one is to be ignored),
// otherwise the home folder followed by strUnderHome.
std::string XdgFolder(const char* szVariable, const char* szUnderHome)
{
    const char* szFolder = std::getenv(szVariable);
    if (szFolder && szFolder[0] == '/')
        return szFolder;
    const char* szHome = std::getenv("HOME");
    if (szHome && szHome[0] != '\0')
        return std::string(szHome) + szUnderHome;
    if (const passwd* pUser = getpwuid(getuid()); pUser && pUser->pw_dir)
        return std::string(pUser->pw_dir) + szUnderHome;
    return {};
}

} // namespace

std::string GetUserConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string GetUserDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string GetEnvironmentText(const char* szName)
{
    const char* szValue = std::getenv(szName);
    return szValue ? szValue : "";
}

std::string GetCurrentFolder()
{
    std::error_code error;
    std::string strFolder = std::filesystem::current_path(error).string();
    if (error || strFolder.empty())
        return "/";
    return strFolder.back() == '/' ? strFolder : strFolder + "/";
}
