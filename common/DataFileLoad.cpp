#include "common/DataFileLoad.h"

#include <cerrno>

SDataFileLoad UnreadFileLoad(const std::string& strPath, int nError, const std::string& strReason)
{
    SDataFileLoad load;
    if (nError == ENOENT) {
        load.m_bMissing = true;
        return load;
    }
    load.m_bLoaded = false;
    load.m_strProblem = CannotReadText(strPath, strReason);
    return load;
}

std::string CannotReadText(const std::string& strPath, const std::string& strReason)
{
    return "cannot read " + strPath + ": " + strReason;
}

std::string DamagedText(const std::string& strPath)
{
    return strPath + " is damaged (it ends inside a record)";
}

std::string ForeignFileText(const std::string& strPath, const std::string& strHeader)
{
    return strPath + " is not a file of this server (it does not begin with \"" + strHeader + "\")";
}

std::string CannotSaveText(const std::string& strPath, const std::string& strReason)
{
    return "cannot save " + strPath + ": " + strReason;
}
