#pragma once
#include <string>
#include <string_view>

// Grant folders may be stored with or without a trailing "/": "/srv/ftp/"
// and "/srv/ftp" are the same folder. The root stays "/".
inline std::string_view TrimSeparators(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Joins a name onto a physical folder without doubling the separator.
inline std::string JoinPhysical(const std::string& strFolder, const std::string& strName)
{
    if (!strFolder.empty() && strFolder.back() == '/')
        return strFolder + strName;
    return strFolder + "/" + strName;
}
