#include "platform/LocalUser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Failed(const std::string& strCall, int nError)
{
    return strCall + " failed: " + std::strerror(nError);
}

} // namespace

bool FindLocalUser(const std::string& strName, SLocalUser& user)
{
    passwd entry{};
    passwd* pFound = nullptr;
    std::vector<char> buffer(16384);
    if (strName.empty() || ::getpwnam_r(strName.c_str(), &entry, buffer.data(), buffer.size(), &pFound) != 0 || !pFound)
        return false;
    user.strName = pFound->pw_name;
    user.nUid = pFound->pw_uid;
    user.nGid = pFound->pw_gid;
    return true;
}

SLocalUser CurrentLocalUser()
{
    SLocalUser user;
    user.nUid = ::geteuid();
    user.nGid = ::getegid();
    passwd entry{};
    passwd* pFound = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user.nUid, &entry, buffer.data(), buffer.size(), &pFound) == 0 && pFound)
        user.strName = pFound->pw_name;
    else
        user.strName = std::to_string(user.nUid);
    return user;
}

bool IsSuperUser()
{
    return ::geteuid() == 0;
}

bool BecomeLocalUser(const SLocalUser& user, std::string& strError)
{
    // The groups first, while the process may still change them.
    if (::initgroups(user.strName.c_str(), user.nGid) != 0) {
        strError = Failed("initgroups(" + user.strName + ")", errno);
        return false;
    }
    if (::setgid(user.nGid) != 0) {
        strError = Failed("setgid(" + std::to_string(user.nGid) + ")", errno);
        return false;
    }
    if (::setuid(user.nUid) != 0) {
        strError = Failed("setuid(" + std::to_string(user.nUid) + ")", errno);
        return false;
    }
    if (::getuid() != user.nUid || ::geteuid() != user.nUid || ::getgid() != user.nGid || ::getegid() != user.nGid ||
        (user.nUid != 0 && ::setuid(0) == 0)) {
        strError = "the process did not become " + user.strName + " wholly";
        return false;
    }
    return true;
}

bool GiveToLocalUser(const std::string& strPath, const SLocalUser& user, std::string& strError)
{
    const int hFile = ::open(strPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (hFile < 0) {
        strError = Failed("open(" + strPath + ")", errno);
        return false;
    }
    struct stat status = {};
    bool bGiven = false;
    if (::fstat(hFile, &status) != 0) {
        strError = Failed("fstat(" + strPath + ")", errno);
    } else if ((!S_ISREG(status.st_mode) && !S_ISSOCK(status.st_mode)) || status.st_nlink != 1) {
        strError = strPath + " is not a file of this server's own (a link, or a file with a second name)";
    } else if (::fchownat(hFile, "", user.nUid, static_cast<gid_t>(-1), AT_EMPTY_PATH) != 0) {
        strError = Failed("chown(" + strPath + ", " + user.strName + ")", errno);
    } else {
        bGiven = true;
    }
    ::close(hFile);
    return bGiven;
}
