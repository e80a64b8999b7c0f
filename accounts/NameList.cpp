#include "accounts/NameList.h"

#include "platform/FileSystem.h"
#include "platform/FolderEntries.h"

std::string FormatNameList(const SListingPlace& place, const std::string& strShown)
{
    SPathInfo info;
    if (GetPathInfo(place.strPhysical, info) && !info.bFolder)
        return strShown + "\r\n";
    std::string strPrefix = strShown;
    if (!strPrefix.empty() && strPrefix.back() != '/')
        strPrefix += '/';
    std::string strText;
    for (const SFolderEntry& entry : ReadFolderEntries(place.strPhysical))
        strText.append(strPrefix).append(entry.strName).append("\r\n");
    for (const SListingPlace::SAlias& alias : place.aliases) {
        if (GetPathInfo(alias.strFolder, info))
            strText.append(strPrefix).append(alias.strName).append("\r\n");
    }
    return strText;
}
