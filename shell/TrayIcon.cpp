#include "shell/TrayIcon.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "resources/Resources.h"
#include "shell/CommandIds.h"
#include "shell/ShellTexts.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace {
QAction* AddCommand(QMenu* pMenu, int nId, const char* szText)
{
    QAction* pAction = pMenu->addAction(UiText(szText));
    pAction->setObjectName(ControlName(nId));
    return pAction;
}
} // namespace

CTrayIcon::CTrayIcon(QObject* pParent) : QObject(pParent)
{
    // The menu has no parent widget: the tray owns it through this object.
    m_pMenu = WithControlId(new QMenu(), IDR_TRAY_MENU);
    m_pMenu->setAccessibleName(UiText(ShellText::PRODUCT_NAME));
    connect(AddCommand(m_pMenu, ID_TRAY_ABOUT, ShellText::TRAY_ABOUT), &QAction::triggered, this,
            &CTrayIcon::AboutRequested);
    m_pMenu->addSeparator();
    connect(AddCommand(m_pMenu, ID_TRAY_SHOW_DIALOG, ShellText::TRAY_SHOW_DIALOG), &QAction::triggered, this,
            [this] { emit ShowRequested(false); });
    m_pMenu->addSeparator();
    connect(AddCommand(m_pMenu, ID_TRAY_SHUTDOWN, ShellText::TRAY_SHUTDOWN), &QAction::triggered, this,
            &CTrayIcon::ShutdownRequested);

    m_pIcon = new QSystemTrayIcon(LoadIcon(QStringLiteral("app.svg")), this);
    m_pIcon->setToolTip(UiText(ShellText::PRODUCT_NAME));
    m_pIcon->setContextMenu(m_pMenu);
    connect(m_pIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            emit ShowRequested(true);
    });
    m_pIcon->show();
}

// The icon leaves the notification area before its menu goes.
CTrayIcon::~CTrayIcon()
{
    m_pIcon->hide();
    delete m_pIcon;
    delete m_pMenu;
}
