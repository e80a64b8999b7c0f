#pragma once
// What assistive tools are told about a window, widget by widget and menu
// item by menu item.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

// The accessible names under the window (itself, every widget, every item of
// every menu) that still carry a mnemonic marker: "&" before a character
// other than a space or another "&".
inline QStringList NamesWithMnemonicMarkers(QWidget* pWindow)
{
    static const QRegularExpression marker(QStringLiteral("&[^\\s&]"));
    QStringList found;
    auto check = [&](QAccessibleInterface* pAccessible, const QString& strWhere) {
        if (pAccessible == nullptr)
            return;
        const QString strName = pAccessible->text(QAccessible::Name);
        if (strName.contains(marker))
            found << QStringLiteral("%1: %2").arg(strWhere, strName);
    };
    QList<QWidget*> widgets = pWindow->findChildren<QWidget*>();
    widgets.prepend(pWindow);
    for (QWidget* pWidget : widgets) {
        const QString strWhere =
            QStringLiteral("%1 %2").arg(QString::fromLatin1(pWidget->metaObject()->className()), pWidget->objectName());
        QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pWidget);
        check(pAccessible, strWhere);
        if (qobject_cast<QMenu*>(pWidget) && pAccessible) {
            for (int n = 0; n < pAccessible->childCount(); ++n)
                check(pAccessible->child(n), strWhere);
        }
    }
    return found;
}
