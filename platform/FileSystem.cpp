#include "platform/FileSystem.h"
#include "platform/StatInfo.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

bool DeleteLocalFile(const std::string& strPath)
{
    return ::unlink(strPath.c_str()) == 0;
}

bool CreateLocalFolder(const std::string& strPath)
{
    return ::mkdir(strPath.c_str(), 0755) == 0;
}

bool CreatePrivateFolderPath(const std::string& strPath)
{
    std::string strSoFar;
    size_t nStart = 0;
    while (nStart <= strPath.size()) {
        size_t nSlash = strPath.find('/', nStart);
        if (nSlash == std::string::npos)
            nSlash = strPath.size();
        strSoFar = strPath.substr(0, nSlash);
        nStart = nSlash + 1;
        if (!strSoFar.empty() && ::mkdir(strSoFar.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat status = {};
    return ::stat(strPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

ERemoveFolder RemoveLocalFolder(const std::string& strPath)
{
    if (::rmdir(strPath.c_str()) == 0)
        return ERemoveFolder::Removed;
    return (errno == ENOTEMPTY || errno == EEXIST) ? ERemoveFolder::NotEmpty : ERemoveFolder::Failed;
}

bool MoveLocalPath(const std::string& strFrom, const std::string& strTo)
{
    return ::rename(strFrom.c_str(), strTo.c_str()) == 0;
}

void DescribeStat(const struct stat& status, SPathInfo& info)
{
    info.bFolder = S_ISDIR(status.st_mode);
    info.nSize = status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size);
    info.tModified = status.st_mtime;
}

bool GetPathInfo(const std::string& strPath, SPathInfo& info)
{
    struct stat status;
    if (::stat(strPath.c_str(), &status) != 0)
        return false;
    DescribeStat(status, info);
    return true;
}

bool PathExists(const std::string& strPath)
{
    SPathInfo ignored;
    return GetPathInfo(strPath, ignored);
}

bool GetLocalFileSize(const std::string& strPath, uint64_t& nSize)
{
    SPathInfo info;
    if (!GetPathInfo(strPath, info))
        return false;
    nSize = info.nSize;
    return true;
}
