#pragma once
#include <QString>
#include <QWidget>

// Windows, commands and controls keep their numbers. A widget carries its
// number as its object name "id<number>" (id1031), so tests, the anchor
// tables and assistive tools find it by that name.
inline QString ControlName(int nId)
{
    return QStringLiteral("id%1").arg(nId);
}

template <typename TWidget> TWidget* WithControlId(TWidget* pWidget, int nId)
{
    pWidget->setObjectName(ControlName(nId));
    return pWidget;
}

// The direct child with that number, or nullptr. Only direct children, so a
// page's controls never answer for its parent's numbers.
inline QWidget* FindControl(const QWidget* pParent, int nId)
{
    return pParent->findChild<QWidget*>(ControlName(nId), Qt::FindDirectChildrenOnly);
}
