#pragma once
#include "accounts/User.h"

#include <QString>

// The five rights of a grant, in their fixed order: download, upload,
// rename, delete, create directory. The folder dialog and the wizard show
// them as check boxes with the same numbers and texts; the accounts dialog
// shows them as columns.
inline constexpr int GRANT_RIGHT_COUNT = 5;
inline constexpr int IDC_ALLOW_DOWNLOAD = 1053;
inline constexpr int IDC_ALLOW_UPLOAD = 1054;
inline constexpr int IDC_ALLOW_RENAME = 1055;
inline constexpr int IDC_ALLOW_DELETE = 1056;
inline constexpr int IDC_ALLOW_CREATE_DIR = 1057;
inline constexpr int GRANT_RIGHT_CONTROL_IDS[GRANT_RIGHT_COUNT] = {
    IDC_ALLOW_DOWNLOAD, IDC_ALLOW_UPLOAD, IDC_ALLOW_RENAME, IDC_ALLOW_DELETE, IDC_ALLOW_CREATE_DIR};

bool GetGrantRight(const CDirectory& grant, int nRight);
void SetGrantRight(CDirectory& grant, int nRight, bool bAllowed);
// "Allow Download" ... "Allow Create Directory".
QString GrantRightCheckText(int nRight);
// "Download" ... "Create Dir".
QString GrantRightColumnText(int nRight);
