#include "daemon/AdminDataFiles.h"

#include "accounts/AccountStore.h"
#include "filter/AddressFilter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto LOCK_WAIT = std::chrono::seconds(10);
constexpr auto LOCK_RETRY = std::chrono::milliseconds(50);

// FALSE when the file exists but cannot be read; a missing file is an empty
// list.
bool CheckReadable(const std::string& strPath, std::string& strError)
{
    struct stat status = {};
    if (::stat(strPath.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return true;
        strError = "cannot read " + strPath + ": " + std::strerror(errno) + "; nothing was changed";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        strError = "cannot read " + strPath + ": not a regular file; nothing was changed";
        return false;
    }
    int hFile = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0) {
        strError = "cannot read " + strPath + ": " + std::strerror(errno) + "; nothing was changed";
        return false;
    }
    ::close(hFile);
    return true;
}

std::string DamagedText(const std::string& strPath)
{
    return strPath + " is damaged (it ends inside a record); nothing was changed. "
                     "Restore it from a backup, or move it away to start afresh";
}

} // namespace

CAdminLock::~CAdminLock()
{
    if (m_hFolder >= 0)
        ::close(m_hFolder); // releases the lock
}

bool CAdminLock::Acquire(const std::string& strFolder, std::string& strError)
{
    m_hFolder = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_hFolder < 0) {
        strError = "cannot open the program folder " + strFolder + ": " + std::strerror(errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    while (::flock(m_hFolder, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            strError = "cannot lock the program folder " + strFolder + ": " + std::strerror(errno);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            strError = "another administration command is working on " + strFolder + "; try again";
            return false;
        }
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    return true;
}

bool LoadAccountsForChange(CAccountStore& store, std::string& strError)
{
    const std::string strPath = store.GetFileName();
    if (!CheckReadable(strPath, strError))
        return false;
    bool bSaveFailed = false;
    if (!store.LoadUsers(&bSaveFailed)) {
        strError = DamagedText(strPath);
        return false;
    }
    // Plain passwords found in the file are verifiers now; the save that
    // makes that stick failed, and the command's own save would fail too.
    if (bSaveFailed) {
        strError = SaveFailedText(strPath);
        return false;
    }
    return true;
}

bool LoadFilterForChange(CAddressFilter& filter, std::string& strError)
{
    const std::string strPath = filter.GetFileName();
    if (!CheckReadable(strPath, strError))
        return false;
    if (!filter.LoadLists()) {
        strError = DamagedText(strPath);
        return false;
    }
    return true;
}

CFileOwnership::CFileOwnership(const std::string& strPath) : m_strPath(strPath)
{
    struct stat status = {};
    if (::geteuid() == 0 && ::stat(strPath.c_str(), &status) == 0) {
        m_bKnown = true;
        m_nOwner = status.st_uid;
        m_nGroup = status.st_gid;
    }
}

bool CFileOwnership::Restore(std::string& strWarning) const
{
    if (!m_bKnown || (m_nOwner == 0 && m_nGroup == 0))
        return true;
    if (::chown(m_strPath.c_str(), m_nOwner, m_nGroup) == 0)
        return true;
    strWarning = "saved, but could not give " + m_strPath + " back to its owner (uid " + std::to_string(m_nOwner) +
                 "): " + std::strerror(errno);
    return false;
}

std::string SaveFailedText(const std::string& strPath)
{
    return "cannot save " + strPath +
           " (can this user write to its folder?); the file was not changed";
}
