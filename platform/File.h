#pragma once
#include <cstdint>
#include <string>

// A local file opened for one transfer. Opens follow an in-process table of
// open files (by device and inode): any number of readers may share a file,
// but a writer excludes everyone else, and nobody can read a file that is
// being written.
class CFile
{
public:
    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool OpenForReading(const std::string& strPath);
    // Creates the file if missing; never truncates on its own.
    bool OpenForWriting(const std::string& strPath);
    void Close();
    bool IsOpen() const { return m_hFile >= 0; }

    int Handle() const { return m_hFile; }
    uint64_t GetLength() const;
    bool SetLength(uint64_t nLength);
    bool SeekToEnd();
    // Writes all bytes; FALSE on any failure (a full disk among them).
    bool Write(const void* pData, size_t nLength);
    // Reads at an offset; bytes read, 0 at the end, -1 on failure.
    int64_t ReadAt(void* pBuffer, size_t nLength, uint64_t nOffset);

private:
    bool Register(bool bWriter);

    int m_hFile = -1;
    bool m_bWriter = false;
    uint64_t m_nDevice = 0;
    uint64_t m_nInode = 0;
};
