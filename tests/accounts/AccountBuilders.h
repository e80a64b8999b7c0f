#pragma once
#include "accounts/User.h"

#include <string>
#include <vector>

// Rights as letters: D download, U upload, R rename, X delete, M create dir.
inline CDirectory Grant(const std::string& strDir, const std::string& strAlias, const std::string& strRights,
                        bool bHome = false)
{
    CDirectory dir;
    dir.m_strDir = strDir;
    dir.m_strAlias = strAlias;
    dir.m_bAllowDownload = strRights.find('D') != std::string::npos;
    dir.m_bAllowUpload = strRights.find('U') != std::string::npos;
    dir.m_bAllowRename = strRights.find('R') != std::string::npos;
    dir.m_bAllowDelete = strRights.find('X') != std::string::npos;
    dir.m_bAllowCreateDir = strRights.find('M') != std::string::npos;
    dir.m_bIsHomeDir = bHome;
    return dir;
}

inline CUser Account(const std::string& strName, std::vector<CDirectory> grants)
{
    CUser user;
    user.m_strName = strName;
    user.m_DirectoryArray = std::move(grants);
    return user;
}
