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

// A data file is replaced by a new one, which belongs to whoever saved it.
// When root administers an installation whose server runs as another user,
// the new file is handed back to the old file's owner, or the server could
// no longer read its own accounts after the next reload.
class CFileOwnership
{
public:
    explicit CFileOwnership(const std::string& strPath);
    // After a successful save; FALSE with a message when the owner could not
    // be restored (the change itself is saved).
    bool Restore(std::string& strWarning) const;

private:
    std::string m_strPath;
    bool m_bKnown = false;
    unsigned m_nOwner = 0;
    unsigned m_nGroup = 0;
};

// The message for a save that failed (the old file is still intact).
std::string SaveFailedText(const std::string& strPath);
