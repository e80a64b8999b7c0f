#pragma once
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class CServerEngine;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

inline constexpr int IDD_ONLINE_USERS_PAGE = 203;
inline constexpr int IDC_ONLINE_USERS_LIST = 1001;
inline constexpr int IDR_ONLINE_USERS_MENU = 155;
inline constexpr int ID_KICK_USERS = 32790;
inline constexpr int ID_EDIT_USER_ACCOUNT = 1027;
inline constexpr int ID_BLOCK_ADDRESS = 32792;

// The "Online Users" view: one row per connection that has named a user,
// keyed by the connection thread's id (the "[%d]" of its trace lines), the
// newest first. Its context menu ends the selected connections, edits the
// account of the topmost selected one, and asks for the selected addresses
// to go on the block list (the main window hands them to the security
// page).
//
// GUI thread only: the main window hands the engine's events over in the
// order they happened, so a connection's row comes, changes and goes in
// that order.
class COnlineUsersPage : public QWidget
{
    Q_OBJECT
public:
    enum EColumn
    {
        COLUMN_THREAD_ID = 0, // hidden: the row's key
        COLUMN_USER_NAME = 1,
        COLUMN_ADDRESS = 2,
        COLUMN_LOGIN_TIME = 3,
    };

    explicit COnlineUsersPage(CServerEngine& engine, QWidget* pParent = nullptr);

    // Adds a row at the top, or refreshes the connection's row in place.
    void AddOrUpdateUser(uint32_t nThreadId, const QString& strUserName, const QString& strAddress);
    // Removes the connection's row; an id without a row is ignored.
    void RemoveUser(uint32_t nThreadId);

    // The three commands, on the selected rows.
    // Asks the engine to end each selected connection. Rows go only when
    // their connections' end events arrive; a connection already gone is
    // passed over.
    void OnKickUsers();
    // The user accounts dialog with the topmost selected row's account
    // preselected; OK saves the accounts.
    void OnEditUserAccount();
    // Asks for each selected row's address to go on the block list, the
    // topmost first.
    void OnBlockAddresses();

    // The menu, at a screen point, when at least one row is selected.
    void ShowContextMenu(const QPoint& ptScreen);

    QTreeWidget* GetList() const { return m_pList; }
    QMenu* GetContextMenu() const { return m_pContextMenu; }

signals:
    // "Block this IP address", once for each selected row.
    void BlockAddressRequested(const QString& strAddress);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void CreateList();
    void CreateContextMenu();
    void LayOutColumns();
    QTreeWidgetItem* FindRow(uint32_t nThreadId) const;
    // The selected rows in the list's order, the top one first.
    QList<QTreeWidgetItem*> SelectedRowsFromTop() const;

    CServerEngine& m_Engine;
    QTreeWidget* m_pList = nullptr;
    QMenu* m_pContextMenu = nullptr;
};
