// Every control a user can reach in the account dialogs, the wizard and the
// security page tells assistive tools what it is.

#include "admin/AccountsDialog.h"
#include "admin/FolderDialog.h"
#include "admin/NewUserDialog.h"
#include "admin/WizardSheet.h"
#include "engine/ServerEngine.h"
#include "tests/support/TempDir.h"
#include "views/AddressDialog.h"
#include "views/AdvancedSettingsDialog.h"
#include "views/CertificateDialog.h"
#include "settings/SettingsStore.h"
#include "tests/admin/AccessibleSweep.h"
#include "views/CreditsDialog.h"
#include "views/FilterPage.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// The controls that take the keyboard and have no name to say.
QStringList Unnamed(QWidget* pWindow)
{
    QStringList unnamed;
    for (QWidget* pWidget : pWindow->findChildren<QWidget*>()) {
        // The TabFocus bit is part of Qt::StrongFocus and Qt::WheelFocus too, but not of
        // ClickFocus or NoFocus, so controls reached only by mouse are skipped. Direct children of
        // a scroll area, such as its viewport, are skipped as well: the area itself is the control
        // that gets checked.
        if (!(pWidget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractScrollArea*>(pWidget->parentWidget()))
            continue;
        QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pWidget);
        // A control with no accessible interface counts as unnamed, and so does one whose name is
        // only spaces.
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
    void everyControlHasANameWithoutMarkers_data();
    void everyControlHasANameWithoutMarkers();
    void deleteIsReadWithoutItsMarkers();
};

void AccessibleNamesTest::everyControlHasANameWithoutMarkers_data()
{
    QTest::addColumn<QString>("window");
    // Each string is both the row's label in the test output and the value that picks the window
    // in the test below.
    for (const char* szWindow : {"accounts", "new user", "folder", "wizard", "address", "about", "security page",
                                 "advanced settings", "create certificate"})
        QTest::newRow(szWindow) << QString::fromLatin1(szWindow);
}

void AccessibleNamesTest::everyControlHasANameWithoutMarkers()
{
    QFETCH(QString, window);
    CTempDir data;
    // The engine and the store are declared before pWindow, so they are destroyed after it. The
    // settings dialog and the filter page are handed these objects and must not outlive them.
    CServerEngine engine;
    engine.GetAddressFilter().SetFileName(data / "security.dat");
    CSettingsStore store;
    std::unique_ptr<QWidget> pWindow;
    // The chain ends in a plain else: "security page" lands there, and so would a row whose name
    // matches no branch. A new window needs its own branch as well as its own row.
    if (window == "accounts")
        pWindow = std::make_unique<CAccountsDialog>();
    else if (window == "new user")
        pWindow = std::make_unique<CNewUserDialog>();
    else if (window == "folder")
        pWindow = std::make_unique<CFolderDialog>(nullptr, CDirectory());
    else if (window == "wizard")
        pWindow = std::make_unique<CWizardSheet>();
    else if (window == "address")
        pWindow = std::make_unique<CAddressDialog>();
    else if (window == "about")
        pWindow = std::make_unique<CCreditsDialog>(QStringLiteral("Quorix FTP Server"));
    else if (window == "advanced settings")
        pWindow = std::make_unique<CAdvancedSettingsDialog>(store, data.Path(), CAdvancedSettingsDialog::InUseQuery(),
                                                            CAdvancedSettingsDialog::ApplyHandler());
    else if (window == "create certificate")
        pWindow = std::make_unique<CCertificateDialog>(QStringLiteral("/var/lib/x/server-certificate.pem"),
                                                       QStringLiteral("/var/lib/x/server-key.pem"), true);
    else
        pWindow = std::make_unique<CFilterPage>(engine, store);
    // The list is joined before the comparison so that a failure prints the class and object name
    // of the controls at fault, not just a differing count.
    QCOMPARE(Unnamed(pWindow.get()).join(", "), QString());
    QCOMPARE(NamesWithMnemonicMarkers(pWindow.get()), QStringList());
}

// Qt itself drops only the first marker: "&De&lete" would be "De&lete".
void AccessibleNamesTest::deleteIsReadWithoutItsMarkers()
{
    // The button is found by its object name, so a changed id breaks this lookup, which does not
    // check for null.
    CAccountsDialog accounts;
    QCOMPARE(QAccessible::queryAccessibleInterface(accounts.findChild<QWidget*>("id1029"))->text(QAccessible::Name),
             QStringLiteral("Delete"));
}

QTEST_MAIN(AccessibleNamesTest)
#include "AccessibleNamesTest.moc"
