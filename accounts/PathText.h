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

// The folder that holds a path, trimmed: "/srv/ftp/a/" gives "/srv/ftp",
// "/a" gives "/". Empty for a path without a "/".
inline std::string_view ParentFolder(std::string_view path)
{
    path = TrimSeparators(path);
    size_t nSlash = path.rfind('/');
    if (nSlash == std::string_view::npos)
        return std::string_view();
    return TrimSeparators(nSlash == 0 ? std::string_view("/") : path.substr(0, nSlash));
}

// Joins a name onto a physical folder without doubling the separator.
inline std::string JoinPhysical(const std::string& strFolder, const std::string& strName)
{
    if (!strFolder.empty() && strFolder.back() == '/')
        return strFolder + strName;
    return strFolder + "/" + strName;
}
