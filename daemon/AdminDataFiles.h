#pragma once
#include <string>

class CAccountStore;
class CAddressFilter;

// Keeps two administration commands on one installation from interleaving
// their copy-change-replace cycles (the second would undo the first). The
// lock is on the program folder itself, so no extra file appears there.
class CAdminLock
{
public:
    CAdminLock() = default;
    ~CAdminLock();
    CAdminLock(const CAdminLock&) = delete;
    CAdminLock& operator=(const CAdminLock&) = delete;

    // Waits a few seconds at most; FALSE with a message otherwise.
    bool Acquire(const std::string& strFolder, std::string& strError);

private:
    int m_hFolder = -1;
};

// The stores read their files leniently, as a server must: a file that cannot
// be read loads as empty, and a damaged one loads what came before the
// damage. A command that then saved would throw the rest away, so these
// refuse both with a message instead.
bool LoadAccountsForChange(CAccountStore& store, std::string& strError);
bool LoadFilterForChange(CAddressFilter& filter, std::string& strError);

// The message for a save that failed (the old file is still intact).
std::string SaveFailedText(const std::string& strPath);
