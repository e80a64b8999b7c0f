#include "accounts/MachineListing.h"

#include "accounts/GoverningGrant.h"
#include "accounts/PathText.h"
#include "common/AsciiText.h"
#include "platform/FolderEntries.h"

#include <cstdio>
#include <ctime>
#include <span>

namespace {

struct SFactName
{
    uint32_t nFact;
    const char* pName;
};

const SFactName FACT_NAMES[] = {
    {FACT_TYPE, "type"},
    {FACT_SIZE, "size"},
    {FACT_MODIFY, "modify"},
    {FACT_PERM, "perm"},
};

// The rights at an entry: those of the grant that governs it, and of the
// one that governs the folder holding it (null for the root and an alias,
// which cannot be renamed or removed).
struct SEntryRights
{
    const CDirectory* pHere = nullptr;
    const CDirectory* pHolder = nullptr;
};

// A letter of the perm fact and the right it stands for, at the entry
// itself or at the folder that holds it; in the order RFC 3659 lists them.
struct SPermLetter
{
    char cLetter;
    bool bHolder;
    bool CDirectory::*pRight;
};

const SPermLetter FOLDER_PERMS[] = {
    {'c', false, &CDirectory::m_bAllowUpload},    // store a file in it
    {'d', true, &CDirectory::m_bAllowDelete},     // remove it
    {'e', false, &CDirectory::m_bAllowDownload},  // change into it
    {'f', true, &CDirectory::m_bAllowRename},     // rename it
    {'l', false, &CDirectory::m_bAllowDownload},  // list it
    {'m', false, &CDirectory::m_bAllowCreateDir}, // make a folder in it
    {'p', false, &CDirectory::m_bAllowDelete},    // delete what it holds
};

const SPermLetter FILE_PERMS[] = {
    {'a', true, &CDirectory::m_bAllowUpload},   // append to it
    {'d', true, &CDirectory::m_bAllowDelete},   // delete it
    {'f', true, &CDirectory::m_bAllowRename},   // rename it
    {'r', true, &CDirectory::m_bAllowDownload}, // retrieve it
    {'w', true, &CDirectory::m_bAllowUpload},   // store over it
};

std::string PermFact(const SPathInfo& info, const SEntryRights& rights)
{
    std::string strPerm;
    for (const SPermLetter& letter :
         info.bFolder ? std::span<const SPermLetter>(FOLDER_PERMS) : std::span<const SPermLetter>(FILE_PERMS)) {
        const CDirectory* pGrant = letter.bHolder ? rights.pHolder : rights.pHere;
        if (pGrant && pGrant->*letter.pRight)
            strPerm += letter.cLetter;
    }
    return strPerm;
}

void AppendFacts(std::string& strText, const SPathInfo& info, const SEntryRights& rights, uint32_t nFacts,
                 std::string_view name)
{
    if (nFacts & FACT_TYPE)
        strText.append("type=").append(info.bFolder ? "dir" : "file").append(";");
    if ((nFacts & FACT_SIZE) && !info.bFolder)
        strText.append("size=").append(std::to_string(info.nSize)).append(";");
    if (nFacts & FACT_MODIFY)
        strText.append("modify=").append(MachineTime(info.tModified)).append(";");
    if (nFacts & FACT_PERM)
        strText.append("perm=").append(PermFact(info, rights)).append(";");
    strText.append(" ");
    AppendPrintable(strText, name);
}

} // namespace

std::string MachineTime(time_t tTime)
{
    struct tm utc = {};
    if (!::gmtime_r(&tTime, &utc))
        utc = {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string DescribeFacts(uint32_t nChosen)
{
    std::string strText;
    for (const SFactName& fact : FACT_NAMES)
        strText.append(fact.pName).append((nChosen & fact.nFact) ? "*;" : ";");
    return strText;
}

std::string ChosenFacts(uint32_t nChosen)
{
    std::string strText;
    for (const SFactName& fact : FACT_NAMES) {
        if (nChosen & fact.nFact)
            strText.append(fact.pName).append(";");
    }
    return strText;
}

uint32_t ParseFacts(std::string_view list)
{
    uint32_t nFacts = 0;
    while (!list.empty()) {
        size_t nEnd = list.find(';');
        std::string_view name = list.substr(0, nEnd);
        for (const SFactName& fact : FACT_NAMES) {
            if (EqualsNoCase(name, fact.pName))
                nFacts |= fact.nFact;
        }
        list = nEnd == std::string_view::npos ? std::string_view() : list.substr(nEnd + 1);
    }
    return nFacts;
}

std::string FormatMachineListing(const SListingPlace& place, uint32_t nFacts)
{
    std::string strText;
    const CDirectory* pFolder = GoverningGrant(place.grants, place.strPhysical);
    std::vector<SFolderEntry> entries = ReadFolderEntries(place.strPhysical);
    strText.reserve(entries.size() * 80);
    for (const SFolderEntry& entry : entries) {
        SEntryRights rights{pFolder, pFolder};
        if (entry.info.bFolder)
            rights.pHere = GoverningGrant(place.grants, JoinPhysical(place.strPhysical, entry.strName));
        AppendFacts(strText, entry.info, rights, nFacts, entry.strName);
        strText.append("\r\n");
    }
    for (const SListingPlace::SAlias& alias : place.aliases) {
        SPathInfo info;
        if (!GetPathInfo(alias.strFolder, info) || !info.bFolder)
            continue;
        AppendFacts(strText, info, {GoverningGrant(place.grants, alias.strFolder), nullptr}, nFacts, alias.strName);
        strText.append("\r\n");
    }
    return strText;
}

bool FormatMachineEntry(const SListingPlace& place, uint32_t nFacts, std::string_view shown, std::string& strLine)
{
    SPathInfo info;
    if (!GetPathInfo(place.strPhysical, info))
        return false;
    const CDirectory* pHolder =
        place.bEntryOfFolder ? GoverningGrant(place.grants, ParentFolder(place.strPhysical)) : nullptr;
    SEntryRights rights{info.bFolder ? GoverningGrant(place.grants, place.strPhysical) : pHolder, pHolder};
    strLine.clear();
    AppendFacts(strLine, info, rights, nFacts, shown);
    return true;
}
