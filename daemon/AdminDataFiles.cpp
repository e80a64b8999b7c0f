/*
 * Supports an administration command through one change of a data file: check and lock the data
 * folder, load the file or refuse, note its owner, and after the caller's save hand the new file
 * back. The order matters. The lock has to span load and save, and CFileOwnership must be made
 * before the save, while the old file's owner can still be read. Failures come back as false with
 * a text for the caller to report.
 */
#include "daemon/AdminDataFiles.h"

#include "accounts/AccountStore.h"
#include "filter/AddressFilter.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto LOCK_WAIT = std::chrono::seconds(10);
constexpr auto LOCK_RETRY = std::chrono::milliseconds(50);

std::string RefusedText(const SDataFileLoad& load)
{
    std::string strText = load.m_strProblem + "; nothing was changed";
    if (load.m_bDamaged)
        strText += ". Restore it from a backup, or move it away to start afresh";
    return strText;
}

std::string FolderOf(const std::string& strPath)
{
    // The slash stays in the result, so "/users.dat" gives "/" and not an empty path; a bare
    // "users.dat" gives the current folder.
    const size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
}

} // namespace

bool CheckDataFolder(const std::string& strFolder, std::string& strError)
{
    struct stat status = {};
    if (::stat(strFolder.c_str(), &status) != 0) {
        strError = "the data folder " + strFolder + " cannot be used: " + SystemErrorText(errno) +
                   " (make it, or name another with --data-dir)";
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        strError = "the data folder " + strFolder + " is not a folder";
        return false;
    }
    return true;
}

CAdminLock::~CAdminLock()
{
    if (m_hFolder >= 0)
        ::close(m_hFolder); // releases the lock
}

bool CAdminLock::Acquire(const std::string& strFolder, std::string& strError)
{
    if (!CheckDataFolder(strFolder, strError))
        return false;
    m_hFolder = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_hFolder < 0) {
        strError = "cannot open the data folder " + strFolder + ": " + SystemErrorText(errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    // flock has no time limit of its own, so the lock is tried without blocking every 50 ms, about
    // 200 times in the 10 seconds. A lock held elsewhere or an interrupting signal means another
    // try; other errors end the wait at once. The descriptor stays open in the object, because
    // closing it would give up the lock.
    while (::flock(m_hFolder, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            strError = "cannot lock the data folder " + strFolder + ": " + SystemErrorText(errno);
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
    const SDataFileLoad load = store.LoadUsers();
    if (!load) {
        strError = RefusedText(load);
        return false;
    }
    // Plain passwords found in the file are verifiers now; the save that
    // makes that stick failed, and the command's own save would fail too.
    if (!load.m_strSaveProblem.empty()) {
        strError = load.m_strSaveProblem + "; the file was not changed";
        return false;
    }
    return true;
}

bool LoadFilterForChange(CAddressFilter& filter, std::string& strError)
{
    const SDataFileLoad load = filter.LoadLists();
    if (!load) {
        strError = RefusedText(load);
        return false;
    }
    return true;
}

CFileOwnership::CFileOwnership(const std::string& strPath) : m_strPath(strPath)
{
    // Only root can give a file to another user. For anyone else m_bKnown stays false and Restore
    // does nothing.
    if (::geteuid() != 0)
        return;
    struct stat status = {};
    if (::stat(strPath.c_str(), &status) == 0) {
        m_bKnown = true;
        m_nOwner = status.st_uid;
        m_nGroup = status.st_gid;
        return;
    }
    // A new file: the folder tells who the installation belongs to.
    if (errno != ENOENT || ::stat(FolderOf(strPath).c_str(), &status) != 0)
        return;
    m_bKnown = true;
    m_nOwner = status.st_uid;
    m_nGroup = status.st_gid;
    // For a new file in a folder of uid 0 and gid 120, chown alone may leave the group unable to
    // read it, so Restore also sets mode 0640. A file that was there before gets no chmod.
    m_bGroupReads = status.st_uid == 0 && status.st_gid != 0;
}

bool CFileOwnership::Restore(std::string& strWarning) const
{
    if (!m_bKnown || (m_nOwner == 0 && m_nGroup == 0))
        return true;
    if (::chown(m_strPath.c_str(), m_nOwner, m_nGroup) == 0 &&
        (!m_bGroupReads || ::chmod(m_strPath.c_str(), S_IRUSR | S_IWUSR | S_IRGRP) == 0))
        return true;
    strWarning = "saved, but could not give " + m_strPath + " to its owner (uid " + std::to_string(m_nOwner) +
                 ", gid " + std::to_string(m_nGroup) + "): " + SystemErrorText(errno) +
                 "; a server running as that user cannot read it";
    return false;
}

std::string SaveFailedText(const std::string& strPath, int nError)
{
    // 0 stands for a failure without a known system reason. The hint on the folder is added only
    // for errors that deny writing, not for a full disk, say.
    std::string strReason = nError != 0 ? SystemErrorText(nError) : "it could not be written";
    if (nError == EACCES || nError == EPERM || nError == EROFS)
        strReason += " (can this user write to its folder?)";
    return CannotSaveText(strPath, strReason) + "; the file was not changed";
}
