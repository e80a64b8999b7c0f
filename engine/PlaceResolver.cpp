#include "engine/PlaceResolver.h"

#include "accounts/AccountStore.h"
#include "engine/CommandTable.h"
#include "engine/Replies.h"

#include <algorithm>

CPlaceResolver::CPlaceResolver(const CAccountStore& store, const std::string& strUser, const std::string& strCurrentDir,
                               bool bRenameFile)
    : m_Store(store), m_strUser(strUser), m_strCurrentDir(strCurrentDir), m_bRenameFile(bRenameFile)
{
}

// The accounts store resolves the argument to a place and judges the right
// there (which grant governs is its rule); the row says which kind of place
// and which right.
bool CPlaceResolver::Resolve(const SCommand& command, SCommandRequest& request)
{
    const std::string& strArgument = request.strArgument;
    switch (command.ePlace) {
    case EPlace::None:
        return true;
    case EPlace::WorkingDir:
        return WorkingDir(command, strArgument, request);
    case EPlace::ParentDir:
        return WorkingDir(command, "..", request);
    case EPlace::Listing:
        request.strListed = request.strArgument;
        return Listing(command, request);
    case EPlace::OptionListing:
        request.strListed = WithoutOptionWords(request.strArgument);
        return Listing(command, request);
    case EPlace::File:
        return Accepted(command, CheckFile(strArgument, command.nRight, request.strPlace, &request.placeInfo));
    case EPlace::Folder:
        return Accepted(command, CheckFolder(strArgument, command.nRight, request.strPlace));
    case EPlace::NewFolder:
        return NewFolder(command, request);
    case EPlace::RenameSource:
        return RenameSource(command, request);
    case EPlace::RenameTarget:
        return RenameTarget(command, request);
    }
    return false;
}

int32_t CPlaceResolver::CheckFile(const std::string& strPath, int32_t nRight, std::string& strLocal,
                                  SPathInfo* pInfo) const
{
    return m_Store.CheckFileName(m_strUser, strPath, m_strCurrentDir, nRight, strLocal, pInfo);
}

int32_t CPlaceResolver::CheckFolder(const std::string& strPath, int32_t nRight, std::string& strLocal) const
{
    return m_Store.CheckDirectory(m_strUser, strPath, m_strCurrentDir, nRight, strLocal);
}

bool CPlaceResolver::Accepted(const SCommand& command, int32_t nResult)
{
    if (nResult == PATH_OK)
        return true;
    return Refused(nResult == PATH_DENIED ? command.pDenied : command.pUnfit);
}

bool CPlaceResolver::Refused(const char* pRefusal)
{
    m_pRefusal = pRefusal;
    return false;
}

// The refusals name the path the client asked for, made absolute.
bool CPlaceResolver::WorkingDir(const SCommand& command, const std::string& strPath, SCommandRequest& request)
{
    request.strPlace = m_strCurrentDir;
    m_strShown = CAccountStore::NormalizePath(m_strCurrentDir, strPath);
    return Accepted(command, m_Store.ChangeDirectory(m_strUser, request.strPlace, strPath));
}

// An argument that names a file lists that file; anything else is taken as a
// folder; no argument lists the working directory.
bool CPlaceResolver::Listing(const SCommand& command, SCommandRequest& request)
{
    std::string strPath = m_strCurrentDir;
    if (!request.strListed.empty()) {
        std::string strFile;
        bool bFile = CheckFile(request.strListed, command.nRight, strFile) == PATH_OK;
        strPath = bFile ? strFile : request.strListed;
    }
    return Accepted(command, m_Store.ResolveListing(m_strUser, m_strCurrentDir, strPath, request.listing));
}

bool CPlaceResolver::NamesAnEntry(std::string_view path) const
{
    SListingPlace ignored;
    return m_Store.ResolveListing(m_strUser, m_strCurrentDir, std::string(path), ignored) != PATH_NOT_FOUND;
}

// Clients (GNOME Files, ncftp) send ls's options to LIST and NLST: a leading
// word that starts with '-' and names no entry is one, and is skipped, so
// "LIST -la folder" lists folder while a real "-a" is still listed.
std::string CPlaceResolver::WithoutOptionWords(const std::string& strArgument) const
{
    std::string_view rest = strArgument;
    while (!rest.empty() && rest.front() == '-' && !NamesAnEntry(rest)) {
        const size_t nEnd = rest.find(' ');
        if (NamesAnEntry(rest.substr(0, nEnd)))
            break;
        rest.remove_prefix(nEnd == std::string_view::npos ? rest.size() : nEnd);
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    }
    return std::string(rest);
}

// The right and the folder are judged as for an existing folder, but only a
// folder that is not there yet fits.
bool CPlaceResolver::NewFolder(const SCommand& command, SCommandRequest& request)
{
    int32_t nResult = CheckFolder(request.strArgument, command.nRight, request.strPlace);
    if (nResult == PATH_NOT_FOUND)
        return true;
    return Refused(nResult == PATH_OK ? command.pUnfit : command.pDenied);
}

// A file of that name, else a folder; refusing the file says nothing yet.
bool CPlaceResolver::RenameSource(const SCommand& command, SCommandRequest& request)
{
    if (CheckFile(request.strArgument, command.nRight, request.strPlace) == PATH_OK)
        return true;
    request.bFolder = true;
    return Accepted(command, CheckFolder(request.strArgument, command.nRight, request.strPlace));
}

// The target is named as the kind of the source; only a free name fits, and
// the refusal says what is already there.
bool CPlaceResolver::RenameTarget(const SCommand& command, SCommandRequest& request)
{
    int32_t nResult = m_bRenameFile ? CheckFile(request.strArgument, command.nRight, request.strPlace)
                                    : CheckFolder(request.strArgument, command.nRight, request.strPlace);
    if (nResult == PATH_NOT_FOUND)
        return true;
    if (nResult == PATH_DENIED)
        return Refused(command.pDenied);
    return Refused(m_bRenameFile ? Reply::FILE_EXISTS : Reply::DIRECTORY_EXISTS);
}
