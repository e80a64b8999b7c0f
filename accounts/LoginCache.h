#pragma once
#include <array>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>

// Recent successful logins, so that a client that logs in again and again
// (parallel transfers, mirror tools) pays for one verification only. Each
// entry is a keyed hash (BLAKE2b, with a key made at random when the cache
// is made) of the account name, its stored verifier and the password, never
// the password itself: a wrong password matches nothing, and a changed
// password changes the verifier, so its old entries match nothing either.
// Bounded; the oldest entry goes first. Kept in memory only: never written,
// never traced. Safe to use from any thread.
class CLoginCache
{
public:
    static constexpr size_t DEFAULT_CAPACITY = 1024;

    explicit CLoginCache(size_t nCapacity = DEFAULT_CAPACITY);
    ~CLoginCache();
    CLoginCache(const CLoginCache&) = delete;
    CLoginCache& operator=(const CLoginCache&) = delete;

    bool Contains(const std::string& strName, const std::string& strVerifier, const std::string& strPassword) const;
    // Called after a verification succeeded.
    void Add(const std::string& strName, const std::string& strVerifier, const std::string& strPassword);

private:
    using Digest = std::array<unsigned char, 32>;
    Digest Hash(const std::string& strName, const std::string& strVerifier, const std::string& strPassword) const;

    const size_t m_nCapacity;
    std::array<unsigned char, 32> m_Key;
    mutable std::mutex m_Lock; // guards the two below
    std::deque<Digest> m_Order;
    std::set<Digest> m_Entries;
};
