#pragma once
#include <QObject>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the notification area, from start-up to shut-down:
// the application icon with the fixed tooltip "Quorix FTP Server"; starting
// or stopping the server does not change it. A right click opens its menu,
// a double click brings the main window to the front. Where no notification
// area exists the icon simply does not show (and shows by itself once a
// tray host starts); the window then stays reachable on its own.
class CTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit CTrayIcon(QObject* pParent = nullptr);
    ~CTrayIcon() override;

    QMenu* GetMenu() const { return m_pMenu; }
    QSystemTrayIcon* GetIcon() const { return m_pIcon; }

signals:
    void AboutRequested();
    // bForeground: a double click, which also brings the window to the front.
    void ShowRequested(bool bForeground);
    void ShutdownRequested();

private:
    QMenu* m_pMenu;
    QSystemTrayIcon* m_pIcon;
};
