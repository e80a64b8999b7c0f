#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

struct SOpenCount
{
    int nReaders = 0;
    bool bWriter = false;
};

// Every file this process has open for a transfer.
std::mutex g_OpenFilesLock;
std::map<std::pair<uint64_t, uint64_t>, SOpenCount> g_OpenFiles;

} // namespace

CFile::~CFile()
{
    Close();
}

bool CFile::Register(bool bWriter)
{
    struct stat info;
    if (::fstat(m_hFile, &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    m_nDevice = static_cast<uint64_t>(info.st_dev);
    m_nInode = static_cast<uint64_t>(info.st_ino);
    std::lock_guard<std::mutex> lock(g_OpenFilesLock);
    SOpenCount& count = g_OpenFiles[{m_nDevice, m_nInode}];
    bool bBusy = count.bWriter || (bWriter && count.nReaders > 0);
    if (bBusy) {
        if (!count.bWriter && count.nReaders == 0)
            g_OpenFiles.erase({m_nDevice, m_nInode});
        return false;
    }
    if (bWriter)
        count.bWriter = true;
    else
        ++count.nReaders;
    m_bWriter = bWriter;
    return true;
}

bool CFile::OpenForReading(const std::string& strPath)
{
    Close();
    m_hFile = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_hFile < 0)
        return false;
    if (!Register(false)) {
        ::close(m_hFile);
        m_hFile = -1;
        return false;
    }
    return true;
}

bool CFile::OpenForWriting(const std::string& strPath)
{
    Close();
    m_hFile = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_hFile < 0)
        return false;
    if (!Register(true)) {
        ::close(m_hFile);
        m_hFile = -1;
        return false;
    }
    return true;
}

void CFile::Close()
{
    if (m_hFile < 0)
        return;
    ::close(m_hFile);
    m_hFile = -1;
    std::lock_guard<std::mutex> lock(g_OpenFilesLock);
    auto entry = g_OpenFiles.find({m_nDevice, m_nInode});
    if (entry == g_OpenFiles.end())
        return;
    if (m_bWriter)
        entry->second.bWriter = false;
    else
        --entry->second.nReaders;
    if (!entry->second.bWriter && entry->second.nReaders <= 0)
        g_OpenFiles.erase(entry);
}

uint64_t CFile::GetLength() const
{
    struct stat info;
    if (::fstat(m_hFile, &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool CFile::SetLength(uint64_t nLength)
{
    return ::ftruncate(m_hFile, static_cast<off_t>(nLength)) == 0;
}

bool CFile::SeekToEnd()
{
    return ::lseek(m_hFile, 0, SEEK_END) >= 0;
}

bool CFile::Write(const void* pData, size_t nLength)
{
    const char* pNext = static_cast<const char*>(pData);
    while (nLength > 0) {
        ssize_t n = ::write(m_hFile, pNext, nLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pNext += n;
        nLength -= static_cast<size_t>(n);
    }
    return true;
}

int64_t CFile::ReadAt(void* pBuffer, size_t nLength, uint64_t nOffset)
{
    for (;;) {
        ssize_t n = ::pread(m_hFile, pBuffer, nLength, static_cast<off_t>(nOffset));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}
