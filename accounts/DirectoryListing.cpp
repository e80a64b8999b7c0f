#include "accounts/AccountStore.h"

#include "accounts/ListingText.h"
#include "accounts/PathText.h"

#include <ctime>

namespace {

// The root is no entry, and neither is an alias: it is reached by its name
// in the root but lies elsewhere. Below the root's own entries every place
// is an entry of its folder.
bool IsEntryOfFolder(const CDirectory* pHome, const std::string& strVirtual, const std::string& strPhysical)
{
    if (strVirtual == "/")
        return false;
    if (strVirtual.rfind('/') != 0)
        return true;
    return pHome && TrimSeparators(strPhysical) == TrimSeparators(JoinPhysical(pHome->m_strDir, strVirtual.substr(1)));
}

} // namespace

// The listing's rules: the download right of the place, and the aliases as
// folders of the account's root only.
int32_t CAccountStore::ResolveListing(const std::string& strUser, const std::string& strCurrentDir,
                                      const std::string& strPath, SListingPlace& place) const
{
    CUser user;
    if (!GetUser(strUser, user))
        return PATH_DENIED;
    std::string strVirtual = NormalizePath(strCurrentDir, strPath);
    std::string strPhysical;
    if (!ConvertPathFor(&user, strVirtual, strPhysical))
        return PATH_NOT_FOUND;
    if (!CheckAccessRightsFor(&user, strPhysical, FTP_DOWNLOAD))
        return PATH_DENIED;

    place.aliases.clear();
    const CDirectory* pHome = user.GetHomeDir();
    if (pHome && TrimSeparators(strPhysical) == TrimSeparators(pHome->m_strDir)) {
        for (const CDirectory& dir : user.m_DirectoryArray) {
            if (&dir != pHome && !dir.m_strAlias.empty() && !dir.m_strDir.empty())
                place.aliases.push_back({dir.m_strAlias, dir.m_strDir});
        }
    }
    place.bEntryOfFolder = IsEntryOfFolder(pHome, strVirtual, strPhysical);
    place.grants = user.m_DirectoryArray;
    place.strPhysical = std::move(strPhysical);
    return PATH_OK;
}

int32_t CAccountStore::GetDirectoryList(const std::string& strUser, const std::string& strCurrentDir,
                                        const std::string& strPath, std::string& strListing) const
{
    strListing.clear();
    SListingPlace place;
    int32_t nResult = ResolveListing(strUser, strCurrentDir, strPath, place);
    if (nResult == PATH_OK)
        strListing = FormatListing(place, ::time(nullptr));
    return nResult;
}
