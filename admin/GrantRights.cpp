#include "admin/GrantRights.h"

#include <QCoreApplication>

namespace {

bool CDirectory::*const RIGHT_MEMBERS[GRANT_RIGHT_COUNT] = {
    &CDirectory::m_bAllowDownload, &CDirectory::m_bAllowUpload, &CDirectory::m_bAllowRename,
    &CDirectory::m_bAllowDelete, &CDirectory::m_bAllowCreateDir};

const char* const CHECK_TEXTS[GRANT_RIGHT_COUNT] = {
    QT_TRANSLATE_NOOP("GrantRights", "Allow Download"), QT_TRANSLATE_NOOP("GrantRights", "Allow Upload"),
    QT_TRANSLATE_NOOP("GrantRights", "Allow Rename"), QT_TRANSLATE_NOOP("GrantRights", "Allow Delete"),
    QT_TRANSLATE_NOOP("GrantRights", "Allow Create Directory")};

const char* const COLUMN_TEXTS[GRANT_RIGHT_COUNT] = {
    QT_TRANSLATE_NOOP("GrantRights", "Download"), QT_TRANSLATE_NOOP("GrantRights", "Upload"),
    QT_TRANSLATE_NOOP("GrantRights", "Rename"), QT_TRANSLATE_NOOP("GrantRights", "Delete"),
    QT_TRANSLATE_NOOP("GrantRights", "Create Dir")};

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
    return QCoreApplication::translate("GrantRights", CHECK_TEXTS[nRight]);
}

QString GrantRightColumnText(int nRight)
{
    return QCoreApplication::translate("GrantRights", COLUMN_TEXTS[nRight]);
}
