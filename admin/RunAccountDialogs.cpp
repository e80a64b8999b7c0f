#include "admin/RunAccountDialogs.h"

#include "accounts/AccountStore.h"
#include "admin/AccountsDialog.h"
#include "admin/SaveFailure.h"
#include "admin/WizardResult.h"
#include "admin/WizardSheet.h"

namespace {

// The store takes the accounts even when the file cannot be written (the
// server uses them at once); the administrator hears about the file.
void ReplaceAccounts(QWidget* pParent, CAccountStore& store, const std::vector<CUser>& users)
{
    int nError = 0;
    if (!store.ReplaceUsers(users, &nError))
        ShowSaveFailure(pParent, store.GetFileName(), nError);
}

} // namespace

bool RunUserAccountsDialog(QWidget* pParent, CAccountStore& store, const std::string& strSelectUser)
{
    CAccountsDialog dialog(pParent);
    store.CopyUsers(dialog.m_WorkingUsers);
    dialog.m_strSelectUser = strSelectUser;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ReplaceAccounts(pParent, store, dialog.m_WorkingUsers);
    return true;
}

bool RunAccountWizard(QWidget* pParent, CAccountStore& store)
{
    CWizardSheet sheet(pParent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    const SWizardResult result = sheet.TakeResult();
    std::vector<CUser> users;
    store.CopyUsers(users);
    ApplyWizardResult(users, result);
    ReplaceAccounts(pParent, store, users);
    return true;
}
