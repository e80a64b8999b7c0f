#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int hFile, const std::string& strContent)
{
    size_t nDone = 0;
    while (nDone < strContent.size()) {
        ssize_t n = ::write(hFile, strContent.data() + nDone, strContent.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& strPath)
{
    size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
}

// The rename is only durable once the folder entry itself is on disk.
void SyncFolder(const std::string& strFolder)
{
    int hFolder = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hFolder >= 0) {
        ::fsync(hFolder);
        ::close(hFolder);
    }
}

} // namespace

bool ReplaceFileAtomically(const std::string& strPath, const std::string& strContent)
{
    std::string strTemp = strPath + ".XXXXXX";
    int hFile = ::mkstemp(strTemp.data());
    if (hFile < 0)
        return false;
    // Data files hold account secrets: readable by the owner only.
    ::fchmod(hFile, S_IRUSR | S_IWUSR);
    bool bOk = WriteAll(hFile, strContent) && ::fsync(hFile) == 0;
    bOk = (::close(hFile) == 0) && bOk;
    if (bOk && ::rename(strTemp.c_str(), strPath.c_str()) == 0) {
        SyncFolder(FolderOf(strPath));
        return true;
    }
    ::unlink(strTemp.c_str());
    return false;
}

bool ReadWholeFile(const std::string& strPath, std::string& strContent)
{
    strContent.clear();
    int hFile = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0)
        return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(hFile, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(hFile);
            return false;
        }
        if (n == 0)
            break;
        strContent.append(buffer, static_cast<size_t>(n));
    }
    ::close(hFile);
    return true;
}
