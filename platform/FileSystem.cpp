#include "platform/FileSystem.h"
#include "platform/StatInfo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local SNameLookups t_Lookups;

void CountLookup(size_t nBytes)
{
    ++t_Lookups.nCalls;
    t_Lookups.nBytes += nBytes;
}

// A folder handle for walking (O_PATH: no right to read it is needed); -1
// when the name is no folder there or cannot be opened.
int OpenFolderAt(int hFolder, const char* pName, bool bFollow)
{
    CountLookup(std::char_traits<char>::length(pName));
    return ::openat(hFolder, pName, O_PATH | O_DIRECTORY | O_CLOEXEC | (bFollow ? 0 : O_NOFOLLOW));
}

// The folders below hFolder named by the segments, each inside the one
// before, removed again from the deepest up (each one was made by us, so
// its ".." is the folder it was made in).
void RemoveMadeFolders(int hDeepest, const std::vector<std::string>& made)
{
    int hFolder = hDeepest;
    for (size_t n = made.size(); n-- > 0;) {
        int hParent = OpenFolderAt(hFolder, "..", false);
        ::close(hFolder);
        if (hParent < 0)
            return;
        CountLookup(made[n].size());
        ::unlinkat(hParent, made[n].c_str(), AT_REMOVEDIR);
        hFolder = hParent;
    }
    ::close(hFolder);
}

} // namespace

SNameLookups NameLookupsOfThisThread()
{
    return t_Lookups;
}

size_t CountExistingSegments(const std::string& strFolder, const std::vector<std::string>& segments)
{
    int hFolder = OpenFolderAt(AT_FDCWD, strFolder.c_str(), true);
    if (hFolder < 0)
        return 0;
    size_t nExisting = 0;
    for (const std::string& strSegment : segments) {
        int hNext = OpenFolderAt(hFolder, strSegment.c_str(), true);
        if (hNext < 0) {
            // Something that is no folder still exists (a file, say); the
            // walk cannot go on below it.
            struct stat status;
            CountLookup(strSegment.size());
            if (::fstatat(hFolder, strSegment.c_str(), &status, 0) == 0)
                ++nExisting;
            break;
        }
        ::close(hFolder);
        hFolder = hNext;
        ++nExisting;
    }
    ::close(hFolder);
    return nExisting;
}

bool CreateFolderPath(const std::string& strPath)
{
    CountLookup(strPath.size());
    if (::mkdir(strPath.c_str(), 0755) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // Something above is missing: walk down from the top to the deepest
    // folder there is, then make the rest, each inside the one before.
    std::vector<std::string> segments;
    for (size_t nStart = 0; nStart < strPath.size();) {
        size_t nEnd = strPath.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = strPath.size();
        if (nEnd > nStart)
            segments.push_back(strPath.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    const bool bAbsolute = !strPath.empty() && strPath[0] == '/';
    int hFolder = OpenFolderAt(AT_FDCWD, bAbsolute ? "/" : ".", true);
    size_t n = 0;
    for (; n < segments.size() && hFolder >= 0; ++n) {
        int hNext = OpenFolderAt(hFolder, segments[n].c_str(), true);
        if (hNext < 0)
            break;
        ::close(hFolder);
        hFolder = hNext;
    }
    if (hFolder < 0)
        return false;
    std::vector<std::string> made;
    for (; n < segments.size(); ++n) {
        const char* pName = segments[n].c_str();
        CountLookup(segments[n].size());
        if (::mkdirat(hFolder, pName, 0755) != 0) {
            RemoveMadeFolders(hFolder, made);
            return false;
        }
        int hNext = OpenFolderAt(hFolder, pName, false);
        if (hNext < 0) {
            ::unlinkat(hFolder, pName, AT_REMOVEDIR);
            RemoveMadeFolders(hFolder, made);
            return false;
        }
        made.push_back(segments[n]);
        ::close(hFolder);
        hFolder = hNext;
    }
    ::close(hFolder);
    return true;
}

bool CreatePrivateFile(const std::string& strPath)
{
    int hFile = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (hFile < 0)
        return false;
    ::close(hFile);
    return true;
}

bool DeleteLocalFile(const std::string& strPath)
{
    return ::unlink(strPath.c_str()) == 0;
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
    CountLookup(strPath.size());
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
