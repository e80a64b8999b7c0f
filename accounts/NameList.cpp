#include "accounts/NameList.h"

#include "common/AsciiText.h"

#include "platform/FileSystem.h"
#include "platform/FolderEntries.h"

std::string FormatNameList(const SListingPlace& place, const std::string& strShown)
{
    std::string strPrefix;
    AppendPrintable(strPrefix, strShown);
    SPathInfo info;
    if (GetPathInfo(place.strPhysical, info) && !info.bFolder)
        return strPrefix + "\r\n";
    if (!strPrefix.empty() && strPrefix.back() != '/')
        strPrefix += '/';
    std::string strText;
    for (const SFolderEntry& entry : ReadFolderEntries(place.strPhysical)) {
        strText.append(strPrefix);
        AppendPrintable(strText, entry.strName);
        strText.append("\r\n");
    }
    for (const SListingPlace::SAlias& alias : place.aliases) {
        if (GetPathInfo(alias.strFolder, info))
            strText.append(strPrefix).append(alias.strName).append("\r\n");
    }
    return strText;
}
