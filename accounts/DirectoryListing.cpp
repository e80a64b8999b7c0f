#include "accounts/DirectoryListing.h"

#include "accounts/AccountStore.h"
#include "accounts/PathText.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Beyond this age a listing shows the year instead of the time of day.
const int64_t YEAR_FORM_AFTER_DAYS = 356;

void AppendTwoDigits(std::string& strText, int n)
{
    n = n < 0 ? 0 : n % 100;
    strText.push_back(static_cast<char>('0' + n / 10));
    strText.push_back(static_cast<char>('0' + n % 10));
}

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

struct FolderEntry
{
    std::string strName;
    struct stat info;
    bool bPresent = false;
};

// One entry: its own metadata, or that of a dangling link itself. An entry
// that vanished since the folder was read is marked absent.
void StatEntry(int hDir, FolderEntry& entry)
{
    entry.bPresent = ::fstatat(hDir, entry.strName.c_str(), &entry.info, 0) == 0 ||
                     ::fstatat(hDir, entry.strName.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Looking at each entry is one system call and dominates a large listing,
// so big folders spread it over a few threads.
void StatEntries(int hDir, std::vector<FolderEntry>& entries)
{
    const size_t nPerThread = 2048;
    const size_t nMaxThreads = 4;
    size_t nThreads = std::min(nMaxThreads, std::max<size_t>(1, entries.size() / nPerThread));
    nThreads = std::min<size_t>(nThreads, std::max(1u, std::thread::hardware_concurrency()));
    size_t nChunk = (entries.size() + nThreads - 1) / std::max<size_t>(nThreads, 1);
    auto StatRange = [hDir, &entries](size_t nBegin, size_t nEnd) {
        for (size_t i = nBegin; i < nEnd; ++i)
            StatEntry(hDir, entries[i]);
    };
    std::vector<std::thread> helpers;
    size_t nNext = nChunk;
    for (size_t t = 1; t < nThreads; ++t, nNext += nChunk) {
        size_t nBegin = std::min(nNext, entries.size());
        size_t nEnd = std::min(nNext + nChunk, entries.size());
        try {
            helpers.emplace_back(StatRange, nBegin, nEnd);
        } catch (const std::system_error&) {
            StatRange(nBegin, nEnd); // no thread to spare: do the share here
        }
    }
    StatRange(0, std::min(nChunk, entries.size()));
    for (std::thread& helper : helpers)
        helper.join();
}

// Entries come in the order the folder yields them; "." and ".." are left
// out, hidden entries are not.
void AppendFolderEntries(std::string& strListing, const std::string& strFolder, time_t tNow)
{
    DIR* pDir = ::opendir(strFolder.c_str());
    if (!pDir)
        return;
    std::vector<FolderEntry> entries;
    while (struct dirent* pEntry = ::readdir(pDir)) {
        std::string_view name(pEntry->d_name);
        if (name == "." || name == "..")
            continue;
        entries.emplace_back().strName = name;
    }
    StatEntries(::dirfd(pDir), entries);
    ::closedir(pDir);

    strListing.reserve(strListing.size() + entries.size() * 64);
    for (const FolderEntry& entry : entries) {
        if (entry.bPresent)
            AppendEntry(strListing, entry.info, tNow, entry.strName);
    }
}

} // namespace

void AppendListLine(std::string& strListing, bool bFolder, uint64_t nSize, time_t tModified,
                    time_t tNow, std::string_view name)
{
    struct tm local = {};
    if (!::localtime_r(&tModified, &local))
        local = {};
    int64_t nDays = (static_cast<int64_t>(tNow) - static_cast<int64_t>(tModified)) / 86400;

    // Formatted by hand: a large listing writes tens of thousands of these.
    char szDigits[24];
    char* pDigits = szDigits + sizeof szDigits;
    do {
        *--pDigits = static_cast<char>('0' + nSize % 10);
        nSize /= 10;
    } while (nSize != 0);
    size_t nDigits = static_cast<size_t>(szDigits + sizeof szDigits - pDigits);

    strListing.append(bFolder ? "drwx------ 1 user group " : "-rwx------ 1 user group ");
    if (nDigits < 14)
        strListing.append(14 - nDigits, ' ');
    strListing.append(pDigits, nDigits);
    strListing.push_back(' ');
    strListing.append(MONTHS[(local.tm_mon >= 0 && local.tm_mon < 12) ? local.tm_mon : 0]);
    strListing.push_back(' ');
    AppendTwoDigits(strListing, local.tm_mday);
    strListing.push_back(' ');
    if (nDays > YEAR_FORM_AFTER_DAYS) {
        strListing.append(std::to_string(local.tm_year + 1900));
    } else {
        AppendTwoDigits(strListing, local.tm_hour);
        strListing.push_back(':');
        AppendTwoDigits(strListing, local.tm_min);
    }
    strListing.push_back(' ');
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
