#include "accounts/ListingText.h"

#include "accounts/PathText.h"
#include "common/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/FolderEntries.h"

namespace {

const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Beyond this age a listing shows the year instead of the time of day. The
// listing has always switched after 356 days, not 365; clients that compare
// listings from one visit to the next see the same text as before, so the
// figure stays.
const int64_t YEAR_FORM_AFTER_DAYS = 356;

void AppendTwoDigits(std::string& strText, int n)
{
    n = n < 0 ? 0 : n % 100;
    strText.push_back(static_cast<char>('0' + n / 10));
    strText.push_back(static_cast<char>('0' + n % 10));
}

void AppendEntry(std::string& strListing, const SPathInfo& info, time_t tNow, std::string_view name)
{
    AppendListLine(strListing, info.bFolder, info.bFolder ? 0 : info.nSize, info.tModified, tNow, name);
}

std::string_view LastComponent(std::string_view path)
{
    path = TrimSeparators(path);
    size_t nSlash = path.rfind('/');
    return nSlash == std::string_view::npos ? path : path.substr(nSlash + 1);
}

} // namespace

void AppendListLine(std::string& strListing, bool bFolder, uint64_t nSize, time_t tModified, time_t tNow,
                    std::string_view name)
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
    AppendPrintable(strListing, name);
    strListing.append("\r\n");
}

// A place that is no folder (a file, or nothing at all) but exists is listed
// as its one line; anything else as the folder's entries, which a missing
// folder does not have.
std::string FormatListing(const SListingPlace& place, time_t tNow)
{
    std::string strListing;
    SPathInfo info;
    if (GetPathInfo(place.strPhysical, info) && !info.bFolder) {
        AppendEntry(strListing, info, tNow, LastComponent(place.strPhysical));
        return strListing;
    }
    std::vector<SFolderEntry> entries = ReadFolderEntries(place.strPhysical);
    strListing.reserve(entries.size() * 64);
    for (const SFolderEntry& entry : entries)
        AppendEntry(strListing, entry.info, tNow, entry.strName);
    for (const SListingPlace::SAlias& alias : place.aliases) {
        SPathInfo aliasInfo;
        if (GetPathInfo(alias.strFolder, aliasInfo))
            AppendListLine(strListing, true, 0, aliasInfo.tModified, tNow, alias.strName);
    }
    return strListing;
}
