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

// Makes the user the owner of a file the process keeps using as that user
// (its group stays). The file itself, never what a symbolic link names, and
// only a plain file or a socket with no second name (a hard link planted in
// its place would hand over another file). FALSE with why.
bool GiveToLocalUser(const std::string& strPath, const SLocalUser& user, std::string& strError);
