#include "accounts/DirectoryListing.h"

#include "accounts/AccountStore.h"
#include "accounts/PathText.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Beyond this age a listing shows the year instead of the time of day.
const int64_t YEAR_FORM_AFTER_DAYS = 356;

void AppendEntry(std::string& strListing, const struct stat& info, time_t tNow, std::string_view name)
{
    bool bFolder = S_ISDIR(info.st_mode);
    uint64_t nSize = bFolder || info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
    AppendListLine(strListing, bFolder, nSize, info.st_mtime, tNow, name);
}

std::string_view LastComponent(std::string_view path)
{
    path = TrimSeparators(path);
    size_t nSlash = path.rfind('/');
    return nSlash == std::string_view::npos ? path : path.substr(nSlash + 1);
}

// Entries come in the order the folder yields them. One that vanishes
// between reading the folder and looking at it is simply left out; a
// dangling link is still an entry and shows as the link itself.
void AppendFolderEntries(std::string& strListing, const std::string& strFolder, time_t tNow)
{
    DIR* pDir = ::opendir(strFolder.c_str());
    if (!pDir)
        return;
    int hDir = ::dirfd(pDir);
    while (struct dirent* pEntry = ::readdir(pDir)) {
        std::string_view name(pEntry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (::fstatat(hDir, pEntry->d_name, &info, 0) != 0 &&
            ::fstatat(hDir, pEntry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        AppendEntry(strListing, info, tNow, name);
    }
    ::closedir(pDir);
}

} // namespace

void AppendListLine(std::string& strListing, bool bFolder, uint64_t nSize, time_t tModified,
                    time_t tNow, std::string_view name)
{
    struct tm local = {};
    if (!::localtime_r(&tModified, &local))
        local = {};
    int64_t nDays = (static_cast<int64_t>(tNow) - static_cast<int64_t>(tModified)) / 86400;
    const char* pszMonth = MONTHS[(local.tm_mon >= 0 && local.tm_mon < 12) ? local.tm_mon : 0];

    char szFixed[96];
    int nLength;
    if (nDays > YEAR_FORM_AFTER_DAYS) {
        nLength = std::snprintf(szFixed, sizeof szFixed, "%s 1 user group %14llu %s %02d %d ",
                                bFolder ? "drwx------" : "-rwx------",
                                static_cast<unsigned long long>(nSize), pszMonth, local.tm_mday,
                                local.tm_year + 1900);
    } else {
        nLength = std::snprintf(szFixed, sizeof szFixed, "%s 1 user group %14llu %s %02d %02d:%02d ",
                                bFolder ? "drwx------" : "-rwx------",
                                static_cast<unsigned long long>(nSize), pszMonth, local.tm_mday,
                                local.tm_hour, local.tm_min);
    }
    if (nLength > 0)
        strListing.append(szFixed, static_cast<size_t>(nLength));
    strListing.append(name);
    strListing.append("\r\n");
}

int32_t CAccountStore::GetDirectoryList(const std::string& strUser, const std::string& strCurrentDir,
                                        const std::string& strPath, std::string& strListing) const
{
    strListing.clear();
    CUser user;
    if (!GetUser(strUser, user))
        return PATH_DENIED;
    std::string strVirtual = NormalizePath(strCurrentDir, strPath);
    std::string strPhysical;
    if (!ConvertPathFor(&user, strVirtual, strPhysical))
        return PATH_NOT_FOUND;
    if (!CheckAccessRightsFor(&user, strPhysical, FTP_DOWNLOAD))
        return PATH_DENIED;

    time_t tNow = ::time(nullptr);
    struct stat info;
    if (::stat(strPhysical.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        AppendEntry(strListing, info, tNow, LastComponent(strPhysical));
        return PATH_OK;
    }
    AppendFolderEntries(strListing, strPhysical, tNow);

    // The aliases are folders of the root only.
    const CDirectory* pHome = user.GetHomeDir();
    if (pHome && TrimSeparators(strPhysical) == TrimSeparators(pHome->m_strDir)) {
        for (const CDirectory& dir : user.m_DirectoryArray) {
            if (&dir == pHome || dir.m_strAlias.empty() || dir.m_strDir.empty())
                continue;
            struct stat aliasInfo;
            if (::stat(dir.m_strDir.c_str(), &aliasInfo) != 0)
                continue;
            AppendListLine(strListing, true, 0, aliasInfo.st_mtime, tNow, dir.m_strAlias);
        }
    }
    return PATH_OK;
}
