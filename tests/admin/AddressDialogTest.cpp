// The address dialog of the security page: what typing leaves in its field,
// for IPv4 and IPv6 patterns, and an IPv6 pattern reaching the filter.

#include "engine/ServerEngine.h"
#include "settings/SettingsStore.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/admin/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "views/AddressDialog.h"
#include "views/FilterPage.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

class AddressDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void typingLeaves_data();
    void typingLeaves();
    void pastedTextFollowsTheSameRule_data();
    void pastedTextFollowsTheSameRule();
    void anIpv6PatternReachesTheFilter();
};

void AddressDialogTest::typingLeaves_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // IPv4: digits, "." and "*", 15 characters.
    QTest::newRow("ipv4 letters dropped") << "1a9B2.-*, x3"
                                          << "192.*3";
    QTest::newRow("ipv4 fifteen at most") << "192.168.100.200.1"
                                          << "192.168.100.200";
    // IPv6 once a colon is there: hex digits in either case and colons.
    QTest::newRow("ipv6 prefix") << "2001:db8::*"
                                 << "2001:db8::*";
    QTest::newRow("ipv6 upper case") << "2001:DB8:AbCd::1"
                                     << "2001:DB8:AbCd::1";
    QTest::newRow("ipv6 loopback") << "::1"
                                   << "::1";
    QTest::newRow("ipv6 letters before the colon dropped") << "fe80::1"
                                                           << "80::1";
    QTest::newRow("ipv6 not hex") << "1:gh2"
                                  << "1:2";
    QTest::newRow("ipv6 no dots") << "1:2.3"
                                  << "1:23";
    QTest::newRow("ipv6 star only at the end") << "2001:db8:*:1"
                                               << "2001:db8:*";
    QTest::newRow("ipv6 one star") << "1:**"
                                   << "1:*";
    QTest::newRow("ipv6 forty at most") << "2001:0db8:85a3:0000:0000:8a2e:0370:7334*5"
                                        << "2001:0db8:85a3:0000:0000:8a2e:0370:7334*";
    QTest::newRow("ipv6 longer than an ipv4 entry") << "192.168.100.200"
                                                       "1:"
                                                    << "192.168.100.200";
    QTest::newRow("colon turns fifteen digits into ipv6") << "123456789012345:ab"
                                                          << "123456789012345:ab";
}

void AddressDialogTest::typingLeaves()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    CAddressDialog dialog;
    dialog.show();
    auto* pEdit = Control<QLineEdit>(&dialog, Ids::IDC_ADDRESS_EDIT);
    QTest::keyClicks(pEdit, typed);
    QCOMPARE(pEdit->text(), shown);
}

void AddressDialogTest::pastedTextFollowsTheSameRule_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ipv6 beginning with a letter") << "fe80::*"
                                                  << "fe80::*";
    QTest::newRow("hex letters without a colon") << "cafe"
                                                 << "";
    QTest::newRow("ipv6 with a star inside") << "fe80:*:1"
                                             << "";
    QTest::newRow("ipv4") << "10.0.0.*"
                          << "10.0.0.*";
}

// The context menu's paste (the clipboard shortcuts are screened out).
void AddressDialogTest::pastedTextFollowsTheSameRule()
{
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    CAddressDialog dialog;
    dialog.show();
    auto* pEdit = Control<QLineEdit>(&dialog, Ids::IDC_ADDRESS_EDIT);
    QApplication::clipboard()->setText(pasted);
    pEdit->paste();
    QCOMPARE(pEdit->text(), shown);
    QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(pEdit->text(), shown);
}

void AddressDialogTest::anIpv6PatternReachesTheFilter()
{
    CTempDir data;
    CServerEngine engine;
    engine.GetAccountStore().SetFileName(data / "users.dat");
    engine.GetAddressFilter().SetFileName(data / "security.dat");
    engine.LoadDataFiles();
    CSettingsStore store;
    CFilterPage page(engine, store);
    page.show();

    OnNextModal<CAddressDialog>([](CAddressDialog* pDialog) {
        QTest::keyClicks(Control<QLineEdit>(pDialog, Ids::IDC_ADDRESS_EDIT), QStringLiteral("2001:db8::*"));
        Control<QPushButton>(pDialog, 1)->click();
    });
    Control<QPushButton>(&page, Ids::IDC_BLOCKED_ADD)->click();
    QCOMPARE(Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST)->count(), 1);
    QCOMPARE(Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST)->item(0)->text(), QStringLiteral("2001:db8::*"));
    QVERIFY(engine.GetAddressFilter().IsBlocked("2001:db8::7"));
    QVERIFY(!engine.GetAddressFilter().IsBlocked("2001:db9::7"));
    QVERIFY(data.ReadFile("security.dat").find("2001:db8::*") != std::string::npos);
}

QTEST_MAIN(AddressDialogTest)
#include "AddressDialogTest.moc"
