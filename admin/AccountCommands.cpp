#include "admin/AccountCommands.h"

// Placeholders until the account dialogs exist.
bool RunUserAccountsDialog(QWidget*, CAccountStore&, const std::string&)
{
    return false;
}

bool RunAccountWizard(QWidget*, CAccountStore&)
{
    return false;
}
