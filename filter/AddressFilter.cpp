/*
 * Decides whether an address is admitted by matching it against a blocked and an allowed list of
 * text patterns, and keeps both lists together in one archive file. A load parses into local
 * vectors and installs them only once it has succeeded; each setter replaces one list and then
 * writes both back. One mutex guards the lists and the file name, while the block-all switch is an
 * atomic read without it. A check works out the address's spellings once, then tries the patterns
 * in order until one fits.
 */
#include "filter/AddressFilter.h"

#include "common/Archive.h"
#include "common/AsciiText.h"
#include "platform/AddressText.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemError.h"

#include <cctype>

namespace {

// Must equal the first string of a list file exactly: with a changed text, files saved earlier are
// reported as foreign.
const char SECURITY_HEADER[] = "Quorix Software Solutions - Security";

bool HasSecurityHeader(const std::string& strData)
{
    CArchiveReader archive(strData);
    std::string strHeader;
    return archive.ReadString(strHeader) && strHeader == SECURITY_HEADER;
}

// Appends to the list, and on failure leaves in it what was read so far. The count comes from the
// data, so one that is too large ends at the first string that cannot be read.
bool ReadList(CArchiveReader& archive, std::vector<std::string>& list)
{
    uint32_t nCount = 0;
    if (!archive.ReadCount(nCount))
        return false;
    for (uint32_t i = 0; i < nCount; ++i) {
        std::string strPattern;
        if (!archive.ReadString(strPattern))
            return false;
        list.push_back(std::move(strPattern));
    }
    return true;
}

void WriteList(CArchiveWriter& archive, const std::vector<std::string>& list)
{
    archive.WriteCount(static_cast<uint32_t>(list.size()));
    for (const std::string& strPattern : list)
        archive.WriteString(strPattern);
}

} // namespace

CAddressFilter::CAddressFilter() : m_strFileName(GetProgramFolder() + SECURITY_FILE_NAME)
{
}

void CAddressFilter::SetFileName(const std::string& strFileName)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_strFileName = strFileName;
}

std::string CAddressFilter::GetFileName() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_strFileName;
}

// The blocked list comes first, as FormatLists writes it. Data without the header also gives true
// and leaves both lists untouched, so true alone does not mean that lists were read.
bool CAddressFilter::ParseLists(const std::string& strData, std::vector<std::string>& blocked,
                                std::vector<std::string>& allowed)
{
    CArchiveReader archive(strData);
    std::string strHeader;
    if (!archive.ReadString(strHeader) || strHeader != SECURITY_HEADER)
        return true;
    return ReadList(archive, blocked) && ReadList(archive, allowed);
}

std::string CAddressFilter::FormatLists(const std::vector<std::string>& blocked,
                                        const std::vector<std::string>& allowed)
{
    CArchiveWriter archive;
    archive.WriteString(SECURITY_HEADER);
    WriteList(archive, blocked);
    WriteList(archive, allowed);
    return archive.Data();
}

// An unreadable file empties both output lists; a foreign or damaged one leaves them as the caller
// passed them.
SDataFileLoad CAddressFilter::ReadListsFile(const std::string& strFileName, std::vector<std::string>& blocked,
                                            std::vector<std::string>& allowed)
{
    RemoveInterruptedSaves(strFileName);
    std::string strData;
    int nError = 0;
    if (!ReadWholeFile(strFileName, strData, &nError)) {
        blocked.clear();
        allowed.clear();
        return UnreadFileLoad(strFileName, nError, SystemErrorText(nError));
    }
    SDataFileLoad load;
    // Parsed apart from the outputs, so data that breaks off in the second list does not hand over
    // the first.
    std::vector<std::string> readBlocked, readAllowed;
    if (!HasSecurityHeader(strData))
        load.m_strProblem = ForeignFileText(strFileName, SECURITY_HEADER);
    else if (!ParseLists(strData, readBlocked, readAllowed))
        load.m_strProblem = DamagedText(strFileName);
    load.m_bLoaded = load.m_strProblem.empty();
    load.m_bDamaged = !load.m_bLoaded;
    if (load.m_bLoaded) {
        blocked = std::move(readBlocked);
        allowed = std::move(readAllowed);
    }
    return load;
}

// The file is read without the lock, so address checks go on meanwhile. When the load tests false,
// the lists in force stay.
SDataFileLoad CAddressFilter::LoadLists()
{
    std::vector<std::string> blocked, allowed;
    SDataFileLoad load = ReadListsFile(GetFileName(), blocked, allowed);
    if (load)
        AdoptLists(std::move(blocked), std::move(allowed));
    return load;
}

// Both lists change under one lock, so a save cannot write a new one beside an old one.
void CAddressFilter::AdoptLists(std::vector<std::string> blocked, std::vector<std::string> allowed)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_BlockedList = std::move(blocked);
    m_AllowedList = std::move(allowed);
}

// The lock stays held through the write, so a connection is never tested
// against a list that is half replaced, and two saves cannot cross.
bool CAddressFilter::SaveListsLocked(int* pnError)
{
    // The member is read directly because the caller holds m_Lock: GetFileName would lock the same
    // non-recursive mutex again.
    return ReplaceFileAtomically(m_strFileName, FormatLists(m_BlockedList, m_AllowedList), pnError);
}

void CAddressFilter::GetBlockedList(std::vector<std::string>& list) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    list = m_BlockedList;
}

void CAddressFilter::GetAllowedList(std::vector<std::string>& list) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    list = m_AllowedList;
}

// The new list is in force before the write and remains so if the write fails; false speaks of the
// file only.
bool CAddressFilter::SetBlockedList(const std::vector<std::string>& list, int* pnError)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_BlockedList = list;
    return SaveListsLocked(pnError);
}

bool CAddressFilter::SetAllowedList(const std::vector<std::string>& list, int* pnError)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_AllowedList = list;
    return SaveListsLocked(pnError);
}

namespace {

// The ways an address may be written, worked out once for a whole list.
struct SAddressForms
{
    std::vector<std::string> forms;
    std::string strCanonical; // empty when the text is no address
};

SAddressForms FormsOf(const std::string& strAddress)
{
    SAddressForms address{AddressTextForms(strAddress), std::string()};
    CanonicalAddressText(strAddress, address.strCanonical);
    return address;
}

// An IPv6 address can be written in several ways; a pattern matches when it
// fits any of them, so "2001:db8:0:*" and "2001:0db8:*" both match
// 2001:db8::7, and an IPv4 pattern matches the IPv4-mapped form of its
// address. An exact pattern also matches any other spelling of the same
// address.
bool FormsMatch(const std::string& strPattern, const SAddressForms& address)
{
    std::string_view prefix(strPattern);
    while (!prefix.empty() && prefix.back() == '*')
        prefix.remove_suffix(1);
    const bool bWildcard = prefix.size() != strPattern.size();
    for (const std::string& strForm : address.forms) {
        if (EqualsNoCase(strPattern, strForm) || (bWildcard && StartsWithNoCase(strForm, prefix)))
            return true;
    }
    // Reached when no form fitted as text. Wildcards stop at the first test, since a prefix is no
    // whole address to convert.
    std::string strPatternAddress;
    return !bWildcard && !address.strCanonical.empty() && CanonicalAddressText(strPattern, strPatternAddress) &&
           strPatternAddress == address.strCanonical;
}

} // namespace

bool CAddressFilter::PatternMatches(const std::string& strPattern, const std::string& strAddress)
{
    return FormsMatch(strPattern, FormsOf(strAddress));
}

// One elsewhere would be taken literally and never match, which is never
// what was meant.
bool CAddressFilter::IsPattern(const std::string& strPattern)
{
    // In "192.168.*" only stars follow the first star, so it passes; in "10.*.0.1" a dot follows
    // it, so it is refused.
    const size_t nStars = strPattern.find('*');
    if (strPattern.empty() ||
        (nStars != std::string::npos && strPattern.find_first_not_of('*', nStars) != std::string::npos))
        return false;
    // Unsigned, because std::isxdigit is undefined for negative values. Only the characters are
    // tested, not whether they form an address.
    for (unsigned char c : strPattern) {
        if (!(std::isxdigit(c) || c == '.' || c == ':' || c == '*'))
            return false;
    }
    return true;
}

// Runs for every connection: the address is looked at once, not once per
// pattern.
bool CAddressFilter::AnyMatches(const std::vector<std::string>& list, const std::string& strAddress)
{
    if (list.empty())
        return false;
    const SAddressForms address = FormsOf(strAddress);
    for (const std::string& strPattern : list) {
        if (FormsMatch(strPattern, address))
            return true;
    }
    return false;
}

bool CAddressFilter::IsBlocked(const std::string& strAddress) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return AnyMatches(m_BlockedList, strAddress);
}

bool CAddressFilter::IsAllowed(const std::string& strAddress) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return AnyMatches(m_AllowedList, strAddress);
}

// Relaxed order is enough, as the flag publishes no other data.
void CAddressFilter::SetBlockAll(bool bBlockAll)
{
    m_bBlockAll.store(bBlockAll, std::memory_order_relaxed);
}

// Only one list is consulted: an address on both is admitted while block-all is set and refused
// otherwise. With block-all set and an empty allowed list, no address is admitted.
bool CAddressFilter::IsAddressAdmitted(const std::string& strAddress) const
{
    if (m_bBlockAll.load(std::memory_order_relaxed))
        return IsAllowed(strAddress);
    return !IsBlocked(strAddress);
}
