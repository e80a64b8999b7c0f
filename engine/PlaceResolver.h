#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CAccountStore;
struct SPathInfo;
struct SCommand;
struct SCommandRequest;

// The dispatcher's last check: the place a command names, resolved through
// the accounts store and judged by the right its row asks for. Knows nothing
// of sockets; the control connection sends the refusal.
class CPlaceResolver
{
public:
    // The connection's account, working directory and pending rename.
    CPlaceResolver(const CAccountStore& store, const std::string& strUser, const std::string& strCurrentDir,
                   bool bRenameFile);

    // TRUE with the request's place filled in; FALSE with a refusal.
    bool Resolve(const SCommand& command, SCommandRequest& request);
    // The refusal's reply: a format whose "%s", where it has one, is Shown().
    const char* Refusal() const { return m_pRefusal; }
    const std::string& Shown() const { return m_strShown; }

private:
    bool WorkingDir(const SCommand& command, const std::string& strPath, SCommandRequest& request);
    bool Listing(const SCommand& command, SCommandRequest& request);
    std::string WithoutOptionWords(const std::string& strArgument) const;
    bool NamesAnEntry(std::string_view path) const;
    bool NewFolder(const SCommand& command, SCommandRequest& request);
    bool RenameSource(const SCommand& command, SCommandRequest& request);
    bool RenameTarget(const SCommand& command, SCommandRequest& request);
    int32_t CheckFile(const std::string& strPath, int32_t nRight, std::string& strLocal,
                      SPathInfo* pInfo = nullptr) const;
    int32_t CheckFolder(const std::string& strPath, int32_t nRight, std::string& strLocal) const;
    // Takes the row's refusal for a result other than PATH_OK.
    bool Accepted(const SCommand& command, int32_t nResult);
    bool Refused(const char* pRefusal);

    const CAccountStore& m_Store;
    const std::string& m_strUser;
    const std::string& m_strCurrentDir;
    const bool m_bRenameFile;
    const char* m_pRefusal = nullptr;
    std::string m_strShown;
};
