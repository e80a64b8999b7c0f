#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A temporary file is "<file>.tmp-" and this many letters or digits.
const char TEMPORARY_MARK[] = ".tmp-";
constexpr size_t TEMPORARY_RANDOM_LENGTH = 6;
constexpr int NAME_ATTEMPTS = 100;
const char NAME_CHARACTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool WriteAll(int hFile, const std::string& strContent)
{
    size_t nDone = 0;
    while (nDone < strContent.size()) {
        ssize_t n = ::write(hFile, strContent.data() + nDone, strContent.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& strPath)
{
    size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
}

std::string NameOf(const std::string& strPath)
{
    size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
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

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsTemporaryName(const std::string& strEntry, const std::string& strFileName)
{
    const std::string strPrefix = strFileName + TEMPORARY_MARK;
    if (strEntry.size() != strPrefix.size() + TEMPORARY_RANDOM_LENGTH ||
        strEntry.compare(0, strPrefix.size(), strPrefix) != 0)
        return false;
    for (size_t n = strPrefix.size(); n < strEntry.size(); ++n) {
        if (!IsNameCharacter(strEntry[n]))
            return false;
    }
    return true;
}

std::string RandomTemporaryPath(const std::string& strPath)
{
    unsigned char random[TEMPORARY_RANDOM_LENGTH] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(std::rand());
    }
    std::string strTemp = strPath + TEMPORARY_MARK;
    for (unsigned char byte : random)
        strTemp += NAME_CHARACTERS[byte % (sizeof NAME_CHARACTERS - 1)];
    return strTemp;
}

// Gives an unnamed file (O_TMPFILE) a temporary name in its folder.
bool LinkTemporary(int hFile, const std::string& strPath, std::string& strTemp)
{
    const std::string strSelf = "/proc/self/fd/" + std::to_string(hFile);
    for (int nAttempt = 0; nAttempt < NAME_ATTEMPTS; ++nAttempt) {
        strTemp = RandomTemporaryPath(strPath);
        if (::linkat(AT_FDCWD, strSelf.c_str(), AT_FDCWD, strTemp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Where the file system has no unnamed files: a new file under a fresh
// temporary name.
int CreateNamedTemporary(const std::string& strPath, std::string& strTemp)
{
    for (int nAttempt = 0; nAttempt < NAME_ATTEMPTS; ++nAttempt) {
        strTemp = RandomTemporaryPath(strPath);
        int hFile = ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (hFile >= 0 || errno != EEXIST)
            return hFile;
    }
    return -1;
}

// Writes the content to a new temporary file beside strPath, flushed to
// disk and named (strTemp); gives its handle, which holds the file locked
// until it is closed, or -1 with the system's error number in nError. An
// unnamed file (O_TMPFILE) gets its name only once it is complete, so a save
// killed while writing leaves nothing behind; without one the file is named
// from the start.
int WriteTemporary(const std::string& strPath, const std::string& strContent, bool bUnnamed, std::string& strTemp,
                   int& nError)
{
    int hFile = bUnnamed ? ::open(FolderOf(strPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR)
                         : CreateNamedTemporary(strPath, strTemp);
    if (hFile < 0) {
        nError = errno;
        return -1;
    }
    bool bNamed = !bUnnamed;
    // The clean-up of another process leaves a locked file alone.
    ::flock(hFile, LOCK_EX);
    // Data files hold account secrets: readable by the owner only.
    ::fchmod(hFile, S_IRUSR | S_IWUSR);
    bool bOk = WriteAll(hFile, strContent) && ::fsync(hFile) == 0;
    if (bOk && bUnnamed)
        bOk = bNamed = LinkTemporary(hFile, strPath, strTemp);
    if (!bOk) {
        nError = errno;
        if (bNamed)
            ::unlink(strTemp.c_str());
        ::close(hFile);
        return -1;
    }
    return hFile;
}

// Removes one leftover if no save holds it (a save keeps its temporary file
// locked until the rename, and a killed process holds no lock).
void RemoveIfAbandoned(int hFolder, const char* pName)
{
    int hFile = ::openat(hFolder, pName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (hFile < 0)
        return;
    struct stat opened = {};
    struct stat named = {};
    if (::fstat(hFile, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(hFile, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(hFolder, pName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        ::unlinkat(hFolder, pName, 0);
    ::close(hFile);
}

} // namespace

void RemoveInterruptedSaves(const std::string& strPath)
{
    const std::string strFileName = NameOf(strPath);
    DIR* pFolder = ::opendir(FolderOf(strPath).c_str());
    if (!pFolder)
        return;
    while (dirent* pEntry = ::readdir(pFolder)) {
        if (IsTemporaryName(pEntry->d_name, strFileName))
            RemoveIfAbandoned(::dirfd(pFolder), pEntry->d_name);
    }
    ::closedir(pFolder);
}

bool ReplaceFileAtomically(const std::string& strPath, const std::string& strContent, int* pnError)
{
    RemoveInterruptedSaves(strPath);
    std::string strTemp;
    int nError = 0;
    int hFile = WriteTemporary(strPath, strContent, true, strTemp, nError);
    if (hFile < 0)
        hFile = WriteTemporary(strPath, strContent, false, strTemp, nError);
    if (hFile < 0) {
        if (pnError)
            *pnError = nError;
        return false;
    }
    bool bOk = ::rename(strTemp.c_str(), strPath.c_str()) == 0;
    if (!bOk) {
        if (pnError)
            *pnError = errno;
        ::unlink(strTemp.c_str());
    }
    // The data reached the disk with the fsync; the close only drops the lock.
    ::close(hFile);
    if (bOk)
        SyncFolder(FolderOf(strPath));
    return bOk;
}

bool ReadWholeFile(const std::string& strPath, std::string& strContent, int* pnError)
{
    strContent.clear();
    int hFile = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0) {
        if (pnError)
            *pnError = errno;
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(hFile, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (pnError)
                *pnError = errno;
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
