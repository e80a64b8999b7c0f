#include "accounts/PasswordVerification.h"

#include "accounts/VerificationSlots.h"

#include <argon2.h>
#include <sodium.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// The verifiers made here: one lane, and salts and hashes of sensible size.
constexpr uint32_t ARGON2_VERSION_19 = 0x13;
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
    return !text.empty() &&
           sodium_base642bin(pBytes, nMax, text.data(), text.size(), nullptr, &nBytes, nullptr,
                             sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0;
}

// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>", base64
// without padding. FALSE for anything else.
bool ParseVerifier(std::string_view text, SVerifier& verifier)
{
    if (!TakePrefix(text, "$argon2id$v=19$m=") || !TakeNumber(text, verifier.nMemoryKiB) ||
        !TakePrefix(text, ",t=") || !TakeNumber(text, verifier.nPasses) || !TakePrefix(text, ",p=") ||
        !TakeNumber(text, verifier.nLanes) || !TakePrefix(text, "$"))
        return false;
    size_t nDollar = text.find('$');
    if (nDollar == std::string_view::npos)
        return false;
    return TakeBase64(text.substr(0, nDollar), verifier.salt, sizeof verifier.salt, verifier.nSaltBytes) &&
           TakeBase64(text.substr(nDollar + 1), verifier.hash, sizeof verifier.hash, verifier.nHashBytes) &&
           verifier.nSaltBytes >= MIN_SALT_BYTES && verifier.nHashBytes >= MIN_HASH_BYTES;
}

// The working memory Argon2 asks for comes from the verification's slot
// (Argon2's callbacks carry no context of their own, hence the thread's).
thread_local CVerificationTurn* t_pTurn = nullptr;

int AllocateFromSlot(uint8_t** ppMemory, size_t nBytes)
{
    *ppMemory = t_pTurn ? t_pTurn->Memory(nBytes) : nullptr;
    return *ppMemory ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}

void KeepInSlot(uint8_t*, size_t)
{
    // The slot keeps it for the next verification (Argon2 has wiped it).
}

bool VerifyInSlot(CVerificationTurn& turn, SVerifier& verifier, const std::string& strGiven)
{
    unsigned char computed[MAX_HASH_BYTES];
    argon2_context context{};
    context.out = computed;
    context.outlen = static_cast<uint32_t>(verifier.nHashBytes);
    context.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(strGiven.data()));
    context.pwdlen = static_cast<uint32_t>(strGiven.size());
    context.salt = verifier.salt;
    context.saltlen = static_cast<uint32_t>(verifier.nSaltBytes);
    context.t_cost = verifier.nPasses;
    context.m_cost = verifier.nMemoryKiB;
    context.lanes = verifier.nLanes;
    context.threads = 1;
    context.version = ARGON2_VERSION_19;
    context.allocate_cbk = AllocateFromSlot;
    context.free_cbk = KeepInSlot;
    context.flags = ARGON2_DEFAULT_FLAGS; // the given text is the caller's: not wiped here
    t_pTurn = &turn;
    int nResult = argon2_verify_ctx(&context, reinterpret_cast<const char*>(verifier.hash), Argon2_id);
    t_pTurn = nullptr;
    sodium_memzero(computed, sizeof computed);
    return nResult == ARGON2_OK;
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
    // Alone, libsodium's verification is the fastest (about twice the
    // portable one's speed). With others it is not: it maps and unmaps its
    // memory every time, and in one process those calls wait for each other,
    // so then the verification runs in the slot's memory.
    SVerifier verifier;
    if (!turn.IsAlone() && strGiven.size() <= std::numeric_limits<uint32_t>::max() &&
        ParseVerifier(strVerifier, verifier) && verifier.nLanes == 1)
        return VerifyInSlot(turn, verifier, strGiven);
    // Any form libsodium knows.
    return crypto_pwhash_str_verify(strVerifier.c_str(), strGiven.data(), strGiven.size()) == 0;
}
