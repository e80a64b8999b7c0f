#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The two encodings shared by users.dat and security.dat (little-endian):
// - string: length below 255 in one byte; up to 65533 as 0xFF and a 16-bit
//   length; longer as 0xFF, 0xFFFF and a 32-bit length; then the bytes.
// - count: 16-bit below 0xFFFF, otherwise 0xFFFF and a 32-bit count.

class CArchiveWriter
{
public:
    void WriteString(const std::string& str);
    void WriteCount(uint32_t nCount);
    void WriteInt32(int32_t n);

    const std::string& Data() const { return m_strData; }

private:
    void WriteUInt16(uint16_t n);
    void WriteUInt32(uint32_t n);

    std::string m_strData;
};

// Reads from bytes in memory. Every read fails, leaving the position as it
// was, when the data end too early, so a damaged file can never make the
// reader run past its end or allocate more than the file holds.
class CArchiveReader
{
public:
    explicit CArchiveReader(const std::string& strData) : m_strData(strData) {}

    bool ReadString(std::string& str);
    bool ReadCount(uint32_t& nCount);
    bool ReadInt32(int32_t& n);

    bool AtEnd() const { return m_nPos >= m_strData.size(); }
    size_t Remaining() const { return m_strData.size() - m_nPos; }

private:
    bool ReadUInt8(uint8_t& n);
    bool ReadUInt16(uint16_t& n);
    bool ReadUInt32(uint32_t& n);

    const std::string& m_strData;
    size_t m_nPos = 0;
};
