#include "accounts/Argon2id.h"
#include "platform/MappedMemory.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <string>
#include <vector>

namespace {

struct SHashCase
{
    const char* pName;
    uint32_t nMemoryKiB;
    uint32_t nPasses;
    size_t nPasswordBytes;
    size_t nHashBytes;
};

// Costs at the edges of the fill (the least memory, a size that is no
// multiple of four blocks, one pass, segments shorter and longer than one
// block of references) and the login's own, passwords and hashes of several
// lengths.
const std::vector<SHashCase> HASH_CASES = {
    {"least memory, one pass", 8, 1, 8, 32},
    {"memory not a multiple of four blocks", 1031, 2, 0, 16},
    {"segments of one reference block", 512, 3, 1, 64},
    {"segments longer than a reference block", 1200, 1, 100, 33},
    {"the login's cost", 7168, 5, 16, 32},
    {"an older cost", 19456, 2, 40, 32},
};

std::string RandomText(size_t nBytes)
{
    std::string text(nBytes, '\0');
    randombytes_buf(text.data(), text.size());
    return text;
}

} // namespace

// Every build this processor runs gives libsodium's hash, byte for byte.
TEST(Argon2id, EveryBuildHashesAsLibsodiumDoes)
{
    ASSERT_GE(sodium_init(), 0);
    const std::vector<EArgon2Build> builds = RunnableArgon2Builds();
    ASSERT_FALSE(builds.empty());
    EXPECT_EQ(builds.back(), FastestArgon2Build());
    for (const SHashCase& test : HASH_CASES) {
        const SArgon2Cost cost{test.nMemoryKiB, test.nPasses};
        CMappedMemory memory;
        ASSERT_TRUE(memory.Allocate(Argon2idWorkingBytes(cost)));
        const std::string strPassword = RandomText(test.nPasswordBytes);
        unsigned char salt[crypto_pwhash_SALTBYTES];
        randombytes_buf(salt, sizeof salt);
        std::vector<unsigned char> expected(test.nHashBytes);
        ASSERT_EQ(crypto_pwhash(expected.data(), expected.size(), strPassword.data(), strPassword.size(), salt,
                                test.nPasses, size_t{test.nMemoryKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13),
                  0)
            << test.pName;
        for (EArgon2Build build : builds) {
            SCOPED_TRACE(std::string(test.pName) + ", " + Argon2BuildName(build));
            std::vector<unsigned char> hash(test.nHashBytes);
            ASSERT_TRUE(HashArgon2id(cost, strPassword, salt, sizeof salt, hash.data(), hash.size(),
                                     reinterpret_cast<uint64_t*>(memory.Data()), build));
            EXPECT_EQ(hash, expected);
        }
    }
}

// Salts of other lengths than libsodium makes: its verification of a
// verifier written with our hash accepts the password and no other.
TEST(Argon2id, SaltsOfAnyLengthAgreeWithLibsodiumsVerification)
{
    ASSERT_GE(sodium_init(), 0);
    const SArgon2Cost cost{64, 2};
    CMappedMemory memory;
    ASSERT_TRUE(memory.Allocate(Argon2idWorkingBytes(cost)));
    for (size_t nSalt : {8u, 9u, 31u, 64u}) {
        std::vector<unsigned char> salt(nSalt);
        randombytes_buf(salt.data(), salt.size());
        unsigned char hash[32];
        ASSERT_TRUE(HashArgon2id(cost, "pass word", salt.data(), salt.size(), hash, sizeof hash,
                                 reinterpret_cast<uint64_t*>(memory.Data())));
        auto Base64 = [](const unsigned char* p, size_t n) {
            std::string text(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
            sodium_bin2base64(text.data(), text.size(), p, n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
            text.resize(text.find('\0'));
            return text;
        };
        const std::string strVerifier =
            "$argon2id$v=19$m=64,t=2,p=1$" + Base64(salt.data(), salt.size()) + "$" + Base64(hash, sizeof hash);
        SCOPED_TRACE(strVerifier);
        EXPECT_EQ(crypto_pwhash_str_verify(strVerifier.c_str(), "pass word", 9), 0);
        EXPECT_NE(crypto_pwhash_str_verify(strVerifier.c_str(), "pass wore", 9), 0);
    }
}

// No hash for costs and lengths Argon2 has none for.
TEST(Argon2id, CostsAndLengthsOutOfRangeGiveNoHash)
{
    EXPECT_EQ(Argon2idWorkingBytes({7, 1}), 0u);
    EXPECT_EQ(Argon2idWorkingBytes({8, 0}), 0u);
    EXPECT_EQ(Argon2idWorkingBytes({1031, 1}), 1028u * 1024);
    CMappedMemory memory;
    ASSERT_TRUE(memory.Allocate(Argon2idWorkingBytes({8, 1})));
    uint64_t* pMemory = reinterpret_cast<uint64_t*>(memory.Data());
    const unsigned char salt[16] = {};
    unsigned char hash[65];
    EXPECT_FALSE(HashArgon2id({7, 1}, "pw", salt, sizeof salt, hash, 32, pMemory));
    EXPECT_FALSE(HashArgon2id({8, 0}, "pw", salt, sizeof salt, hash, 32, pMemory));
    EXPECT_FALSE(HashArgon2id({8, 1}, "pw", salt, 7, hash, 32, pMemory));
    EXPECT_FALSE(HashArgon2id({8, 1}, "pw", salt, sizeof salt, hash, 3, pMemory));
    EXPECT_FALSE(HashArgon2id({8, 1}, "pw", salt, sizeof salt, hash, 65, pMemory));
    EXPECT_TRUE(HashArgon2id({8, 1}, "pw", salt, sizeof salt, hash, 64, pMemory));
}
