#include "platform/StartupShortcut.h"

#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <filesystem>

namespace {
const char* const STARTUP_SUBFOLDER = "Startup";

// A value of type string or localestring: backslash and control characters
// escaped, and a leading blank kept as \s.
std::string EscapeValue(const std::string& strValue)
{
    std::string strOut;
    for (size_t i = 0; i < strValue.size(); ++i) {
        const char c = strValue[i];
        switch (c) {
        case '\\':
            strOut += "\\\\";
            break;
        case '\n':
            strOut += "\\n";
            break;
        case '\t':
            strOut += "\\t";
            break;
        case '\r':
            strOut += "\\r";
            break;
        case ' ':
            strOut += i == 0 ? "\\s" : " ";
            break;
        default:
            strOut += c;
            break;
        }
    }
    return strOut;
}

// The Exec key takes a command line: the path as one double-quoted argument
// with ", `, $ and \ escaped inside the quotes, and % doubled so that it is
// not read as a field code. The value is then escaped as any string value,
// which doubles every backslash once more.
std::string ExecValue(const std::string& strTarget)
{
    std::string strQuoted = "\"";
    for (const char c : strTarget) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            strQuoted += '\\';
        if (c == '%')
            strQuoted += '%';
        strQuoted += c;
    }
    strQuoted += '"';
    return EscapeValue(strQuoted);
}
} // namespace

std::string GetStartupShortcutPath(const std::string& strName, const std::string& strSubfolder)
{
    if (strSubfolder != STARTUP_SUBFOLDER)
        return {};
    const std::string strConfig = GetUserConfigFolder();
    if (strConfig.empty())
        return {};
    return strConfig + "/autostart/" + strName + ".desktop";
}

bool CreateStartupShortcut(const std::string& strTarget, const std::string& strName, const std::string& strSubfolder)
{
    const std::string strPath = GetStartupShortcutPath(strName, strSubfolder);
    if (strPath.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path(), error);
    if (error)
        return false;
    const std::string strEntry = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=" +
                                 EscapeValue(strName) +
                                 "\n"
                                 "Comment=" +
                                 EscapeValue(strName) +
                                 "\n"
                                 "Exec=" +
                                 ExecValue(strTarget) + "\n";
    return ReplaceFileAtomically(strPath, strEntry);
}

void RemoveStartupShortcut(const std::string& strName, const std::string& strSubfolder)
{
    const std::string strPath = GetStartupShortcutPath(strName, strSubfolder);
    if (strPath.empty())
        return;
    std::error_code error;
    std::filesystem::remove(strPath, error);
}
