#pragma once
#include <string>
#include <vector>

class CArchiveReader;
class CArchiveWriter;

// One directory grant of an account.
class CDirectory
{
public:
    virtual ~CDirectory() = default;

    // Reading gives FALSE when the data end inside the record.
    virtual bool Serialize(CArchiveReader& archive);
    virtual void Serialize(CArchiveWriter& archive) const;

    std::string m_strDir;   // physical folder, absolute
    std::string m_strAlias; // name in the account's root; empty: not shown
    bool m_bAllowDownload = false;
    bool m_bAllowUpload = false;
    bool m_bAllowRename = false;
    bool m_bAllowDelete = false;
    bool m_bAllowCreateDir = false;
    bool m_bIsHomeDir = false;
};

// One account. Copies are deep; the store hands out nothing else.
class CUser
{
public:
    virtual ~CUser() = default;

    // Stores empty for an empty password, otherwise a fresh verifier. FALSE
    // only when the verifier could not be made (out of memory); the stored
    // value then satisfies no password, so the account stays closed.
    bool SetPassword(const std::string& strPlain);

    // TRUE when the stored value is empty or a verifier that strGiven
    // satisfies. A plain stored value is never compared.
    bool CheckPassword(const std::string& strGiven) const;

    // A stored value that is neither empty nor a verifier.
    bool HasPlainPassword() const;

    virtual bool Serialize(CArchiveReader& archive);
    virtual void Serialize(CArchiveWriter& archive) const;

    // The first grant marked as home, or nullptr.
    const CDirectory* GetHomeDir() const;

    std::string m_strName;
    std::string m_strPassword;
    bool m_bAccountDisabled = false;
    std::vector<CDirectory> m_DirectoryArray;
};

// TRUE for the text form of a password verifier.
bool IsPasswordVerifier(const std::string& strStored);

// Costs what refusing a wrong password of an account costs: a verification
// against a verifier of the current cost, made once for a password nobody
// knows. A name without an account is refused after it, so the time of the
// refusal does not tell whether the name exists.
void VerifyWithoutAccount(const std::string& strGiven);
