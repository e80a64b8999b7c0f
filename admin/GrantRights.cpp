#include "admin/GrantRights.h"

#include "admin/AdminTexts.h"
#include "admin/UiText.h"

namespace {

bool CDirectory::*const RIGHT_MEMBERS[GRANT_RIGHT_COUNT] = {&CDirectory::m_bAllowDownload, &CDirectory::m_bAllowUpload,
                                                            &CDirectory::m_bAllowRename, &CDirectory::m_bAllowDelete,
                                                            &CDirectory::m_bAllowCreateDir};

} // namespace

bool GetGrantRight(const CDirectory& grant, int nRight)
{
    return grant.*RIGHT_MEMBERS[nRight];
}

void SetGrantRight(CDirectory& grant, int nRight, bool bAllowed)
{
    grant.*RIGHT_MEMBERS[nRight] = bAllowed;
}

QString GrantRightCheckText(int nRight)
{
    return UiText(AdminText::RIGHT_CHECKS[nRight]);
}

QString GrantRightColumnText(int nRight)
{
    return UiText(AdminText::RIGHT_COLUMNS[nRight]);
}
