#pragma once
#include "accounts/PathCodes.h"
#include "accounts/User.h"
#include "common/DataFileLoad.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct SPathInfo;

// What a listing shows, as the account's rules decide it: the file or folder
// listed, and the aliases that follow a folder's entries (in the account's
// root only).
struct SListingPlace
{
    struct SAlias
    {
        std::string strName;
        std::string strFolder;
    };
    std::string strPhysical;
    std::vector<SAlias> aliases;
    // For the rights of each entry (the perm facts of MLSD and MLST): the
    // account's grants, and whether the place is an entry of the folder
    // that holds it (not the root, not an alias's folder), so that renaming
    // or removing it is that folder's right.
    std::vector<CDirectory> grants;
    bool bEntryOfFolder = false;
};

// The accounts' data file in the data folder.
inline constexpr const char* USERS_FILE_NAME = "users.dat";

// Every account with its grants, loaded from users.dat and rewritten there on
// every change. Connection threads only ever get copies; path operations look
// the account up afresh, so an account replaced mid-command is seen wholly
// before or wholly after the change.
class CAccountStore
{
public:
    CAccountStore();
    virtual ~CAccountStore() = default;
    CAccountStore(const CAccountStore&) = delete;
    CAccountStore& operator=(const CAccountStore&) = delete;

    // The data file; GetProgramFolder() + USERS_FILE_NAME unless set.
    void SetFileName(const std::string& strFileName);
    std::string GetFileName() const;

    // Reads the file. When it is read whole, or is missing (no accounts),
    // its accounts replace the list; plain passwords found in it become
    // verifiers and the file is saved at once (a failure of that save is
    // m_strSaveProblem). When it cannot be read, or does not parse, the list
    // stays as it was and the result says why.
    SDataFileLoad LoadUsers();
    // Reads a users file without touching any store: the accounts when the
    // whole file was read, plain passwords already made verifiers
    // (*pbHadPlain says whether there were any).
    static SDataFileLoad ReadUsersFile(const std::string& strFileName, std::vector<CUser>& users,
                                       bool* pbHadPlain = nullptr);
    // Replaces the list without saving (accounts read by ReadUsersFile).
    void AdoptUsers(std::vector<CUser> users);
    // Replaces the file atomically; FALSE (and the old file intact) on any
    // failure, including a file that cannot be created, with the system's
    // error number in *pnError.
    bool SaveUsers(int* pnError = nullptr);

    bool GetUser(const std::string& strName, CUser& user) const;
    void CopyUsers(std::vector<CUser>& users) const;
    bool ReplaceUsers(const std::vector<CUser>& users, int* pnError = nullptr);

    // The file's bytes and back, without touching the disk or the passwords.
    // Parse appends complete accounts and gives FALSE at damage.
    static bool ParseUsers(const std::string& strData, std::vector<CUser>& users);
    static std::string FormatUsers(const std::vector<CUser>& users);

    // Path resolution: client path -> virtual path -> physical path.
    static std::string NormalizePath(const std::string& strCurrentDir, const std::string& strPath);
    bool ConvertPath(const std::string& strUser, const std::string& strVirtual, std::string& strPhysical) const;
    bool CheckAccessRights(const std::string& strUser, const std::string& strPhysical, int32_t nOperation) const;
    static bool FileExists(const std::string& strPath, bool bFolderWanted);

    int32_t ChangeDirectory(const std::string& strUser, std::string& strCurrentDir, const std::string& strPath) const;
    // *pInfo (when given): what the file is, once it was looked at.
    int32_t CheckFileName(const std::string& strUser, const std::string& strPath, const std::string& strCurrentDir,
                          int32_t nOperation, std::string& strResult, SPathInfo* pInfo = nullptr) const;
    int32_t CheckDirectory(const std::string& strUser, const std::string& strPath, const std::string& strCurrentDir,
                           int32_t nOperation, std::string& strResult) const;

    // The place a LIST of the path shows, when the account may list it.
    int32_t ResolveListing(const std::string& strUser, const std::string& strCurrentDir, const std::string& strPath,
                           SListingPlace& place) const;
    // The LIST text of a folder (or of one file), with the aliases appended
    // in the root. The text is empty unless the result is PATH_OK.
    int32_t GetDirectoryList(const std::string& strUser, const std::string& strCurrentDir, const std::string& strPath,
                             std::string& strListing) const;

private:
    const CUser* FindUser(const std::string& strUser, CUser& user) const;
    // Each public operation looks the account up once and works on that copy;
    // a missing account is a null pointer here.
    static bool ConvertPathFor(const CUser* pUser, const std::string& strVirtual, std::string& strPhysical,
                               SPathInfo* pInfo = nullptr);
    static bool CheckAccessRightsFor(const CUser* pUser, const std::string& strPhysical, int32_t nOperation);

    std::vector<CUser> m_UserArray;
    std::string m_strFileName;
    mutable std::mutex m_Lock; // guards m_UserArray and m_strFileName
};
