#pragma once
#include "accounts/Argon2Fill.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The cost of an Argon2id hash with one lane: memory in KiB and passes.
struct SArgon2Cost
{
    uint32_t nMemoryKiB = 0;
    uint32_t nPasses = 0;
};

// Working memory an Argon2id hash of this cost needs, in bytes; 0 when no
// hash of that cost exists (less than 8 KiB, no pass).
size_t Argon2idWorkingBytes(const SArgon2Cost& cost);

// Argon2id (version 0x13, one lane, no secret or associated data) of the
// password and salt into nHash bytes (4 to 64 here), in the working memory
// given (Argon2idWorkingBytes long, 64-byte aligned, any content), with the
// given build of the fill. FALSE when the cost or a length is out of range.
bool HashArgon2id(const SArgon2Cost& cost, std::string_view password, const unsigned char* pSalt, size_t nSalt,
                  unsigned char* pHash, size_t nHash, uint64_t* pMemory, EArgon2Build build = FastestArgon2Build());
