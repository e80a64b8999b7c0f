#include "accounts/LoginCache.h"

#include <sodium.h>

#include <cstdint>

static_assert(crypto_generichash_KEYBYTES == 32);

namespace {

// Each field goes in with its length first, so no two different triples of
// fields can run together into the same input.
void HashField(crypto_generichash_state& state, const std::string& strField)
{
    unsigned char length[8];
    uint64_t nLength = strField.size();
    for (unsigned char& byte : length) {
        byte = static_cast<unsigned char>(nLength & 0xff);
        nLength >>= 8;
    }
    crypto_generichash_update(&state, length, sizeof length);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(strField.data()), strField.size());
}

} // namespace

CLoginCache::CLoginCache(size_t nCapacity) : m_nCapacity(nCapacity)
{
    if (sodium_init() < 0)
        sodium_misuse();
    randombytes_buf(m_Key.data(), m_Key.size());
}

CLoginCache::~CLoginCache()
{
    sodium_memzero(m_Key.data(), m_Key.size());
}

CLoginCache::Digest CLoginCache::Hash(const std::string& strName, const std::string& strVerifier,
                                      const std::string& strPassword) const
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, m_Key.data(), m_Key.size(), sizeof(Digest));
    HashField(state, strName);
    HashField(state, strVerifier);
    HashField(state, strPassword);
    Digest digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    sodium_memzero(&state, sizeof state);
    return digest;
}

bool CLoginCache::Contains(const std::string& strName, const std::string& strVerifier,
                           const std::string& strPassword) const
{
    Digest digest = Hash(strName, strVerifier, strPassword);
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Entries.count(digest) != 0;
}

void CLoginCache::Add(const std::string& strName, const std::string& strVerifier, const std::string& strPassword)
{
    Digest digest = Hash(strName, strVerifier, strPassword);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_nCapacity == 0 || !m_Entries.insert(digest).second)
        return;
    m_Order.push_back(digest);
    if (m_Order.size() > m_nCapacity) {
        m_Entries.erase(m_Order.front());
        m_Order.pop_front();
    }
}
