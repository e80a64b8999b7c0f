#include "admin/BuddyGroupBox.h"

#include <QEvent>

CBuddyGroupBox::CBuddyGroupBox(const QString& strTitle, QWidget* pParent) : QGroupBox(strTitle, pParent)
{
}

void CBuddyGroupBox::SetBuddy(QWidget* pBuddy)
{
    m_pBuddy = pBuddy;
    QString strName = title();
    strName.remove(QLatin1Char('&'));
    pBuddy->setAccessibleName(strName);
}

bool CBuddyGroupBox::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Shortcut && m_pBuddy && m_pBuddy->isEnabled()) {
        m_pBuddy->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QGroupBox::event(pEvent);
}
