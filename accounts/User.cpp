#include "accounts/User.h"

#include "common/Archive.h"
#include "accounts/PasswordVerification.h"

#include <sodium.h>

namespace {

// Login cost of new verifiers: Argon2id with 7 MiB and 5 passes, one of the
// profiles of equal strength recommended for interactive logins (19 MiB x 2,
// 12 MiB x 3, 9 MiB x 4, 7 MiB x 5). Chosen by measurement on a 15-core
// machine (bench_login, BM_VerifyProfileOnEveryCore, 15 verifications at
// once, through the server's own verification in memory kept with its slot,
// AVX-512 build): 1,389/s for 7 MiB x 5 against 1,096/s for 9 MiB x 4,
// 1,138/s for 12 MiB x 3, 1,280/s for 19 MiB x 2 and 282/s for the 64 MiB x
// 2 used before (a busy machine; with the earlier portable fill a quiet run
// gave 890, 783, 729, 589 and 139/s in the same order). One verification
// alone takes 4.5 ms. It also takes the least memory, which bounds a burst
// of logins at cores x 8 MiB. Existing verifiers keep the cost they were
// made with, which the verifier string carries.
const unsigned long long PASSWORD_OPSLIMIT = 5;
const size_t PASSWORD_MEMLIMIT = size_t{7168} * 1024;

const char VERIFIER_PREFIX[] = "$argon2id$";

// Satisfied by no password: what an account keeps when hashing failed.
const char UNUSABLE_VERIFIER[] = "$argon2id$unusable";

bool InitSodium()
{
    static const bool bReady = sodium_init() >= 0;
    return bReady;
}

bool ReadFlag(CArchiveReader& archive, bool& bFlag)
{
    int32_t n = 0;
    if (!archive.ReadInt32(n))
        return false;
    bFlag = n != 0;
    return true;
}

} // namespace

bool IsPasswordVerifier(const std::string& strStored)
{
    return strStored.compare(0, sizeof VERIFIER_PREFIX - 1, VERIFIER_PREFIX) == 0;
}

bool CDirectory::Serialize(CArchiveReader& archive)
{
    return archive.ReadString(m_strDir) && archive.ReadString(m_strAlias) && ReadFlag(archive, m_bAllowDownload) &&
           ReadFlag(archive, m_bAllowUpload) && ReadFlag(archive, m_bAllowRename) &&
           ReadFlag(archive, m_bAllowDelete) && ReadFlag(archive, m_bAllowCreateDir) && ReadFlag(archive, m_bIsHomeDir);
}

void CDirectory::Serialize(CArchiveWriter& archive) const
{
    archive.WriteString(m_strDir);
    archive.WriteString(m_strAlias);
    archive.WriteInt32(m_bAllowDownload ? 1 : 0);
    archive.WriteInt32(m_bAllowUpload ? 1 : 0);
    archive.WriteInt32(m_bAllowRename ? 1 : 0);
    archive.WriteInt32(m_bAllowDelete ? 1 : 0);
    archive.WriteInt32(m_bAllowCreateDir ? 1 : 0);
    archive.WriteInt32(m_bIsHomeDir ? 1 : 0);
}

bool CUser::SetPassword(const std::string& strPlain)
{
    if (strPlain.empty()) {
        m_strPassword.clear();
        return true;
    }
    char szVerifier[crypto_pwhash_STRBYTES];
    if (!InitSodium() ||
        crypto_pwhash_str(szVerifier, strPlain.data(), strPlain.size(), PASSWORD_OPSLIMIT, PASSWORD_MEMLIMIT) != 0) {
        m_strPassword = UNUSABLE_VERIFIER;
        return false;
    }
    m_strPassword = szVerifier;
    return true;
}

bool CUser::CheckPassword(const std::string& strGiven) const
{
    if (m_strPassword.empty())
        return true;
    return IsPasswordVerifier(m_strPassword) && VerifyPassword(m_strPassword, strGiven);
}

void VerifyWithoutAccount(const std::string& strGiven)
{
    static const std::string strNobodysVerifier = [] {
        unsigned char secret[32];
        CUser nobody;
        if (InitSodium()) {
            randombytes_buf(secret, sizeof secret);
            nobody.SetPassword(std::string(reinterpret_cast<const char*>(secret), sizeof secret));
        }
        return nobody.m_strPassword;
    }();
    VerifyPassword(strNobodysVerifier, strGiven);
}

bool CUser::HasPlainPassword() const
{
    return !m_strPassword.empty() && !IsPasswordVerifier(m_strPassword);
}

const CDirectory* CUser::GetHomeDir() const
{
    for (const CDirectory& dir : m_DirectoryArray) {
        if (dir.m_bIsHomeDir)
            return &dir;
    }
    return nullptr;
}

bool CUser::Serialize(CArchiveReader& archive)
{
    uint32_t nCount = 0;
    if (!archive.ReadString(m_strName) || !archive.ReadString(m_strPassword) ||
        !ReadFlag(archive, m_bAccountDisabled) || !archive.ReadCount(nCount))
        return false;
    // Each grant takes at least two length bytes and six integers; a larger
    // count than the rest of the file can hold is damage, not a reason to
    // allocate.
    const size_t nMinGrant = 2 + 6 * 4;
    if (nCount > archive.Remaining() / nMinGrant)
        return false;
    m_DirectoryArray.assign(nCount, CDirectory());
    for (CDirectory& dir : m_DirectoryArray) {
        if (!dir.Serialize(archive))
            return false;
    }
    return true;
}

void CUser::Serialize(CArchiveWriter& archive) const
{
    archive.WriteString(m_strName);
    archive.WriteString(m_strPassword);
    archive.WriteInt32(m_bAccountDisabled ? 1 : 0);
    archive.WriteCount(static_cast<uint32_t>(m_DirectoryArray.size()));
    for (const CDirectory& dir : m_DirectoryArray)
        dir.Serialize(archive);
}
