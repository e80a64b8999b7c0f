#include "views/OnlineUsersPage.h"

#include "admin/ControlId.h"
#include "admin/RunAccountDialogs.h"
#include "admin/UiText.h"
#include "engine/ServerEngine.h"
#include "resources/Resources.h"
#include "views/PageLayout.h"
#include "views/ViewTexts.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QTime>
#include <QTreeWidget>

namespace {
// Two pixels of each third stay free, so the three columns never need a
// horizontal scroll bar.
constexpr int COLUMN_SLACK = 2;

QString KeyOf(uint32_t nThreadId)
{
    // The thread id as the trace prints it ("%d").
    return QString::number(static_cast<int32_t>(nThreadId));
}

// The number a key starts with, as a C library would read it: an optional
// sign and the leading decimal digits; a key without digits gives 0.
uint32_t ThreadIdOfKey(const QString& strKey)
{
    qsizetype nEnd = 0;
    if (nEnd < strKey.size() && (strKey[nEnd] == QLatin1Char('-') || strKey[nEnd] == QLatin1Char('+')))
        ++nEnd;
    while (nEnd < strKey.size() && strKey[nEnd] >= QLatin1Char('0') && strKey[nEnd] <= QLatin1Char('9'))
        ++nEnd;
    bool bOk = false;
    const int32_t nValue = strKey.left(nEnd).toInt(&bOk);
    return bOk ? static_cast<uint32_t>(nValue) : 0;
}
} // namespace

COnlineUsersPage::COnlineUsersPage(CServerEngine& engine, QWidget* pParent) : QWidget(pParent), m_Engine(engine)
{
    MakeChildPage(this, ViewText::ONLINE_USERS);
    CreateList();
    CreateContextMenu();
}

void COnlineUsersPage::CreateList()
{
    m_pList = WithControlId(new QTreeWidget(this), IDC_ONLINE_USERS_LIST);
    m_pList->setAccessibleName(UiText(ViewText::ONLINE_USERS));
    m_pList->setHeaderLabels({UiText(ViewText::COLUMN_THREAD_ID), UiText(ViewText::COLUMN_USER_NAME),
                              UiText(ViewText::COLUMN_ADDRESS), UiText(ViewText::COLUMN_LOGIN_TIME)});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setSortingEnabled(false);
    m_pList->header()->setSectionsMovable(true);
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pList->setColumnHidden(COLUMN_THREAD_ID, true);

    QPalette palette = m_pList->palette();
    // The light picture behind the rows, tiled.
    palette.setBrush(QPalette::Base, QBrush(LoadPicture(QStringLiteral("online-users-background.svg"))));
    // The selection stays as visible when the list loses the focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
    m_pList->setPalette(palette);

    m_pList->setGeometry(rect());
    // The columns follow the area the rows are drawn in, which also changes
    // when the vertical scroll bar comes or goes.
    m_pList->viewport()->installEventFilter(this);
}

void COnlineUsersPage::CreateContextMenu()
{
    m_pContextMenu = WithControlId(new QMenu(this), IDR_ONLINE_USERS_MENU);
    m_pContextMenu->setAccessibleName(UiText(ViewText::ONLINE_USERS));
    const struct
    {
        int m_nCommand;
        const char* szText;
        const char* szIcon;
        void (COnlineUsersPage::*m_pHandler)();
    } commands[] = {
        {ID_KICK_USERS, ViewText::MENU_KICK_USERS, "cmd-kick.svg", &COnlineUsersPage::OnKickUsers},
        {ID_EDIT_USER_ACCOUNT, ViewText::MENU_EDIT_USER_ACCOUNT, "cmd-accounts.svg",
         &COnlineUsersPage::OnEditUserAccount},
        {ID_BLOCK_ADDRESS, ViewText::MENU_BLOCK_ADDRESS, "cmd-block.svg", &COnlineUsersPage::OnBlockAddresses},
    };
    for (const auto& command : commands) {
        QAction* pAction =
            m_pContextMenu->addAction(LoadIcon(QString::fromLatin1(command.szIcon)), UiText(command.szText));
        pAction->setObjectName(ControlName(command.m_nCommand));
        connect(pAction, &QAction::triggered, this, command.m_pHandler);
    }
}

QTreeWidgetItem* COnlineUsersPage::FindRow(uint32_t nThreadId) const
{
    const QString strKey = KeyOf(nThreadId);
    for (int nRow = 0; nRow < m_pList->topLevelItemCount(); ++nRow) {
        QTreeWidgetItem* pItem = m_pList->topLevelItem(nRow);
        if (pItem->text(COLUMN_THREAD_ID) == strKey)
            return pItem;
    }
    return nullptr;
}

QList<QTreeWidgetItem*> COnlineUsersPage::SelectedRowsFromTop() const
{
    QList<QTreeWidgetItem*> rows;
    for (int nRow = 0; nRow < m_pList->topLevelItemCount(); ++nRow) {
        if (QTreeWidgetItem* pItem = m_pList->topLevelItem(nRow); pItem->isSelected())
            rows << pItem;
    }
    return rows;
}

void COnlineUsersPage::AddOrUpdateUser(uint32_t nThreadId, const QString& strUserName, const QString& strAddress)
{
    QTreeWidgetItem* pItem = FindRow(nThreadId);
    if (pItem == nullptr) {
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

void COnlineUsersPage::OnKickUsers()
{
    for (QTreeWidgetItem* pRow : SelectedRowsFromTop()) {
        // FALSE when the thread has ended already; its row goes with its
        // end event.
        (void)m_Engine.KickThread(ThreadIdOfKey(pRow->text(COLUMN_THREAD_ID)));
    }
}

void COnlineUsersPage::OnEditUserAccount()
{
    const QList<QTreeWidgetItem*> rows = SelectedRowsFromTop();
    if (rows.isEmpty())
        return;
    const std::string strUserName = rows.first()->text(COLUMN_USER_NAME).toStdString();
    RunUserAccountsDialog(window(), m_Engine.GetAccountStore(), strUserName);
}

void COnlineUsersPage::OnBlockAddresses()
{
    // The addresses first: whoever takes them may change the rows.
    QStringList addresses;
    for (QTreeWidgetItem* pRow : SelectedRowsFromTop())
        addresses << pRow->text(COLUMN_ADDRESS);
    for (const QString& strAddress : addresses)
        emit BlockAddressRequested(strAddress);
}

void COnlineUsersPage::ShowContextMenu(const QPoint& ptScreen)
{
    if (SelectedRowsFromTop().isEmpty())
        return;
    m_pContextMenu->popup(ptScreen);
}

// The list leaves its context-menu requests (right button, menu key) to
// the page.
void COnlineUsersPage::contextMenuEvent(QContextMenuEvent* pEvent)
{
    ShowContextMenu(pEvent->globalPos());
    pEvent->accept();
}

void COnlineUsersPage::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_pList->setGeometry(QRect(QPoint(0, 0), pEvent->size()));
}

bool COnlineUsersPage::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pList->viewport() && pEvent->type() == QEvent::Resize)
        LayOutColumns();
    return QWidget::eventFilter(pWatched, pEvent);
}

// The key column stays hidden; the other three share the width in thirds.
void COnlineUsersPage::LayOutColumns()
{
    const int nThird = m_pList->viewport()->width() / 3 - COLUMN_SLACK;
    for (int nColumn : {COLUMN_USER_NAME, COLUMN_ADDRESS, COLUMN_LOGIN_TIME})
        m_pList->setColumnWidth(nColumn, nThird);
}
