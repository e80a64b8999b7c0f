#include "settings/Places.h"

#include "log/LogFile.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"

namespace {

const char HEADLESS_NAME[] = "quorix-ftpd";
const char WINDOW_NAME[] = "quorix-ftp-server";
const char INSTALLED_FOLDER[] = "bin";

std::string WithSlash(std::string strFolder)
{
    if (strFolder.empty() || strFolder.back() != '/')
        strFolder += '/';
    return strFolder;
}

std::string Absolute(const std::string& strPath)
{
    return !strPath.empty() && strPath.front() == '/' ? strPath : GetCurrentFolder() + strPath;
}

// The installation's prefix (the folder above bin/), or "" when the program
// is not installed.
std::string InstalledPrefix()
{
    std::string strFolder = GetProgramFolder(); // ".../bin/"
    if (strFolder.size() < 2)
        return {};
    strFolder.pop_back();
    const size_t nSlash = strFolder.rfind('/');
    if (nSlash == std::string::npos || strFolder.substr(nSlash + 1) != INSTALLED_FOLDER)
        return {};
    const std::string strPrefix = strFolder.substr(0, nSlash);
    return strPrefix.empty() ? "/" : strPrefix;
}

// The GNU rule: the prefix /usr keeps its configuration in /etc and its
// state in /var; any other prefix in its own etc/ and var/.
std::string SystemFolder(const std::string& strPrefix, const char* szName)
{
    if (strPrefix == "/usr" || strPrefix == "/")
        return std::string("/") + szName;
    return strPrefix + "/" + szName;
}

// A choice: the option, else the variable, else the default.
std::string Choose(const std::string& strOption, const char* szVariable, const std::string& strDefault,
                   std::string& strOrigin, const char* szOption)
{
    if (!strOption.empty()) {
        strOrigin = szOption;
        return Absolute(strOption);
    }
    const std::string strVariable = GetEnvironmentText(szVariable);
    if (!strVariable.empty()) {
        strOrigin = szVariable;
        return Absolute(strVariable);
    }
    strOrigin.clear();
    return strDefault;
}

std::string ExecutableName()
{
    const std::string strName = GetProgramName();
    return strName.empty() ? "quorix" : strName;
}

} // namespace

std::string GetSettingsFilePath()
{
    std::string strConfig = GetUserConfigFolder();
    if (strConfig.empty())
        strConfig = ".config";
    return strConfig + "/" + SETTINGS_ORGANISATION + "/" + ExecutableName() + ".conf";
}

SPlaces GetHeadlessPlaces(const std::string& strConfigOption, const std::string& strDataOption)
{
    SPlaces places;
    const std::string strPrefix = InstalledPrefix();
    places.m_bInstalled = !strPrefix.empty();
    std::string strDefaultConfig = GetSettingsFilePath();
    std::string strDefaultData = GetProgramFolder();
    if (places.m_bInstalled) {
        strDefaultConfig = SystemFolder(strPrefix, "etc") + "/" + HEADLESS_NAME + "/" + HEADLESS_NAME + ".conf";
        strDefaultData = SystemFolder(strPrefix, "var") + "/lib/" + HEADLESS_NAME + "/";
    }
    places.m_strSettingsFile =
        Choose(strConfigOption, CONFIG_VARIABLE, strDefaultConfig, places.m_strSettingsOrigin, "--config");
    places.m_strDataFolder =
        WithSlash(Choose(strDataOption, DATA_VARIABLE, strDefaultData, places.m_strDataOrigin, "--data-dir"));
    places.m_strTraceFile = places.m_bInstalled
                                ? SystemFolder(strPrefix, "var") + "/log/" + HEADLESS_NAME + "/" + LOG_FILE_NAME
                                : places.m_strDataFolder + LOG_FILE_NAME;
    places.m_strHelpFolder = GetProgramFolder();
    return places;
}

SPlaces GetWindowPlaces()
{
    SPlaces places;
    const std::string strPrefix = InstalledPrefix();
    places.m_bInstalled = !strPrefix.empty();
    places.m_strSettingsFile = GetSettingsFilePath();
    places.m_strDataFolder = GetProgramFolder();
    places.m_strHelpFolder = GetProgramFolder();
    if (places.m_bInstalled) {
        places.m_strDataFolder = WithSlash(GetUserDataFolder()) + SETTINGS_ORGANISATION + "/" + WINDOW_NAME + "/";
        places.m_strHelpFolder = WithSlash(strPrefix) + "share/" + WINDOW_NAME + "/";
    }
    places.m_strTraceFile = places.m_strDataFolder + LOG_FILE_NAME;
    return places;
}

std::string TraceFileOf(const SPlaces& places, const std::string& strTraceSetting)
{
    return strTraceSetting.empty() ? places.m_strTraceFile : strTraceSetting;
}
