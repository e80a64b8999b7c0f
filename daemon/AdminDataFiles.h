#pragma once
#include "common/DataFileLoad.h"

#include <string>

class CAccountStore;
class CAddressFilter;

// FALSE with a message when the data folder does not exist or is no folder:
// the commands then change nothing and make nothing.
bool CheckDataFolder(const std::string& strFolder, std::string& strError);

// Keeps two administration commands on one installation from interleaving
// their copy-change-replace cycles (the second would undo the first). The
// lock is on the data folder itself, so no extra file appears there.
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

// A file that cannot be read, or that does not parse, is refused with the
// reason (a command that saved over it would throw its content away).
bool LoadAccountsForChange(CAccountStore& store, std::string& strError);
bool LoadFilterForChange(CAddressFilter& filter, std::string& strError);

// A data file is replaced by a new one, which belongs to whoever saved it.
// When root administers an installation whose server runs as another user,
// the new file is handed back to the old file's owner; a file made afresh
// goes to the owner of the data folder (or, in a root-owned folder of the
// service's group, to that group, readable by it), so that the server can
// read it after the next reload.
class CFileOwnership
{
public:
    explicit CFileOwnership(const std::string& strPath);
    // After a successful save; FALSE with a message when the owner could not
    // be given (the change itself is saved).
    bool Restore(std::string& strWarning) const;

private:
    std::string m_strPath;
    bool m_bKnown = false;
    bool m_bGroupReads = false;
    unsigned m_nOwner = 0;
    unsigned m_nGroup = 0;
};

// The message for a save that failed (the old file is still intact), with
// the system's reason (an errno value).
std::string SaveFailedText(const std::string& strPath, int nError);
