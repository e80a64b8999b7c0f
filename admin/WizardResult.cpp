#include "admin/WizardResult.h"

#include "common/AsciiText.h"

size_t ApplyWizardResult(std::vector<CUser>& users, const SWizardResult& result, bool* pbAdded)
{
    size_t nIndex = 0;
    while (nIndex < users.size() && !EqualsNoCase(users[nIndex].m_strName, result.m_strName))
        ++nIndex;
    const bool bAdded = nIndex == users.size();
    if (bAdded)
        users.emplace_back();
    CUser& user = users[nIndex];
    for (CDirectory& grant : user.m_DirectoryArray)
        grant.m_bIsHomeDir = false;

    user.m_strName = result.m_strName;
    user.m_strPassword = result.m_strStoredPassword;
    user.m_bAccountDisabled = false;

    CDirectory home = result.m_Rights;
    home.m_strDir = result.m_strHomeDir;
    home.m_strAlias.clear();
    home.m_bIsHomeDir = true;
    user.m_DirectoryArray.push_back(home);
    if (pbAdded)
        *pbAdded = bAdded;
    return nIndex;
}
