#pragma once
#include <cstdint>
#include <string>

// A local account of this machine (not an FTP account).
struct SLocalUser
{
    std::string strName;
    uint32_t nUid = 0;
    uint32_t nGid = 0;
};

// FALSE when no local user has this name.
bool FindLocalUser(const std::string& strName, SLocalUser& user);
// The user this process runs as (its effective id).
SLocalUser CurrentLocalUser();
bool IsSuperUser();

// Makes the process (every thread of it) that user for good: its groups,
// then its group, then its user id, each checked, and root cannot be taken
// back. FALSE with what failed.
bool BecomeLocalUser(const SLocalUser& user, std::string& strError);
