#pragma once
#include <QString>
#include <QWidget>

#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;

inline constexpr int IDD_ONLINE_USERS_PAGE = 203;
inline constexpr int IDC_ONLINE_USERS_LIST = 1001;

// The "Online Users" view: one row per connection that has named a user,
// keyed by the connection thread's id (the "[%d]" of its trace lines), the
// newest first. Called on the GUI thread only; the main window hands the
// engine's events over in the order they happened.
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

    explicit COnlineUsersPage(QWidget* pParent = nullptr);

    // Adds a row at the top, or refreshes the connection's row in place.
    void AddOrUpdateUser(uint32_t nThreadId, const QString& strUserName, const QString& strAddress);
    // Removes the connection's row; an id without a row is ignored.
    void RemoveUser(uint32_t nThreadId);

    QTreeWidget* GetList() const { return m_pList; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QTreeWidgetItem* FindRow(uint32_t nThreadId) const;

    QTreeWidget* m_pList;
};
