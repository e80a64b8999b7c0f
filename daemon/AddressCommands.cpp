#include "daemon/AddressCommands.h"

#include "common/AsciiText.h"
#include "daemon/AdminArguments.h"
#include "daemon/AdminDataFiles.h"
#include "daemon/AdminReport.h"
#include "filter/AddressFilter.h"

#include <algorithm>
#include <cstdio>

namespace {

// Both lists live in security.dat; each command reads and replaces one.
struct CListAccess
{
    const char* m_pListName;
    void (CAddressFilter::*m_pGet)(std::vector<std::string>&) const;
    bool (CAddressFilter::*m_pSet)(const std::vector<std::string>&, int*);
};

const CListAccess BLOCK_LIST = {"block list", &CAddressFilter::GetBlockedList, &CAddressFilter::SetBlockedList};
const CListAccess ALLOW_LIST = {"allow list", &CAddressFilter::GetAllowedList, &CAddressFilter::SetAllowedList};

int ListPatterns(const std::string& strDataFolder, const CListAccess& access)
{
    std::string strError;
    if (!CheckDataFolder(strDataFolder, strError))
        return ReportFailure(strError);
    CAddressFilter filter;
    filter.SetFileName(strDataFolder + SECURITY_FILE_NAME);
    if (!LoadFilterForChange(filter, strError))
        return ReportFailure(strError);
    std::vector<std::string> list;
    (filter.*access.m_pGet)(list);
    if (list.empty())
        std::printf("The %s is empty.\n", access.m_pListName);
    for (const std::string& strPattern : list)
        std::printf("%s\n", strPattern.c_str());
    return 0;
}

int ChangePatterns(const std::string& strDataFolder, const CListAccess& access, bool bAdd,
                   const std::string& strPattern)
{
    std::string strError;
    if (bAdd && !CheckAddressPattern(strPattern, strError))
        return ReportUsageError(strError);
    CAdminLock lock;
    if (!lock.Acquire(strDataFolder, strError))
        return ReportFailure(strError);
    CAddressFilter filter;
    filter.SetFileName(strDataFolder + SECURITY_FILE_NAME);
    if (!LoadFilterForChange(filter, strError))
        return ReportFailure(strError);
    std::vector<std::string> list;
    (filter.*access.m_pGet)(list);
    // Patterns match without regard to case, so two that differ only in
    // case are one.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const std::string& strEntry) { return EqualsNoCase(strEntry, strPattern); });
    std::string strDone;
    if (bAdd) {
        if (it != list.end())
            return ReportFailure("'" + *it + "' is already on the " + access.m_pListName);
        list.push_back(strPattern);
        strDone = "Added '" + strPattern + "' to the " + access.m_pListName + ".";
    } else {
        if (it == list.end())
            return ReportFailure("'" + strPattern + "' is not on the " + access.m_pListName);
        strDone = "Removed '" + *it + "' from the " + access.m_pListName + ".";
        list.erase(it);
    }
    const CFileOwnership ownership(filter.GetFileName());
    int nError = 0;
    if (!(filter.*access.m_pSet)(list, &nError))
        return ReportFailure(SaveFailedText(filter.GetFileName(), nError));
    if (!ownership.Restore(strError))
        ReportWarning(strError);
    return ReportChange(strDone);
}

} // namespace

int RunAddressCommand(const std::string& strDataFolder, const std::vector<std::string>& args)
{
    const CListAccess& access = args[0] == "block" ? BLOCK_LIST : ALLOW_LIST;
    CCommandLine line;
    std::string strError;
    if (!ParseAdminArguments(args, 1, {}, {}, line, strError))
        return ReportUsageError(strError);
    const std::vector<std::string>& words = line.m_Words;
    const std::string strVerb = words.empty() ? "" : words[0];
    if (strVerb == "list" && words.size() == 1)
        return ListPatterns(strDataFolder, access);
    if ((strVerb == "add" || strVerb == "remove") && words.size() == 2)
        return ChangePatterns(strDataFolder, access, strVerb == "add", words[1]);
    return ReportUsageError("usage: quorix-ftpd " + args[0] + " list | add PATTERN | remove PATTERN");
}
