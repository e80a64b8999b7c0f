#include "accounts/AccountStore.h"
#include "common/AsciiText.h"
#include "accounts/GoverningGrant.h"
#include "accounts/PathText.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A client may separate with "\" as well as "/". Empty and "." segments
// vanish and ".." takes back the last segment, never climbing above the
// root. One pass, appending to the result and remembering where each kept
// segment starts (a deep path costs no string per segment).
std::string NormalizedSegments(std::string_view path)
{
    std::string strOut;
    strOut.reserve(path.size() + 1);
    std::vector<size_t> starts;
    size_t nStart = 0;
    while (nStart <= path.size()) {
        size_t nEnd = nStart;
        while (nEnd < path.size() && !IsSeparator(path[nEnd]))
            ++nEnd;
        const std::string_view segment = path.substr(nStart, nEnd - nStart);
        if (segment == "..") {
            if (!starts.empty()) {
                strOut.resize(starts.back());
                starts.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            starts.push_back(strOut.size());
            strOut.append(1, '/').append(segment);
        }
        nStart = nEnd + 1;
    }
    return strOut.empty() ? "/" : strOut;
}

// The segments of a normalised virtual path ("/a/b"), for the one walk that
// needs them one by one.
std::vector<std::string> SegmentsOf(std::string_view normalized)
{
    std::vector<std::string> segments;
    for (size_t nStart = 1; nStart < normalized.size();) {
        const size_t nEnd = std::min(normalized.find('/', nStart), normalized.size());
        segments.emplace_back(normalized.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return segments;
}

// Segments joined below a physical folder, as JoinPhysical joins one name;
// the folder itself when there are none.
std::string JoinBelow(const std::string& strFolder, std::string_view below)
{
    if (below.empty())
        return strFolder;
    std::string strPath;
    strPath.reserve(strFolder.size() + 1 + below.size());
    strPath.append(strFolder);
    if (strPath.empty() || strPath.back() != '/')
        strPath.push_back('/');
    return strPath.append(below);
}

std::string JoinBelow(const std::string& strFolder, const std::vector<std::string>& segments, size_t nFirst,
                      size_t nEnd)
{
    std::string strBelow;
    for (size_t i = nFirst; i < nEnd; ++i)
        strBelow.append(i > nFirst ? "/" : "").append(segments[i]);
    return JoinBelow(strFolder, strBelow);
}

bool RightFor(const CDirectory& dir, int32_t nOperation)
{
    switch (nOperation) {
    case FTP_DOWNLOAD:
        return dir.m_bAllowDownload;
    case FTP_UPLOAD:
        return dir.m_bAllowUpload;
    case FTP_RENAME:
        return dir.m_bAllowRename;
    case FTP_DELETE:
        return dir.m_bAllowDelete;
    case FTP_CREATE_DIR:
        return dir.m_bAllowCreateDir;
    default:
        return true;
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

// A name the file system must never be asked for: one longer than any it
// keeps, or one with a control byte (a line break in a file's name forges
// entries in listings and lines in replies).
bool IsUsableName(std::string_view name)
{
    return name.size() <= MAX_LOCAL_NAME && !HasControlByte(name);
}

bool HasUsableNames(const std::string& strVirtual)
{
    for (size_t nStart = 1; nStart < strVirtual.size();) {
        size_t nEnd = std::min(strVirtual.find('/', nStart), strVirtual.size());
        if (!IsUsableName(std::string_view(strVirtual).substr(nStart, nEnd - nStart)))
            return false;
        nStart = nEnd + 1;
    }
    return true;
}

// A place that cannot or may not exist is refused before the disk is
// touched. Where "not found" lets the command go ahead (a new folder, a
// rename's target) the refusal is the right's; elsewhere such a place is
// simply not there.
int32_t UnusablePathResult(int32_t nOperation)
{
    return (nOperation == FTP_CREATE_DIR || nOperation == FTP_RENAME) ? PATH_DENIED : PATH_NOT_FOUND;
}

// Where a virtual path lies on disk, worked out from its names: the folder
// it starts from (the home, or the alias its first segment names when the
// home has no entry of that name) and the segments below that folder
// ("a/b", empty for the folder itself).
struct SLocalPlace
{
    std::string strRoot;
    std::string strBelow;
    std::string strPhysical;

    bool IsRoot() const { return strBelow.empty(); }
};

enum class ELocalPlace
{
    Fits,
    NoHome,      // the account has no home folder to start from
    CannotExist, // an unusable name, or longer than any local path (with nExtra bytes more)
};

const CDirectory* AliasNamed(const CUser& user, const CDirectory* pHome, const std::string& strName)
{
    for (const CDirectory& dir : user.m_DirectoryArray) {
        if (&dir != pHome && !dir.m_strDir.empty() && EqualsNoCase(dir.m_strAlias, strName))
            return &dir;
    }
    return nullptr;
}

// A real entry of the home folder hides an alias of the same name, and an
// alias counts only as the first segment; only then is the disk asked (is
// there such an entry?). A grant without a folder resolves nothing: joining
// onto an empty folder would name the file system's root.
ELocalPlace LocalPlaceOf(const CUser* pUser, const std::string& strVirtual, SLocalPlace& place, size_t nExtra = 0)
{
    const CDirectory* pHome = pUser ? pUser->GetHomeDir() : nullptr;
    if (!pHome || pHome->m_strDir.empty())
        return ELocalPlace::NoHome;
    const std::string strNormal = NormalizedSegments(strVirtual);
    if (!HasUsableNames(strNormal))
        return ELocalPlace::CannotExist;
    place.strRoot = pHome->m_strDir;
    place.strBelow = strNormal.substr(1);
    if (!place.strBelow.empty()) {
        const size_t nSlash = place.strBelow.find('/');
        const std::string strFirst = place.strBelow.substr(0, nSlash);
        const CDirectory* pAlias = AliasNamed(*pUser, pHome, strFirst);
        if (pAlias && !PathExists(JoinPhysical(place.strRoot, strFirst))) {
            place.strRoot = pAlias->m_strDir;
            place.strBelow.erase(0, nSlash == std::string::npos ? std::string::npos : nSlash + 1);
        }
    }
    place.strPhysical = JoinBelow(place.strRoot, place.strBelow);
    return place.strPhysical.size() + nExtra < MAX_LOCAL_PATH ? ELocalPlace::Fits : ELocalPlace::CannotExist;
}

// Whether the right is granted anywhere on the way to the path: the grant
// that governs the deepest folder found there is one of those.
bool SomeGrantOnTheWayAllows(const CUser& user, std::string_view physical, int32_t nOperation)
{
    std::string_view path = TrimSeparators(physical);
    while (!path.empty()) {
        for (const CDirectory& dir : user.m_DirectoryArray) {
            if (!dir.m_strDir.empty() && TrimSeparators(dir.m_strDir) == path && RightFor(dir, nOperation))
                return true;
        }
        if (path == "/")
            break;
        path = ParentFolder(path);
    }
    return false;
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
    if (!strPath.empty() && IsSeparator(strPath[0]))
        return NormalizedSegments(strPath);
    return NormalizedSegments(strCurrentDir + "/" + strPath);
}

bool CAccountStore::FileExists(const std::string& strPath, bool bFolderWanted)
{
    SPathInfo info;
    return GetPathInfo(strPath, info) && info.bFolder == bFolderWanted;
}

// One look at the disk for the whole path (the system walks it once):
// every segment exists when it does. The home and an alias folder are not
// looked at themselves, unless what is there is asked for (*pInfo, which
// then tells a folder from nothing).
bool CAccountStore::ConvertPathFor(const CUser* pUser, const std::string& strVirtual, std::string& strPhysical,
                                   SPathInfo* pInfo)
{
    SLocalPlace place;
    if (LocalPlaceOf(pUser, strVirtual, place) != ELocalPlace::Fits)
        return false;
    if (!place.IsRoot() || pInfo) {
        SPathInfo info;
        if (!GetPathInfo(place.strPhysical, info) && !place.IsRoot())
            return false;
        if (pInfo)
            *pInfo = info;
    }
    strPhysical = std::move(place.strPhysical);
    return true;
}

bool CAccountStore::CheckAccessRightsFor(const CUser* pUser, const std::string& strPhysical, int32_t nOperation)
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
    SPathInfo info;
    if (!ConvertPathFor(pUser, strVirtual, strPhysical, &info) || !info.bFolder)
        return PATH_NOT_FOUND;
    if (!CheckAccessRightsFor(pUser, strPhysical, FTP_DOWNLOAD))
        return PATH_DENIED;
    strCurrentDir = strVirtual;
    return PATH_OK;
}

// Rights are judged on the folder that holds the file; a file is never a
// grant of its own.
int32_t CAccountStore::CheckFileName(const std::string& strUser, const std::string& strPath,
                                     const std::string& strCurrentDir, int32_t nOperation, std::string& strResult,
                                     SPathInfo* pInfo) const
{
    SEntryPath entry;
    if (!NameEntry(strCurrentDir, strPath, entry))
        return PATH_NOT_FOUND;
    if (!HasUsableNames(entry.strVirtual))
        return UnusablePathResult(nOperation);
    CUser user;
    const CUser* pUser = FindUser(strUser, user);
    SLocalPlace folder;
    switch (LocalPlaceOf(pUser, entry.strFolder, folder, 1 + entry.strName.size())) {
    case ELocalPlace::NoHome:
        return PATH_NOT_FOUND;
    case ELocalPlace::CannotExist:
        return UnusablePathResult(nOperation);
    case ELocalPlace::Fits:
        break;
    }
    // A file that exists is in a folder that does: only where the file need
    // not exist (an upload), or where a refusal of the right comes first (a
    // rename), is the folder looked at on its own.
    const bool bFileLookedAt = nOperation != FTP_UPLOAD && nOperation != FTP_RENAME;
    if (!bFileLookedAt && !folder.IsRoot() && !PathExists(folder.strPhysical))
        return PATH_NOT_FOUND;
    const std::string& strPhysicalFolder = folder.strPhysical;
    strResult = JoinPhysical(strPhysicalFolder, entry.strName);
    if (nOperation == FTP_RENAME && !CheckAccessRightsFor(pUser, strPhysicalFolder, FTP_RENAME))
        return PATH_DENIED;
    // A target that does not exist is still named in the result: RNTO needs it.
    SPathInfo info;
    if (nOperation != FTP_UPLOAD && (!GetPathInfo(strResult, info) || info.bFolder))
        return PATH_NOT_FOUND;
    if (pInfo)
        *pInfo = info;
    if (nOperation == FTP_LIST) {
        strResult = entry.strVirtual;
        return PATH_OK;
    }
    return CheckAccessRightsFor(pUser, strPhysicalFolder, nOperation) ? PATH_OK : PATH_DENIED;
}

// For MKD the deepest folder that exists is found, so that several levels
// can be created at once; the right is that folder's. The search is one
// walk down, made only when the right is granted somewhere on the way.
int32_t CAccountStore::CheckDirectory(const std::string& strUser, const std::string& strPath,
                                      const std::string& strCurrentDir, int32_t nOperation,
                                      std::string& strResult) const
{
    SEntryPath entry;
    if (!NameEntry(strCurrentDir, strPath, entry))
        return PATH_NOT_FOUND;
    if (!HasUsableNames(entry.strVirtual))
        return UnusablePathResult(nOperation);
    CUser user;
    const CUser* pUser = FindUser(strUser, user);
    SLocalPlace folder;
    switch (LocalPlaceOf(pUser, entry.strFolder, folder, 1 + entry.strName.size())) {
    case ELocalPlace::NoHome:
        return nOperation == FTP_CREATE_DIR ? PATH_NOT_FOUND : PATH_DENIED;
    case ELocalPlace::CannotExist:
        return UnusablePathResult(nOperation);
    case ELocalPlace::Fits:
        break;
    }
    const bool bFolderFound = folder.IsRoot() || PathExists(folder.strPhysical);
    std::string strPhysicalFolder = folder.strPhysical;
    std::string strName = entry.strName;
    if (!bFolderFound) {
        if (nOperation != FTP_CREATE_DIR || !SomeGrantOnTheWayAllows(*pUser, folder.strPhysical, nOperation))
            return PATH_DENIED;
        const std::vector<std::string> segments = SegmentsOf("/" + folder.strBelow);
        const size_t nCount = segments.size();
        const size_t nExisting = std::min(CountExistingSegments(folder.strRoot, segments), nCount - 1);
        strPhysicalFolder = JoinBelow(folder.strRoot, segments, 0, nExisting);
        strName = JoinBelow(segments[nExisting], segments, nExisting + 1, nCount) + "/" + strName;
    }
    if (!CheckAccessRightsFor(pUser, strPhysicalFolder, nOperation))
        return PATH_DENIED;
    strResult = JoinPhysical(strPhysicalFolder, strName);
    return bFolderFound && FileExists(strResult, true) ? PATH_OK : PATH_NOT_FOUND;
}
