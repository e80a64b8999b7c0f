#include "platform/FileSystem.h"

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

bool GetLocalFileSize(const std::string& strPath, uint64_t& nSize)
{
    struct stat info;
    if (::stat(strPath.c_str(), &info) != 0)
        return false;
    nSize = static_cast<uint64_t>(info.st_size);
    return true;
}
