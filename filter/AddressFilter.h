#pragma once
#include "common/DataFileLoad.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The address lists' data file in the data folder.
inline constexpr const char* SECURITY_FILE_NAME = "security.dat";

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

    // The data file; GetProgramFolder() + SECURITY_FILE_NAME unless set.
    void SetFileName(const std::string& strFileName);
    std::string GetFileName() const;

    // Reads the file. When it is read whole, or is missing (two empty
    // lists), its lists replace both; when it cannot be read, or does not
    // parse, both stay as they were and the result says why.
    SDataFileLoad LoadLists();
    // Reads a security file without touching any filter.
    static SDataFileLoad ReadListsFile(const std::string& strFileName, std::vector<std::string>& blocked,
                                       std::vector<std::string>& allowed);
    // Replaces both lists without saving (lists read by ReadListsFile).
    void AdoptLists(std::vector<std::string> blocked, std::vector<std::string> allowed);

    void GetBlockedList(std::vector<std::string>& list) const;
    void GetAllowedList(std::vector<std::string>& list) const;
    // The list becomes a copy and the file is saved (replaced atomically; on
    // any failure the old file stays intact and the result is FALSE, with
    // the system's error number in *pnError).
    bool SetBlockedList(const std::vector<std::string>& list, int* pnError = nullptr);
    bool SetAllowedList(const std::vector<std::string>& list, int* pnError = nullptr);

    bool IsBlocked(const std::string& strAddress) const;
    bool IsAllowed(const std::string& strAddress) const;

    // Block-all admits only the allow list; otherwise all but the block list.
    void SetBlockAll(bool bBlockAll);
    bool IsAddressAdmitted(const std::string& strAddress) const;

    // The file's bytes and back. Parse fills what it could read before any
    // damage and then gives FALSE; a foreign header loads nothing.
    static bool ParseLists(const std::string& strData, std::vector<std::string>& blocked,
                           std::vector<std::string>& allowed);
    static std::string FormatLists(const std::vector<std::string>& blocked, const std::vector<std::string>& allowed);

    static bool PatternMatches(const std::string& strPattern, const std::string& strAddress);
    // An address, or its start followed by '*': only a trailing run of
    // asterisks is a wildcard, and only address characters are allowed.
    static bool IsPattern(const std::string& strPattern);
    static bool AnyMatches(const std::vector<std::string>& list, const std::string& strAddress);

private:
    bool SaveListsLocked(int* pnError);

    std::vector<std::string> m_BlockedList;
    std::vector<std::string> m_AllowedList;
    std::string m_strFileName;
    mutable std::mutex m_Lock; // guards both lists and the file name
    // Written by the administration side, read by connection threads.
    std::atomic<bool> m_bBlockAll{false};
};
