#include "platform/MappedMemory.h"

#include <sys/mman.h>
#include <utility>

CMappedMemory::~CMappedMemory()
{
    Release();
}

CMappedMemory::CMappedMemory(CMappedMemory&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)), m_nSize(std::exchange(other.m_nSize, 0))
{
}

CMappedMemory& CMappedMemory::operator=(CMappedMemory&& other) noexcept
{
    if (this != &other) {
        Release();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

bool CMappedMemory::Allocate(size_t nBytes)
{
    Release();
    if (nBytes == 0)
        return false;
    void* pData = ::mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pData == MAP_FAILED)
        return false;
    m_pData = static_cast<unsigned char*>(pData);
    m_nSize = nBytes;
    return true;
}

void CMappedMemory::Release()
{
    if (m_pData)
        ::munmap(m_pData, m_nSize);
    m_pData = nullptr;
    m_nSize = 0;
}
