#pragma once
#include <cstddef>

// Memory mapped straight from the system, given back to it whole when the
// object goes: unlike the allocator's memory, none of it stays with the
// process once released. For large working buffers that come and go.
class CMappedMemory
{
public:
    CMappedMemory() = default;
    ~CMappedMemory();
    CMappedMemory(CMappedMemory&& other) noexcept;
    CMappedMemory& operator=(CMappedMemory&& other) noexcept;
    CMappedMemory(const CMappedMemory&) = delete;
    CMappedMemory& operator=(const CMappedMemory&) = delete;

    // Replaces the memory with at least nBytes of new, zeroed memory; FALSE
    // (and none at all) when the system has not that much.
    bool Allocate(size_t nBytes);
    void Release();
    unsigned char* Data() const { return m_pData; }
    size_t Size() const { return m_nSize; }

private:
    unsigned char* m_pData = nullptr;
    size_t m_nSize = 0;
};
