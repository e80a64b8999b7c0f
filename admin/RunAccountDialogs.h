#pragma once
#include <string>

class CAccountStore;
class QWidget;

// The two ways the window edits accounts, shared by the main window's menu
// and the online users page.

// The user accounts dialog on a copy of every account, with strSelectUser's
// account shown first when it exists. On OK the copy replaces the store's
// accounts (saved at once). TRUE when the dialog ended with OK.
bool RunUserAccountsDialog(QWidget* pParent, CAccountStore& store, const std::string& strSelectUser = {});

// The new-account wizard; after Finish its account is applied to a copy of
// every account, which then replaces the store's accounts. TRUE after Finish.
bool RunAccountWizard(QWidget* pParent, CAccountStore& store);
