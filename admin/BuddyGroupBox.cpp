#include "admin/BuddyGroupBox.h"

#include "admin/UiText.h"

#include <QEvent>

CBuddyGroupBox::CBuddyGroupBox(const QString& strTitle, QWidget* pParent) : QGroupBox(strTitle, pParent)
{
}

void CBuddyGroupBox::SetBuddy(QWidget* pBuddy)
{
    m_pBuddy = pBuddy;
    pBuddy->setAccessibleName(WithoutMnemonics(title()));
}

bool CBuddyGroupBox::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Shortcut && m_pBuddy && m_pBuddy->isEnabled()) {
        m_pBuddy->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QGroupBox::event(pEvent);
}
