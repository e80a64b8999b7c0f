#pragma once
#include "accounts/User.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

inline CDirectory MakeGrant(const std::string& strDir, const std::string& strAlias = "", bool bHome = false,
                            bool bAllRights = false)
{
    CDirectory grant;
    grant.m_strDir = strDir;
    grant.m_strAlias = strAlias;
    grant.m_bIsHomeDir = bHome;
    grant.m_bAllowDownload = true;
    grant.m_bAllowUpload = bAllRights;
    grant.m_bAllowRename = bAllRights;
    grant.m_bAllowDelete = bAllRights;
    grant.m_bAllowCreateDir = bAllRights;
    return grant;
}

inline CUser MakeUser(const std::string& strName, const std::string& strPassword = "",
                      std::vector<CDirectory> grants = {}, bool bDisabled = false)
{
    CUser user;
    user.m_strName = strName;
    user.SetPassword(strPassword);
    user.m_bAccountDisabled = bDisabled;
    user.m_DirectoryArray = std::move(grants);
    return user;
}

inline const CUser* FindByName(const std::vector<CUser>& users, const std::string& strName)
{
    for (const CUser& user : users) {
        if (user.m_strName == strName)
            return &user;
    }
    return nullptr;
}

inline QStringList RowTexts(const QTreeWidget* pList, int nColumn = 0)
{
    QStringList texts;
    for (int i = 0; i < pList->topLevelItemCount(); ++i)
        texts << pList->topLevelItem(i)->text(nColumn);
    return texts;
}

inline int RowOf(const QTreeWidget* pList, const QString& strText)
{
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        if (pList->topLevelItem(i)->text(0) == strText)
            return i;
    }
    return -1;
}

// Clicks a row as a user would (the view must be visible).
inline void ClickRow(QTreeWidget* pList, int nRow)
{
    QTreeWidgetItem* pItem = pList->topLevelItem(nRow);
    pList->scrollToItem(pItem);
    QApplication::processEvents();
    const QPoint point = pList->visualItemRect(pItem).center();
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, point);
}

inline void ClickRow(QTreeWidget* pList, const QString& strText)
{
    ClickRow(pList, RowOf(pList, strText));
}

inline QString SelectedText(const QTreeWidget* pList)
{
    const QList<QTreeWidgetItem*> selected = pList->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}
