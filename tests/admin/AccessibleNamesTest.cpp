// Every control a user can reach in the account dialogs, the wizard and the
// security page tells assistive tools what it is.

#include "admin/AccountsDialog.h"
#include "admin/FolderDialog.h"
#include "admin/NewUserDialog.h"
#include "admin/WizardSheet.h"
#include "engine/ServerEngine.h"
#include "tests/support/TempDir.h"
#include "views/AddressDialog.h"
#include "shell/Settings.h"
#include "tests/admin/AccessibleSweep.h"
#include "views/CreditsDialog.h"
#include "views/FilterPage.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>
#include <QWidget>

namespace {

// The controls that take the keyboard and have no name to say.
QStringList Unnamed(QWidget* pWindow)
{
    QStringList unnamed;
    for (QWidget* pWidget : pWindow->findChildren<QWidget*>()) {
        if (!(pWidget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractScrollArea*>(pWidget->parentWidget()))
            continue;
        QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pWidget);
        if (!pAccessible || pAccessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(pWidget->metaObject()->className()),
                                                   pWidget->objectName());
    }
    return unnamed;
}

} // namespace

class AccessibleNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyControlHasAName();
    void noNameKeepsAMnemonicMarker();
};

void AccessibleNamesTest::everyControlHasAName()
{
    CAccountsDialog accounts;
    QCOMPARE(Unnamed(&accounts), QStringList());
    CNewUserDialog newUser;
    QCOMPARE(Unnamed(&newUser), QStringList());
    CFolderDialog folder(nullptr, CDirectory());
    QCOMPARE(Unnamed(&folder), QStringList());
    CWizardSheet wizard;
    QCOMPARE(Unnamed(&wizard), QStringList());
    CAddressDialog address;
    QCOMPARE(Unnamed(&address), QStringList());

    CTempDir data;
    CServerEngine engine;
    engine.GetAddressFilter().SetFileName(data / "security.dat");
    CSettingsStore store;
    CFilterPage page(engine, store);
    QCOMPARE(Unnamed(&page).join(", "), QString());
}

// "&De&lete" is read as "Delete", not "De&lete".
void AccessibleNamesTest::noNameKeepsAMnemonicMarker()
{
    CAccountsDialog accounts;
    QCOMPARE(NamesWithMnemonicMarkers(&accounts), QStringList());
    QCOMPARE(QAccessible::queryAccessibleInterface(accounts.findChild<QWidget*>("id1029"))->text(QAccessible::Name),
             QStringLiteral("Delete"));
    CNewUserDialog newUser;
    QCOMPARE(NamesWithMnemonicMarkers(&newUser), QStringList());
    CFolderDialog folder(nullptr, CDirectory());
    QCOMPARE(NamesWithMnemonicMarkers(&folder), QStringList());
    CWizardSheet wizard;
    QCOMPARE(NamesWithMnemonicMarkers(&wizard), QStringList());
    CAddressDialog address;
    QCOMPARE(NamesWithMnemonicMarkers(&address), QStringList());
    CCreditsDialog about(QStringLiteral("Quorix FTP Server"));
    QCOMPARE(NamesWithMnemonicMarkers(&about), QStringList());

    CTempDir data;
    CServerEngine engine;
    engine.GetAddressFilter().SetFileName(data / "security.dat");
    CSettingsStore store;
    CFilterPage page(engine, store);
    QCOMPARE(NamesWithMnemonicMarkers(&page), QStringList());
}

QTEST_MAIN(AccessibleNamesTest)
#include "AccessibleNamesTest.moc"
