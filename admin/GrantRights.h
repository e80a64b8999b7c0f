#pragma once
#include "accounts/User.h"

#include <QString>

// The five rights of a grant, in their fixed order: download, upload,
// rename, delete, create directory. The folder dialog and the wizard show
// them as check boxes with the same numbers and texts; the accounts dialog
// shows them as columns.
inline constexpr int GRANT_RIGHT_COUNT = 5;
inline constexpr int GRANT_RIGHT_CONTROL_IDS[GRANT_RIGHT_COUNT] = {1053, 1054, 1055, 1056, 1057};

bool GetGrantRight(const CDirectory& grant, int nRight);
void SetGrantRight(CDirectory& grant, int nRight, bool bAllowed);
// "Allow Download" ... "Allow Create Directory".
QString GrantRightCheckText(int nRight);
// "Download" ... "Create Dir".
QString GrantRightColumnText(int nRight);
