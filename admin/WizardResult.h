#pragma once
#include "accounts/User.h"

#include <cstddef>
#include <string>
#include <vector>

// What the new-account wizard collected, with the password already turned
// into its stored value (empty, or a verifier).
struct SWizardResult
{
    std::string m_strName;
    std::string m_strStoredPassword;
    std::string m_strHomeDir;
    CDirectory m_Rights; // only the five rights are used
};

// Applies the wizard's account to a list of accounts: the first account of
// that name (letter case aside, as logins look names up) is updated, else a
// new one is appended. The account takes the name as typed, the password,
// is enabled, and gets the wizard's folder as its only home; its earlier
// grants stay as ordinary grants. Returns the account's index; *pbAdded
// tells whether it was appended.
size_t ApplyWizardResult(std::vector<CUser>& users, const SWizardResult& result, bool* pbAdded = nullptr);
