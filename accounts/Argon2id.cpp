/*
 * Computes an Argon2id hash with a single lane, in memory the caller supplies. The parameters,
 * password and salt are hashed with libsodium's BLAKE2b into a seed, which is stretched into the
 * first two blocks; FillArgon2Lane makes the rest, and the last block is hashed down to the
 * output. The caller first asks Argon2idWorkingBytes how much memory to provide, where 0 means
 * that the cost is refused.
 */
#include "accounts/Argon2id.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr uint32_t BLOCK_WORDS = 128;
constexpr size_t BLOCK_BYTES = size_t{BLOCK_WORDS} * 8;
constexpr uint32_t MIN_BLOCKS = 8; // two per segment
constexpr uint32_t VERSION_19 = 0x13;
constexpr uint32_t TYPE_ARGON2ID = 2;
constexpr size_t MAX_HASH_BYTES = 64;

using CBlockBytes = std::array<unsigned char, BLOCK_BYTES>;

void PutWord32(unsigned char* p, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(n >> (8 * i));
}

// Blocks are little-endian words, whatever this processor's order.
void BytesToBlock(const CBlockBytes& bytes, uint64_t* pBlock)
{
    for (size_t w = 0; w < BLOCK_WORDS; ++w) {
        uint64_t n = 0;
        // The highest byte goes in first, so byte 0 ends up lowest: bytes 01 02 and six zeros give
        // 0x0201.
        for (int i = 7; i >= 0; --i)
            n = n << 8 | bytes[8 * w + static_cast<size_t>(i)];
        pBlock[w] = n;
    }
}

void BlockToBytes(const uint64_t* pBlock, CBlockBytes& bytes)
{
    for (size_t w = 0; w < BLOCK_WORDS; ++w) {
        for (int i = 0; i < 8; ++i)
            bytes[8 * w + static_cast<size_t>(i)] = static_cast<unsigned char>(pBlock[w] >> (8 * i));
    }
}

void Update(crypto_generichash_blake2b_state& state, const unsigned char* p, size_t n)
{
    crypto_generichash_blake2b_update(&state, p, n);
}

void UpdateWord32(crypto_generichash_blake2b_state& state, uint32_t n)
{
    unsigned char bytes[4];
    PutWord32(bytes, n);
    Update(state, bytes, sizeof bytes);
}

// H': BLAKE2b stretched to nOut bytes of output, any length from 1 up.
void LongHash(unsigned char* pOut, size_t nOut, const unsigned char* pIn, size_t nIn)
{
    crypto_generichash_blake2b_state state;
    unsigned char chain[64];
    size_t nFirst = nOut <= 64 ? nOut : 64;
    crypto_generichash_blake2b_init(&state, nullptr, 0, nFirst);
    // The wanted length is hashed ahead of the input, so a shorter output is not just the start of
    // a longer one.
    UpdateWord32(state, static_cast<uint32_t>(nOut));
    Update(state, pIn, nIn);
    crypto_generichash_blake2b_final(&state, chain, nFirst);
    if (nOut <= 64) {
        std::copy(chain, chain + nOut, pOut);
        sodium_memzero(chain, sizeof chain);
        return;
    }
    // Half of each 64-byte link is output, then the last link whole.
    for (; nOut > 64; pOut += 32, nOut -= 32) {
        // For 1024 bytes the loop gives 30 pieces of 32 and leaves 64 for the final copy; for 72
        // it gives one piece, and the last link is 40 bytes long.
        std::copy(chain, chain + 32, pOut);
        crypto_generichash_blake2b(chain, nOut - 32 > 64 ? 64 : nOut - 32, chain, 64, nullptr, 0);
    }
    std::copy(chain, chain + nOut, pOut);
    sodium_memzero(chain, sizeof chain);
}

} // namespace

size_t Argon2idWorkingBytes(const SArgon2Cost& cost)
{
    if (cost.nMemoryKiB < MIN_BLOCKS || cost.nPasses == 0)
        return 0;
    // One block per KiB, rounded down to a multiple of the four segments: 4099 KiB gives 4096
    // blocks.
    return static_cast<size_t>(cost.nMemoryKiB / 4 * 4) * BLOCK_BYTES;
}

bool HashArgon2id(const SArgon2Cost& cost, std::string_view password, const unsigned char* pSalt, size_t nSalt,
                  unsigned char* pHash, size_t nHash, uint64_t* pMemory, EArgon2Build build)
{
    const uint32_t nBlocks = static_cast<uint32_t>(Argon2idWorkingBytes(cost) / BLOCK_BYTES);
    if (nBlocks == 0 || nHash < 4 || nHash > MAX_HASH_BYTES || password.size() > std::numeric_limits<uint32_t>::max() ||
        nSalt < 8 || nSalt > std::numeric_limits<uint32_t>::max())
        return false;

    // H0 over the parameters and inputs, then the lane's first two blocks.
    crypto_generichash_blake2b_state state;
    crypto_generichash_blake2b_init(&state, nullptr, 0, 64);
    // The leading 1 is the number of lanes. The memory cost goes in unrounded, so 4096 and 4099
    // KiB give different seeds though both fill 4096 blocks.
    for (uint32_t n : {1u, static_cast<uint32_t>(nHash), cost.nMemoryKiB, cost.nPasses, VERSION_19, TYPE_ARGON2ID})
        UpdateWord32(state, n);
    // Each length goes in before its data as 32 bits, which keeps the boundary between password
    // and salt unambiguous and is why longer inputs were refused above.
    UpdateWord32(state, static_cast<uint32_t>(password.size()));
    Update(state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
    UpdateWord32(state, static_cast<uint32_t>(nSalt));
    Update(state, pSalt, nSalt);
    UpdateWord32(state, 0); // no secret
    UpdateWord32(state, 0); // no associated data
    unsigned char seed[72];
    crypto_generichash_blake2b_final(&state, seed, 64);
    CBlockBytes bytes;
    for (uint32_t nBlock : {0u, 1u}) {
        PutWord32(seed + 64, nBlock);
        PutWord32(seed + 68, 0); // the lane
        LongHash(bytes.data(), bytes.size(), seed, sizeof seed);
        BytesToBlock(bytes, pMemory + size_t{nBlock} * BLOCK_WORDS);
    }
    sodium_memzero(seed, sizeof seed);

    FillArgon2Lane(build, pMemory, nBlocks, cost.nPasses);

    // With one lane its last block is already the final one; several lanes would need their last
    // blocks XORed together first.
    BlockToBytes(pMemory + static_cast<size_t>(nBlocks - 1) * BLOCK_WORDS, bytes);
    LongHash(pHash, nHash, bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return true;
}
