#include "common/Archive.h"

void CArchiveWriter::WriteUInt16(uint16_t n)
{
    m_strData.push_back(static_cast<char>(n & 0xFF));
    m_strData.push_back(static_cast<char>(n >> 8));
}

void CArchiveWriter::WriteUInt32(uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        m_strData.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

void CArchiveWriter::WriteInt32(int32_t n)
{
    WriteUInt32(static_cast<uint32_t>(n));
}

void CArchiveWriter::WriteString(const std::string& str)
{
    size_t nLength = str.size();
    if (nLength < 0xFF) {
        m_strData.push_back(static_cast<char>(nLength));
    } else if (nLength < 0xFFFE) {
        m_strData.push_back(static_cast<char>(0xFF));
        WriteUInt16(static_cast<uint16_t>(nLength));
    } else {
        m_strData.push_back(static_cast<char>(0xFF));
        WriteUInt16(0xFFFF);
        WriteUInt32(static_cast<uint32_t>(nLength));
    }
    m_strData += str;
}

void CArchiveWriter::WriteCount(uint32_t nCount)
{
    if (nCount < 0xFFFF) {
        WriteUInt16(static_cast<uint16_t>(nCount));
    } else {
        WriteUInt16(0xFFFF);
        WriteUInt32(nCount);
    }
}

bool CArchiveReader::ReadUInt8(uint8_t& n)
{
    if (Remaining() < 1)
        return false;
    n = static_cast<uint8_t>(m_strData[m_nPos]);
    m_nPos += 1;
    return true;
}

bool CArchiveReader::ReadUInt16(uint16_t& n)
{
    if (Remaining() < 2)
        return false;
    n = static_cast<uint16_t>(static_cast<uint8_t>(m_strData[m_nPos]) | static_cast<uint8_t>(m_strData[m_nPos + 1])
                                                                            << 8);
    m_nPos += 2;
    return true;
}

bool CArchiveReader::ReadUInt32(uint32_t& n)
{
    if (Remaining() < 4)
        return false;
    n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<uint8_t>(m_strData[m_nPos + i])) << (8 * i);
    m_nPos += 4;
    return true;
}

bool CArchiveReader::ReadInt32(int32_t& n)
{
    uint32_t nValue = 0;
    if (!ReadUInt32(nValue))
        return false;
    n = static_cast<int32_t>(nValue);
    return true;
}

bool CArchiveReader::ReadString(std::string& str)
{
    size_t nStart = m_nPos;
    uint8_t nShort = 0;
    if (!ReadUInt8(nShort))
        return false;
    uint32_t nLength = nShort;
    if (nShort == 0xFF) {
        uint16_t nMedium = 0;
        if (!ReadUInt16(nMedium)) {
            m_nPos = nStart;
            return false;
        }
        nLength = nMedium;
        if (nMedium == 0xFFFF && !ReadUInt32(nLength)) {
            m_nPos = nStart;
            return false;
        }
    }
    if (Remaining() < nLength) {
        m_nPos = nStart;
        return false;
    }
    str.assign(m_strData, m_nPos, nLength);
    m_nPos += nLength;
    return true;
}

bool CArchiveReader::ReadCount(uint32_t& nCount)
{
    size_t nStart = m_nPos;
    uint16_t nShort = 0;
    if (!ReadUInt16(nShort))
        return false;
    nCount = nShort;
    if (nShort == 0xFFFF && !ReadUInt32(nCount)) {
        m_nPos = nStart;
        return false;
    }
    return true;
}
