/*
 * Keeps the list of accounts in memory, guarded by one mutex, and moves it to and from its data
 * file. Loading reads and checks the whole file, turns plain passwords into verifiers and only
 * then puts the new list in place, saving again if a password was converted. Saving formats the
 * list into one string and replaces the file with it. Look-ups hand out copies, so no caller holds
 * a reference into the list once the lock is released.
 */
#include "accounts/AccountStore.h"

#include "common/Archive.h"
#include "common/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemError.h"

namespace {

const char USERS_HEADER[] = "Quorix Software Solutions - StoreObject";

bool HasUsersHeader(const std::string& strData)
{
    CArchiveReader archive(strData);
    std::string strHeader;
    return archive.ReadString(strHeader) && strHeader == USERS_HEADER;
}

} // namespace

CAccountStore::CAccountStore() : m_strFileName(GetProgramFolder() + USERS_FILE_NAME)
{
}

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
    // At damage the accounts read so far stay in users, so a caller that wants all or nothing
    // parses into a list of its own, as ReadUsersFile does.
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

SDataFileLoad CAccountStore::ReadUsersFile(const std::string& strFileName, std::vector<CUser>& users, bool* pbHadPlain)
{
    if (pbHadPlain)
        *pbHadPlain = false;
    RemoveInterruptedSaves(strFileName);
    std::string strData;
    int nError = 0;
    if (!ReadWholeFile(strFileName, strData, &nError)) {
        users.clear();
        return UnreadFileLoad(strFileName, nError, SystemErrorText(nError));
    }
    SDataFileLoad load;
    // The header is tested separately because ParseUsers returns true for a foreign file; without
    // the test it would count as an empty list and LoadUsers would drop the accounts it holds.
    std::vector<CUser> read;
    if (!HasUsersHeader(strData))
        load.m_strProblem = ForeignFileText(strFileName, USERS_HEADER);
    else if (!ParseUsers(strData, read))
        load.m_strProblem = DamagedText(strFileName);
    if (!load.m_strProblem.empty()) {
        load.m_bLoaded = false;
        load.m_bDamaged = true;
        return load;
    }
    // Hashing is slow by design; it runs before the list is published.
    for (CUser& user : read) {
        if (user.HasPlainPassword()) {
            // The argument is a copy, so it stays intact even if the call changes the member while
            // reading it.
            user.SetPassword(std::string(user.m_strPassword));
            if (pbHadPlain)
                *pbHadPlain = true;
        }
    }
    users = std::move(read);
    return load;
}

SDataFileLoad CAccountStore::LoadUsers()
{
    const std::string strFileName = GetFileName();
    std::vector<CUser> users;
    bool bHadPlain = false;
    SDataFileLoad load = ReadUsersFile(strFileName, users, &bHadPlain);
    if (!load)
        return load;
    // SaveUsers writes the member list, so the converted accounts must be adopted first. If that
    // save fails, they stay in use.
    AdoptUsers(std::move(users));
    // No secret may stay on disk in the clear until some later change.
    int nError = 0;
    if (bHadPlain && !SaveUsers(&nError))
        load.m_strSaveProblem = CannotSaveText(strFileName, SystemErrorText(nError));
    return load;
}

void CAccountStore::AdoptUsers(std::vector<CUser> users)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_UserArray = std::move(users);
}

// The list is formatted under the lock and written outside it, so look-ups
// never wait for the disk. Only the administration side saves, from one
// thread, so saves cannot overtake each other.
bool CAccountStore::SaveUsers(int* pnError)
{
    std::string strContent;
    std::string strFileName;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        strContent = FormatUsers(m_UserArray);
        strFileName = m_strFileName;
    }
    return ReplaceFileAtomically(strFileName, strContent, pnError);
}

bool CAccountStore::GetUser(const std::string& strName, CUser& user) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Names match regardless of case and the first match wins; without a match user is left
    // unchanged.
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
    // Appended: whatever the caller's list already holds stays in front.
    users.insert(users.end(), m_UserArray.begin(), m_UserArray.end());
}

bool CAccountStore::ReplaceUsers(const std::vector<CUser>& users, int* pnError)
{
    // The copy is made before locking and the old list is freed after the save, so the lock covers
    // just a swap. A failed save leaves the new list in memory.
    std::vector<CUser> copy(users);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_UserArray.swap(copy);
    }
    return SaveUsers(pnError);
}
