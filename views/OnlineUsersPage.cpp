#include "views/OnlineUsersPage.h"

#include "admin/ControlId.h"
#include "views/PageLayout.h"
#include "views/ViewTexts.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTime>
#include <QTreeWidget>

namespace
{
QString KeyOf(uint32_t nThreadId)
{
    // The thread id as the trace prints it.
    return QString::number(static_cast<int32_t>(nThreadId));
}
} // namespace

COnlineUsersPage::COnlineUsersPage(QWidget* pParent) : QWidget(pParent)
{
    MakeChildPage(this, ViewText::ONLINE_USERS);

    m_pList = WithControlId(new QTreeWidget(this), IDC_ONLINE_USERS_LIST);
    m_pList->setAccessibleName(QString::fromUtf8(ViewText::ONLINE_USERS));
    m_pList->setHeaderLabels({QString::fromUtf8(ViewText::COLUMN_THREAD_ID), QString::fromUtf8(ViewText::COLUMN_USER_NAME),
                              QString::fromUtf8(ViewText::COLUMN_ADDRESS), QString::fromUtf8(ViewText::COLUMN_LOGIN_TIME)});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->header()->setSectionsMovable(true);
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pList->setColumnHidden(COLUMN_THREAD_ID, true);
}

QTreeWidgetItem* COnlineUsersPage::FindRow(uint32_t nThreadId) const
{
    const QString strKey = KeyOf(nThreadId);
    for (int nRow = 0; nRow < m_pList->topLevelItemCount(); ++nRow)
    {
        QTreeWidgetItem* pItem = m_pList->topLevelItem(nRow);
        if (pItem->text(COLUMN_THREAD_ID) == strKey)
            return pItem;
    }
    return nullptr;
}

void COnlineUsersPage::AddOrUpdateUser(uint32_t nThreadId, const QString& strUserName, const QString& strAddress)
{
    QTreeWidgetItem* pItem = FindRow(nThreadId);
    if (pItem == nullptr)
    {
        pItem = new QTreeWidgetItem({KeyOf(nThreadId)});
        m_pList->insertTopLevelItem(0, pItem);
    }
    pItem->setText(COLUMN_USER_NAME, strUserName);
    pItem->setText(COLUMN_ADDRESS, strAddress);
    pItem->setText(COLUMN_LOGIN_TIME, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void COnlineUsersPage::RemoveUser(uint32_t nThreadId)
{
    delete FindRow(nThreadId);
}

void COnlineUsersPage::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_pList->setGeometry(0, 0, pEvent->size().width(), pEvent->size().height());
    // The key column stays hidden; the others share the width in thirds.
    const int nClientWidth = m_pList->width() - 2 * m_pList->frameWidth();
    const int nThird = nClientWidth / 3 - 2;
    for (int nColumn : {COLUMN_USER_NAME, COLUMN_ADDRESS, COLUMN_LOGIN_TIME})
        m_pList->setColumnWidth(nColumn, nThird);
}
