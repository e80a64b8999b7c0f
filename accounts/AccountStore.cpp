#include "accounts/AccountStore.h"

#include "common/Archive.h"
#include "common/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace {

const char USERS_HEADER[] = "Quorix Software Solutions - StoreObject";

} // namespace

CAccountStore::CAccountStore() : m_strFileName(GetProgramFolder() + "users.dat") {}

void CAccountStore::SetFileName(const std::string& strFileName)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_strFileName = strFileName;
}

std::string CAccountStore::GetFileName() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_strFileName;
}

bool CAccountStore::ParseUsers(const std::string& strData, std::vector<CUser>& users)
{
    CArchiveReader archive(strData);
    std::string strHeader;
    if (!archive.ReadString(strHeader) || strHeader != USERS_HEADER)
        return true; // not our file: nothing to load, and the next save replaces it
    while (!archive.AtEnd()) {
        CUser user;
        if (!user.Serialize(archive))
            return false;
        users.push_back(std::move(user));
    }
    return true;
}

std::string CAccountStore::FormatUsers(const std::vector<CUser>& users)
{
    CArchiveWriter archive;
    archive.WriteString(USERS_HEADER);
    for (const CUser& user : users)
        user.Serialize(archive);
    return archive.Data();
}

bool CAccountStore::LoadUsers(bool* pbSaveFailed, std::string* pstrReadFailed)
{
    if (pbSaveFailed)
        *pbSaveFailed = false;
    std::string strData;
    std::vector<CUser> users;
    bool bComplete = true;
    const std::string strFileName = GetFileName();
    if (FileAccessOf(strFileName, pstrReadFailed) == EFileAccess::Unreadable)
        return false;
    RemoveInterruptedSaves(strFileName);
    if (ReadWholeFile(strFileName, strData))
        bComplete = ParseUsers(strData, users);

    // Hashing is slow by design; it runs before the list is published.
    bool bHadPlain = false;
    for (CUser& user : users) {
        if (user.HasPlainPassword()) {
            user.SetPassword(std::string(user.m_strPassword));
            bHadPlain = true;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_UserArray = std::move(users);
    }
    // No secret may stay on disk in the clear until some later change.
    if (bHadPlain && !SaveUsers() && pbSaveFailed)
        *pbSaveFailed = true;
    return bComplete;
}

// The list is formatted under the lock and written outside it, so look-ups
// never wait for the disk. Only the administration side saves, from one
// thread, so saves cannot overtake each other.
bool CAccountStore::SaveUsers()
{
    std::string strContent;
    std::string strFileName;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        strContent = FormatUsers(m_UserArray);
        strFileName = m_strFileName;
    }
    return ReplaceFileAtomically(strFileName, strContent);
}

bool CAccountStore::GetUser(const std::string& strName, CUser& user) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const CUser& candidate : m_UserArray) {
        if (EqualsNoCase(candidate.m_strName, strName)) {
            user = candidate;
            return true;
        }
    }
    return false;
}

void CAccountStore::CopyUsers(std::vector<CUser>& users) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    users.insert(users.end(), m_UserArray.begin(), m_UserArray.end());
}

bool CAccountStore::ReplaceUsers(const std::vector<CUser>& users)
{
    std::vector<CUser> copy(users);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_UserArray.swap(copy);
    }
    return SaveUsers();
}
