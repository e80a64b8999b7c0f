#include "accounts/AccountStore.h"
#include "common/AsciiText.h"
#include "accounts/GoverningGrant.h"
#include "accounts/PathText.h"
#include "platform/FileSystem.h"

namespace {

// A client may separate with "\" as well as "/". Empty segments vanish and
// ".." takes back the last segment, never climbing above the root.
std::vector<std::string> SplitSegments(const std::string& strPath)
{
    std::vector<std::string> segments;
    size_t nStart = 0;
    while (nStart <= strPath.size()) {
        size_t nEnd = strPath.find_first_of("/\\", nStart);
        if (nEnd == std::string::npos)
            nEnd = strPath.size();
        std::string_view segment(strPath.data() + nStart, nEnd - nStart);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty()) {
            segments.emplace_back(segment);
        }
        nStart = nEnd + 1;
    }
    return segments;
}

std::string JoinVirtual(const std::vector<std::string>& segments, size_t nCount)
{
    std::string strPath;
    for (size_t i = 0; i < nCount; ++i)
        strPath += "/" + segments[i];
    return strPath.empty() ? "/" : strPath;
}

bool RightFor(const CDirectory& dir, int32_t nOperation)
{
    switch (nOperation) {
    case FTP_DOWNLOAD: return dir.m_bAllowDownload;
    case FTP_UPLOAD: return dir.m_bAllowUpload;
    case FTP_RENAME: return dir.m_bAllowRename;
    case FTP_DELETE: return dir.m_bAllowDelete;
    case FTP_CREATE_DIR: return dir.m_bAllowCreateDir;
    default: return true;
    }
}

// The entry a file or folder command names: its virtual path, the folder
// that holds it and its name.
struct SEntryPath
{
    std::string strVirtual;
    std::string strFolder;
    std::string strName;
};

// A name with a control byte never reaches the file system: a line break in
// a file's name forges entries in listings and lines in replies. Where "not
// found" lets the command go ahead (a new folder, a rename's target) the
// refusal is the right's; elsewhere such a place is simply not there.
bool IsUsableVirtualPath(const std::string& strVirtual)
{
    return !HasControlByte(strVirtual);
}

int32_t UnusablePathResult(int32_t nOperation)
{
    return (nOperation == FTP_CREATE_DIR || nOperation == FTP_RENAME) ? PATH_DENIED : PATH_NOT_FOUND;
}

// FALSE for the root, which is no entry of any folder.
bool NameEntry(const std::string& strCurrentDir, const std::string& strPath, SEntryPath& entry)
{
    entry.strVirtual = CAccountStore::NormalizePath(strCurrentDir, strPath);
    if (entry.strVirtual == "/")
        return false;
    size_t nSlash = entry.strVirtual.rfind('/');
    entry.strFolder = nSlash == 0 ? "/" : entry.strVirtual.substr(0, nSlash);
    entry.strName = entry.strVirtual.substr(nSlash + 1);
    return true;
}

} // namespace

// The account as a copy, or null when there is none: the path rules treat a
// missing account as one without grants.
const CUser* CAccountStore::FindUser(const std::string& strUser, CUser& user) const
{
    return GetUser(strUser, user) ? &user : nullptr;
}

std::string CAccountStore::NormalizePath(const std::string& strCurrentDir, const std::string& strPath)
{
    std::string strFull = strPath;
    if (strFull.empty() || (strFull[0] != '/' && strFull[0] != '\\'))
        strFull = strCurrentDir + "/" + strFull;
    std::vector<std::string> segments = SplitSegments(strFull);
    return JoinVirtual(segments, segments.size());
}

bool CAccountStore::FileExists(const std::string& strPath, bool bFolderWanted)
{
    SPathInfo info;
    return GetPathInfo(strPath, info) && info.bFolder == bFolderWanted;
}

// A real entry of the home folder hides an alias of the same name, and an
// alias counts only as the first segment. A grant without a folder resolves
// nothing: joining onto an empty folder would name the file system's root.
bool CAccountStore::ConvertPathFor(const CUser* pUser, const std::string& strVirtual,
                                   std::string& strPhysical)
{
    if (!pUser)
        return false;
    const CDirectory* pHome = pUser->GetHomeDir();
    if (!pHome || pHome->m_strDir.empty() || !IsUsableVirtualPath(strVirtual))
        return false;
    std::vector<std::string> segments = SplitSegments(strVirtual);
    std::string strCurrent = pHome->m_strDir;
    for (size_t i = 0; i < segments.size(); ++i) {
        std::string strCandidate = JoinPhysical(strCurrent, segments[i]);
        if (PathExists(strCandidate)) {
            strCurrent = std::move(strCandidate);
            continue;
        }
        const CDirectory* pAlias = nullptr;
        if (i == 0) {
            for (const CDirectory& dir : pUser->m_DirectoryArray) {
                if (&dir != pHome && EqualsNoCase(dir.m_strAlias, segments[i])) {
                    pAlias = &dir;
                    break;
                }
            }
        }
        if (!pAlias || pAlias->m_strDir.empty())
            return false;
        strCurrent = pAlias->m_strDir;
    }
    strPhysical = std::move(strCurrent);
    return true;
}

bool CAccountStore::CheckAccessRightsFor(const CUser* pUser, const std::string& strPhysical,
                                         int32_t nOperation)
{
    const CDirectory* pGrant = pUser ? GoverningGrant(pUser->m_DirectoryArray, strPhysical) : nullptr;
    return pGrant && RightFor(*pGrant, nOperation);
}

bool CAccountStore::ConvertPath(const std::string& strUser, const std::string& strVirtual,
                                std::string& strPhysical) const
{
    CUser user;
    return ConvertPathFor(FindUser(strUser, user), strVirtual, strPhysical);
}

bool CAccountStore::CheckAccessRights(const std::string& strUser, const std::string& strPhysical,
                                      int32_t nOperation) const
{
    CUser user;
    return CheckAccessRightsFor(FindUser(strUser, user), strPhysical, nOperation);
}

int32_t CAccountStore::ChangeDirectory(const std::string& strUser, std::string& strCurrentDir,
                                       const std::string& strPath) const
{
    CUser user;
    const CUser* pUser = FindUser(strUser, user);
    std::string strVirtual = NormalizePath(strCurrentDir, strPath);
    std::string strPhysical;
    if (!ConvertPathFor(pUser, strVirtual, strPhysical) || !FileExists(strPhysical, true))
        return PATH_NOT_FOUND;
    if (!CheckAccessRightsFor(pUser, strPhysical, FTP_DOWNLOAD))
        return PATH_DENIED;
    strCurrentDir = strVirtual;
    return PATH_OK;
}

// Rights are judged on the folder that holds the file; a file is never a
// grant of its own.
int32_t CAccountStore::CheckFileName(const std::string& strUser, const std::string& strPath,
                                     const std::string& strCurrentDir, int32_t nOperation,
                                     std::string& strResult) const
{
    SEntryPath entry;
    if (!NameEntry(strCurrentDir, strPath, entry))
        return PATH_NOT_FOUND;
    if (!IsUsableVirtualPath(entry.strVirtual))
        return UnusablePathResult(nOperation);
    CUser user;
    const CUser* pUser = FindUser(strUser, user);
    std::string strPhysicalFolder;
    if (!ConvertPathFor(pUser, entry.strFolder, strPhysicalFolder))
        return PATH_NOT_FOUND;
    strResult = JoinPhysical(strPhysicalFolder, entry.strName);
    if (nOperation == FTP_RENAME && !CheckAccessRightsFor(pUser, strPhysicalFolder, FTP_RENAME))
        return PATH_DENIED;
    // A target that does not exist is still named in the result: RNTO needs it.
    if (nOperation != FTP_UPLOAD && !FileExists(strResult, false))
        return PATH_NOT_FOUND;
    if (nOperation == FTP_LIST) {
        strResult = entry.strVirtual;
        return PATH_OK;
    }
    return CheckAccessRightsFor(pUser, strPhysicalFolder, nOperation) ? PATH_OK : PATH_DENIED;
}

// For MKD the deepest folder that exists is found, so that several levels
// can be created at once; the right is that folder's.
int32_t CAccountStore::CheckDirectory(const std::string& strUser, const std::string& strPath,
                                      const std::string& strCurrentDir, int32_t nOperation,
                                      std::string& strResult) const
{
    SEntryPath entry;
    if (!NameEntry(strCurrentDir, strPath, entry))
        return PATH_NOT_FOUND;
    if (!IsUsableVirtualPath(entry.strVirtual))
        return UnusablePathResult(nOperation);
    CUser user;
    const CUser* pUser = FindUser(strUser, user);
    std::string& strFolder = entry.strFolder;
    std::string& strName = entry.strName;
    std::vector<std::string> folderSegments = SplitSegments(strFolder);
    std::string strPhysicalFolder;
    while (!ConvertPathFor(pUser, strFolder, strPhysicalFolder)) {
        if (nOperation != FTP_CREATE_DIR)
            return PATH_DENIED;
        if (folderSegments.empty())
            return PATH_NOT_FOUND;
        strName = folderSegments.back() + "/" + strName;
        folderSegments.pop_back();
        strFolder = JoinVirtual(folderSegments, folderSegments.size());
    }
    if (!CheckAccessRightsFor(pUser, strPhysicalFolder, nOperation))
        return PATH_DENIED;
    strResult = JoinPhysical(strPhysicalFolder, strName);
    return FileExists(strResult, true) ? PATH_OK : PATH_NOT_FOUND;
}
