#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The block list and the allow list of client address patterns, kept in
// security.dat. A pattern ending in "*" matches every address that begins
// with the text before its trailing asterisks; any other pattern must equal
// the address. Letter case is ignored.
class CAddressFilter
{
public:
    CAddressFilter();
    virtual ~CAddressFilter() = default;
    CAddressFilter(const CAddressFilter&) = delete;
    CAddressFilter& operator=(const CAddressFilter&) = delete;

    // The data file; GetProgramFolder() + "security.dat" unless set.
    void SetFileName(const std::string& strFileName);
    std::string GetFileName() const;

    // TRUE unless the file ended early; what was read before stays. A file
    // that is there but cannot be read changes nothing: FALSE, with why in
    // *pstrReadFailed.
    bool LoadLists(std::string* pstrReadFailed = nullptr);

    void GetBlockedList(std::vector<std::string>& list) const;
    void GetAllowedList(std::vector<std::string>& list) const;
    // The list becomes a copy and the file is saved (replaced atomically; on
    // any failure the old file stays intact and the result is FALSE).
    bool SetBlockedList(const std::vector<std::string>& list);
    bool SetAllowedList(const std::vector<std::string>& list);

    bool IsBlocked(const std::string& strAddress) const;
    bool IsAllowed(const std::string& strAddress) const;

    // Block-all admits only the allow list; otherwise all but the block list.
    void SetBlockAll(bool bBlockAll);
    bool IsAddressAdmitted(const std::string& strAddress) const;

    // The file's bytes and back. Parse fills what it could read before any
    // damage and then gives FALSE; a foreign header loads nothing.
    static bool ParseLists(const std::string& strData, std::vector<std::string>& blocked,
                           std::vector<std::string>& allowed);
    static std::string FormatLists(const std::vector<std::string>& blocked,
                                   const std::vector<std::string>& allowed);

    static bool PatternMatches(const std::string& strPattern, const std::string& strAddress);

private:
    bool SaveListsLocked();
    static bool AnyMatches(const std::vector<std::string>& list, const std::string& strAddress);

    std::vector<std::string> m_BlockedList;
    std::vector<std::string> m_AllowedList;
    std::string m_strFileName;
    mutable std::mutex m_Lock; // guards both lists and the file name
    // Written by the administration side, read by connection threads.
    std::atomic<bool> m_bBlockAll{false};
};
