#include "accounts/PasswordVerification.h"

#include "accounts/Argon2id.h"
#include "accounts/VerificationSlots.h"

#include <sodium.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// The verifiers made here: one lane, and salts and hashes of sensible size.
constexpr size_t MAX_SALT_BYTES = 64;
constexpr size_t MAX_HASH_BYTES = 64;
constexpr size_t MIN_SALT_BYTES = 8;
constexpr size_t MIN_HASH_BYTES = 16;

struct SVerifier
{
    uint32_t nMemoryKiB = 0;
    uint32_t nPasses = 0;
    uint32_t nLanes = 0;
    unsigned char salt[MAX_SALT_BYTES] = {};
    size_t nSaltBytes = 0;
    unsigned char hash[MAX_HASH_BYTES] = {};
    size_t nHashBytes = 0;
};

bool TakePrefix(std::string_view& text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool TakeNumber(std::string_view& text, uint32_t& nValue)
{
    uint64_t nNumber = 0;
    size_t nDigits = 0;
    while (nDigits < text.size() && text[nDigits] >= '0' && text[nDigits] <= '9') {
        nNumber = nNumber * 10 + static_cast<uint64_t>(text[nDigits] - '0');
        if (nNumber > std::numeric_limits<uint32_t>::max())
            return false;
        ++nDigits;
    }
    text.remove_prefix(nDigits);
    nValue = static_cast<uint32_t>(nNumber);
    return nDigits > 0;
}

bool TakeBase64(std::string_view text, unsigned char* pBytes, size_t nMax, size_t& nBytes)
{
    return !text.empty() && sodium_base642bin(pBytes, nMax, text.data(), text.size(), nullptr, &nBytes, nullptr,
                                              sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0;
}

// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>", base64
// without padding. FALSE for anything else.
bool ParseVerifier(std::string_view text, SVerifier& verifier)
{
    if (!TakePrefix(text, "$argon2id$v=19$m=") || !TakeNumber(text, verifier.nMemoryKiB) || !TakePrefix(text, ",t=") ||
        !TakeNumber(text, verifier.nPasses) || !TakePrefix(text, ",p=") || !TakeNumber(text, verifier.nLanes) ||
        !TakePrefix(text, "$"))
        return false;
    size_t nDollar = text.find('$');
    if (nDollar == std::string_view::npos)
        return false;
    return TakeBase64(text.substr(0, nDollar), verifier.salt, sizeof verifier.salt, verifier.nSaltBytes) &&
           TakeBase64(text.substr(nDollar + 1), verifier.hash, sizeof verifier.hash, verifier.nHashBytes) &&
           verifier.nSaltBytes >= MIN_SALT_BYTES && verifier.nHashBytes >= MIN_HASH_BYTES;
}

// The verifier's hash recomputed in the slot's working memory, which stays
// mapped while verifications follow one another (a fresh mapping for each
// one costs a page fault per page, and in one process those wait for each
// other).
bool VerifyInSlot(CVerificationTurn& turn, const SVerifier& verifier, const std::string& strGiven)
{
    const SArgon2Cost cost{verifier.nMemoryKiB, verifier.nPasses};
    const size_t nBytes = Argon2idWorkingBytes(cost);
    unsigned char* pMemory = nBytes ? turn.Memory(nBytes) : nullptr;
    if (!pMemory)
        return false;
    unsigned char computed[MAX_HASH_BYTES];
    bool bMatch = HashArgon2id(cost, strGiven, verifier.salt, verifier.nSaltBytes, computed, verifier.nHashBytes,
                               reinterpret_cast<uint64_t*>(pMemory)) &&
                  sodium_memcmp(computed, verifier.hash, verifier.nHashBytes) == 0;
    sodium_memzero(computed, sizeof computed);
    return bMatch;
}

std::atomic<uint64_t> g_nVerifications{0};

} // namespace

uint64_t VerificationsMade()
{
    return g_nVerifications.load();
}

bool VerifyPassword(const std::string& strVerifier, const std::string& strGiven)
{
    ++g_nVerifications;
    if (sodium_init() < 0)
        return false;
    // Each verification takes the memory its verifier asks for; only as many
    // run at once as there are cores, the others wait their turn.
    CVerificationTurn turn(CVerificationSlots::ForVerifications());
    SVerifier verifier;
    if (ParseVerifier(strVerifier, verifier) && verifier.nLanes == 1)
        return VerifyInSlot(turn, verifier, strGiven);
    // Any other form libsodium knows (several lanes, for one).
    return crypto_pwhash_str_verify(strVerifier.c_str(), strGiven.data(), strGiven.size()) == 0;
}
