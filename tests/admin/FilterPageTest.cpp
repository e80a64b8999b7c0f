// The security page and its address dialog on the engine's own filter, with
// real security.dat files, the real settings file and a running server.

#include "engine/ServerEngine.h"
#include "platform/LocalAddresses.h"
#include "settings/SettingsStore.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/admin/ModalDriver.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/LineClient.h"
#include "tests/support/TempDir.h"
#include "views/AddressDialog.h"
#include "views/FilterPage.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// An engine whose data files live in a temp folder.
struct SEngine
{
    SEngine()
    {
        engine.GetAccountStore().SetFileName(data / "users.dat");
        engine.GetAddressFilter().SetFileName(data / "security.dat");
        engine.LoadDataFiles();
    }
    std::string SecurityFile() const { return data.ReadFile("security.dat"); }
    // Starts the server on a port the system picks; the port, 0 on failure.
    uint16_t Start()
    {
        engine.SetPort(0);
        return engine.Start() ? engine.GetListeningPort() : 0;
    }
    // The file's identity: every save replaces it with a new file.
    ino_t SecurityInode() const
    {
        struct stat info = {};
        return ::stat((data / "security.dat").c_str(), &info) == 0 ? info.st_ino : 0;
    }

    CTempDir data;
    CServerEngine engine;
    CSettingsStore store;
};

QStringList Entries(const QListWidget* pList)
{
    QStringList entries;
    for (int i = 0; i < pList->count(); ++i)
        entries << pList->item(i)->text();
    return entries;
}

QString Selected(const QListWidget* pList)
{
    const QList<QListWidgetItem*> selected = pList->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// Types the entry into the next address dialog and confirms it.
std::shared_ptr<bool> AnswerAddress(const QString& strTyped, QString* pstrCaption = nullptr,
                                    QString* pstrShown = nullptr)
{
    return OnNextModal<CAddressDialog>([=](CAddressDialog* pDialog) {
        auto* pEdit = Control<QLineEdit>(pDialog, Ids::IDC_ADDRESS_EDIT);
        if (pstrCaption)
            *pstrCaption = pDialog->windowTitle();
        if (pstrShown)
            *pstrShown = pEdit->text();
        if (!strTyped.isNull()) {
            pEdit->selectAll();
            QTest::keyClick(pEdit, Qt::Key_Backspace);
            QTest::keyClicks(pEdit, strTyped);
        }
        Control<QPushButton>(pDialog, 1)->click();
    });
}

bool BlockAllSetting()
{
    return CSettingsStore().Load().m_bBlockAll;
}

// The first reply a new client gets from the server.
std::string FirstReply(uint16_t nPort, const std::string& strSource = "")
{
    CLineClient client;
    if (!client.Connect(nPort, "127.0.0.1", strSource))
        return "no connection";
    return client.ReadLine().value_or("no reply");
}

// A login that fails from the address (an unknown user).
void FailLogin(uint16_t nPort, const std::string& strSource)
{
    CLineClient client;
    QVERIFY(client.Connect(nPort, "127.0.0.1", strSource));
    QVERIFY(client.ReadReply().has_value());
    QCOMPARE(client.Command("USER nobody").value_or(""), Expected::USER_OK);
    QCOMPARE(client.Command("PASS guess").value_or(""), Expected::LOGIN_INCORRECT);
}

QStringList BanRows(const QTreeWidget* pBans)
{
    QStringList rows;
    for (int i = 0; i < pBans->topLevelItemCount(); ++i)
        rows << pBans->topLevelItem(i)->text(0);
    return rows;
}

} // namespace

class FilterPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listsShowTheFilterSortedAsText();
    void addingTheSamePatternTwiceSavesOnce();
    void anEmptyEntryIsListedAndSaved();
    void editingReplacesTheEntryAndUnchangedChangesNothing();
    void removingTheOnlyEntryLeavesAnEmptySavedList();
    void blockAllSwitchesTheSidesTheServerAndTheSetting();
    void blockingFromTheOnlineUsersPageWorksUnderBlockAll();
    void addressFieldTakesOnlyPatternCharacters();
    void localAddressLines();
    void localAddressChoice_data();
    void localAddressChoice();
    void failedSaveIsShownAndTheListStaysAsEdited();
    void bansAreShownAndLifted();
    void theBansSitBelowTheOtherControls();
};

void FilterPageTest::init()
{
    CSettingsStore().SaveBlockAll(false);
}

void FilterPageTest::listsShowTheFilterSortedAsText()
{
    SEngine fixture;
    fixture.engine.GetAddressFilter().SetBlockedList({"9.0.0.1", "10.0.0.9", "192.168.*", "10.0.0.10"});
    fixture.engine.GetAddressFilter().SetAllowedList({"127.0.0.1", "1*"});
    CFilterPage page(fixture.engine, fixture.store);
    page.show();
    QCOMPARE(Entries(Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST)),
             QStringList({"10.0.0.10", "10.0.0.9", "192.168.*", "9.0.0.1"}));
    QCOMPARE(Entries(Control<QListWidget>(&page, Ids::IDC_ALLOWED_LIST)), QStringList({"1*", "127.0.0.1"}));
    QCOMPARE(Control<QLabel>(&page, Ids::IDC_BLOCKED_LABEL)->text(),
             QStringLiteral("Block the following IP addresses:"));
    QCOMPARE(Control<QCheckBox>(&page, Ids::IDC_BLOCK_ALL)->text(), QStringLiteral("&Block all IP addresses except:"));

    // Only the lists follow the page's width.
    auto* pBlocked = Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST);
    auto* pAdd = Control<QPushButton>(&page, Ids::IDC_BLOCKED_ADD);
    const QRect rcList = pBlocked->geometry(), rcAdd = pAdd->geometry();
    page.resize(page.width() + 120, page.height() + 50);
    QApplication::processEvents();
    QCOMPARE(pBlocked->geometry(), rcList.adjusted(0, 0, 120, 0));
    QCOMPARE(pAdd->geometry(), rcAdd);
}

void FilterPageTest::addingTheSamePatternTwiceSavesOnce()
{
    SEngine fixture;
    CFilterPage page(fixture.engine, fixture.store);
    page.show();
    auto* pBlocked = Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST);
    QString strCaption;
    AnswerAddress(QStringLiteral("192.168.0.*"), &strCaption);
    Control<QPushButton>(&page, Ids::IDC_BLOCKED_ADD)->click();
    QCOMPARE(strCaption, QStringLiteral("Add IP address"));
    QCOMPARE(Entries(pBlocked), QStringList({"192.168.0.*"}));
    QCOMPARE(Selected(pBlocked), QStringLiteral("192.168.0.*"));
    QCOMPARE(fixture.SecurityFile(), CAddressFilter::FormatLists({"192.168.0.*"}, {}));
    const ino_t nSaved = fixture.SecurityInode();

    AnswerAddress(QStringLiteral("192.168.0.*"));
    Control<QPushButton>(&page, Ids::IDC_BLOCKED_ADD)->click();
    QCOMPARE(Entries(pBlocked), QStringList({"192.168.0.*"}));
    QCOMPARE(fixture.SecurityInode(), nSaved); // not written again

    // The allow side works alike, and the running filter holds both lists.
    Control<QCheckBox>(&page, Ids::IDC_BLOCK_ALL)->click();
    AnswerAddress(QStringLiteral("10.*"));
    Control<QPushButton>(&page, Ids::IDC_ALLOWED_ADD)->click();
    AnswerAddress(QStringLiteral("1.2.3.4"));
    Control<QPushButton>(&page, Ids::IDC_ALLOWED_ADD)->click();
    QCOMPARE(Entries(Control<QListWidget>(&page, Ids::IDC_ALLOWED_LIST)), QStringList({"1.2.3.4", "10.*"}));
    QCOMPARE(fixture.SecurityFile(), CAddressFilter::FormatLists({"192.168.0.*"}, {"1.2.3.4", "10.*"}));
    QVERIFY(fixture.engine.GetAddressFilter().IsAllowed("10.1.1.1"));
    QVERIFY(fixture.engine.GetAddressFilter().IsBlocked("192.168.0.7"));
}

void FilterPageTest::anEmptyEntryIsListedAndSaved()
{
    SEngine fixture;
    CFilterPage page(fixture.engine, fixture.store);
    page.show();
    AnswerAddress(QString(""));
    Control<QPushButton>(&page, Ids::IDC_BLOCKED_ADD)->click();
    QCOMPARE(Entries(Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST)), QStringList({""}));
    QCOMPARE(fixture.SecurityFile(), CAddressFilter::FormatLists({""}, {}));
}

void FilterPageTest::editingReplacesTheEntryAndUnchangedChangesNothing()
{
    SEngine fixture;
    fixture.engine.GetAddressFilter().SetBlockedList({"10.0.0.1", "10.0.0.2"});
    CFilterPage page(fixture.engine, fixture.store);
    page.show();
    QApplication::processEvents();
    auto* pBlocked = Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST);
    auto* pEdit = Control<QPushButton>(&page, Ids::IDC_BLOCKED_EDIT);

    // Nothing selected: no dialog at all.
    auto pbOpened = OnNextModal<CAddressDialog>([](CAddressDialog* pDialog) { pDialog->reject(); }, 500);
    pEdit->click();
    QTest::qWait(600);
    QVERIFY(!*pbOpened);

    const ino_t nBefore = fixture.SecurityInode();
    pBlocked->setCurrentRow(1);
    QString strCaption, strShown;
    AnswerAddress(QString(), &strCaption, &strShown); // confirmed unchanged
    pEdit->click();
    QCOMPARE(strCaption, QStringLiteral("Edit IP address"));
    QCOMPARE(strShown, QStringLiteral("10.0.0.2"));
    QCOMPARE(fixture.SecurityInode(), nBefore);

    // A double click edits as well.
    AnswerAddress(QStringLiteral("9.9.9.*"));
    const QRect rcItem = pBlocked->visualItemRect(pBlocked->item(0));
    QTest::mouseClick(pBlocked->viewport(), Qt::LeftButton, {}, rcItem.center());
    QTest::mouseDClick(pBlocked->viewport(), Qt::LeftButton, {}, rcItem.center());
    QCOMPARE(Entries(pBlocked), QStringList({"10.0.0.2", "9.9.9.*"}));
    QCOMPARE(Selected(pBlocked), QStringLiteral("9.9.9.*"));
    QCOMPARE(fixture.SecurityFile(), CAddressFilter::FormatLists({"10.0.0.2", "9.9.9.*"}, {}));

    // Editing into another entry's text changes nothing.
    AnswerAddress(QStringLiteral("10.0.0.2"));
    pEdit->click();
    QCOMPARE(Entries(pBlocked), QStringList({"10.0.0.2", "9.9.9.*"}));
}

void FilterPageTest::removingTheOnlyEntryLeavesAnEmptySavedList()
{
    SEngine fixture;
    fixture.engine.GetAddressFilter().SetBlockedList({"1.1.1.1", "2.2.2.2", "3.3.3.3"});
    CFilterPage page(fixture.engine, fixture.store);
    page.show();
    auto* pBlocked = Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST);
    auto* pRemove = Control<QPushButton>(&page, Ids::IDC_BLOCKED_REMOVE);
    pBlocked->setCurrentRow(1);
    pRemove->click();
    QCOMPARE(Entries(pBlocked), QStringList({"1.1.1.1", "3.3.3.3"}));
    QCOMPARE(Selected(pBlocked), QStringLiteral("1.1.1.1"));
    pRemove->click();
    QCOMPARE(Selected(pBlocked), QStringLiteral("3.3.3.3"));
    pRemove->click();
    QVERIFY(Entries(pBlocked).isEmpty());
    QVERIFY(pBlocked->selectedItems().isEmpty());
    QCOMPARE(fixture.SecurityFile(), CAddressFilter::FormatLists({}, {}));
    QCOMPARE(fixture.SecurityFile().size(), size_t(41));
    const ino_t nSaved = fixture.SecurityInode();
    pRemove->click(); // nothing selected: nothing happens
    QCOMPARE(fixture.SecurityInode(), nSaved);
}

void FilterPageTest::blockAllSwitchesTheSidesTheServerAndTheSetting()
{
    SEngine fixture;
    const uint16_t nPort = fixture.Start();
    QVERIFY(nPort != 0);
    {
        CFilterPage page(fixture.engine, fixture.store);
        page.show();
        auto* pBlockAll = Control<QCheckBox>(&page, Ids::IDC_BLOCK_ALL);
        const int blockSide[] = {Ids::IDC_BLOCKED_LABEL, Ids::IDC_BLOCKED_LIST, Ids::IDC_BLOCKED_ADD,
                                 Ids::IDC_BLOCKED_EDIT, Ids::IDC_BLOCKED_REMOVE};
        const int allowSide[] = {Ids::IDC_ALLOWED_LIST, Ids::IDC_ALLOWED_ADD, Ids::IDC_ALLOWED_EDIT,
                                 Ids::IDC_ALLOWED_REMOVE};
        auto sidesAre = [&](bool bBlockSide, bool bAllowSide) {
            for (int nId : blockSide) {
                if (Control<QWidget>(&page, nId)->isEnabled() != bBlockSide)
                    return false;
            }
            for (int nId : allowSide) {
                if (Control<QWidget>(&page, nId)->isEnabled() != bAllowSide)
                    return false;
            }
            return true;
        };
        QVERIFY(sidesAre(true, false));
        QVERIFY(FirstReply(nPort).rfind("220 ", 0) == 0);

        QTest::mouseClick(pBlockAll, Qt::LeftButton);
        QVERIFY(pBlockAll->isChecked());
        QVERIFY(sidesAre(false, true));
        QVERIFY(BlockAllSetting());
        // The next connection is judged by the empty allow list at once.
        QCOMPARE(FirstReply(nPort), Expected::ADDRESS_REJECTED);
        AnswerAddress(QStringLiteral("127.0.0.*"));
        Control<QPushButton>(&page, Ids::IDC_ALLOWED_ADD)->click();
        QVERIFY(FirstReply(nPort).rfind("220 ", 0) == 0);

        QTest::mouseClick(pBlockAll, Qt::LeftButton);
        QVERIFY(sidesAre(true, false));
        QVERIFY(!BlockAllSetting());
        page.AddToBlockList(QStringLiteral("127.0.0.1"));
        QCOMPARE(FirstReply(nPort), Expected::ADDRESS_REJECTED);
        QTest::mouseClick(pBlockAll, Qt::LeftButton); // on again: the allow list admits it
        QVERIFY(FirstReply(nPort).rfind("220 ", 0) == 0);
        CSettingsStore().SaveBlockAll(false); // the page stores its box when it goes
    }
    QVERIFY(BlockAllSetting());
    // A new page (the next run of the program) opens with the box as stored.
    CFilterPage again(fixture.engine, fixture.store);
    QVERIFY(Control<QCheckBox>(&again, Ids::IDC_BLOCK_ALL)->isChecked());
    QVERIFY(Control<QListWidget>(&again, Ids::IDC_ALLOWED_LIST)->isEnabled());
    QVERIFY(!Control<QLabel>(&again, Ids::IDC_BLOCKED_LABEL)->isEnabled());
    fixture.engine.Stop();
}

void FilterPageTest::blockingFromTheOnlineUsersPageWorksUnderBlockAll()
{
    SEngine fixture;
    CFilterPage page(fixture.engine, fixture.store);
    Control<QCheckBox>(&page, Ids::IDC_BLOCK_ALL)->click();
    auto* pBlocked = Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST);
    page.AddToBlockList(QStringLiteral("192.168.1.20"));
    page.AddToBlockList(QStringLiteral("10.0.0.5"));
    QVERIFY(!pBlocked->isEnabled());
    QCOMPARE(Entries(pBlocked), QStringList({"10.0.0.5", "192.168.1.20"}));
    QCOMPARE(Selected(pBlocked), QStringLiteral("10.0.0.5"));
    QCOMPARE(fixture.SecurityFile(), CAddressFilter::FormatLists({"10.0.0.5", "192.168.1.20"}, {}));
    const ino_t nSaved = fixture.SecurityInode();
    page.AddToBlockList(QStringLiteral("192.168.1.20"));
    page.AddToBlockList(QStringLiteral("HOST")); // letter case aside
    page.AddToBlockList(QStringLiteral("host"));
    QCOMPARE(Entries(pBlocked), QStringList({"10.0.0.5", "192.168.1.20", "HOST"}));
    QVERIFY(fixture.SecurityInode() != nSaved);
    QCOMPARE(fixture.SecurityFile(), CAddressFilter::FormatLists({"10.0.0.5", "192.168.1.20", "HOST"}, {}));
}

void FilterPageTest::addressFieldTakesOnlyPatternCharacters()
{
    CAddressDialog dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add IP address"));
    auto* pEdit = Control<QLineEdit>(&dialog, Ids::IDC_ADDRESS_EDIT);
    QTest::keyClicks(pEdit, QStringLiteral("1a9B2.-*, x3"));
    QCOMPARE(pEdit->text(), QStringLiteral("192.*3"));
    QTest::keyClick(pEdit, Qt::Key_Backspace);
    QTest::keyClick(pEdit, Qt::Key_Left);
    QTest::keyClick(pEdit, Qt::Key_Delete);
    QCOMPARE(pEdit->text(), QStringLiteral("192."));
    QTest::keyClicks(pEdit, QStringLiteral("168.100.200.255"));
    QCOMPARE(pEdit->text(), QStringLiteral("192.168.100.200")); // 15 characters at most

    // The clipboard shortcuts do nothing, and pasted letters never get in.
    QApplication::clipboard()->setText(QStringLiteral("7.7.7.7"));
    pEdit->clear();
    QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(pEdit->text().isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("evil.host"));
    pEdit->paste();
    QVERIFY(pEdit->text().isEmpty());

    // OK takes the text unchecked; Enter is OK.
    QTest::keyClicks(pEdit, QStringLiteral("..*"));
    QTest::keyClick(pEdit, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.GetEntry(), QStringLiteral("..*"));
}

void FilterPageTest::localAddressLines()
{
    SEngine fixture;
    CFilterPage page(fixture.engine, fixture.store);
    auto* pLine1 = Control<QLabel>(&page, Ids::IDC_LOCAL_ADDRESS_1);
    auto* pLine2 = page.findChild<QLabel*>(QStringLiteral("localAddress2"));
    page.ShowLocalAddresses({"192.168.1.20"});
    QCOMPARE(pLine1->text(), QStringLiteral("Local IP Adress 1: 192.168.1.20"));
    QCOMPARE(pLine2->text(), QStringLiteral("Local IP Address 2:"));
    page.ShowLocalAddresses({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    QCOMPARE(pLine1->text(), QStringLiteral("Local IP Adress 1: 10.0.0.1"));
    QCOMPARE(pLine2->text(), QStringLiteral("Local IP Adress 2: 10.0.0.2"));

    // This machine's own: at most two IPv4 addresses, loopback only alone.
    const std::vector<std::string> own = GetLocalAddresses(2);
    QVERIFY(own.size() <= 2);
    for (const std::string& strAddress : own) {
        in_addr address = {};
        QVERIFY(::inet_pton(AF_INET, strAddress.c_str(), &address) == 1);
        if (strAddress.rfind("127.", 0) == 0)
            QCOMPARE(own.size(), size_t(1));
    }
}

void FilterPageTest::localAddressChoice_data()
{
    QTest::addColumn<QStringList>("interfaces"); // "address flags": u = up, l = loopback
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("loopback passed over")
        << QStringList({"127.0.0.1 ul", "192.168.1.5 u", "10.8.0.2 u", "172.17.0.1 u"})
        << QStringList({"192.168.1.5", "10.8.0.2"});
    QTest::newRow("interfaces that are down")
        << QStringList({"10.0.0.1 -", "127.0.0.1 ul", "10.0.0.2 u"}) << QStringList({"10.0.0.2"});
    QTest::newRow("only loopback") << QStringList({"127.0.0.1 ul", "10.0.0.1 -"}) << QStringList({"127.0.0.1"});
    QTest::newRow("nothing up") << QStringList({"127.0.0.1 l"}) << QStringList();
}

void FilterPageTest::localAddressChoice()
{
    QFETCH(QStringList, interfaces);
    QFETCH(QStringList, shown);
    std::vector<SInterfaceAddress> list;
    for (const QString& strEntry : interfaces) {
        const QStringList parts = strEntry.split(QLatin1Char(' '));
        list.push_back(
            {parts[0].toStdString(), parts[1].contains(QLatin1Char('u')), parts[1].contains(QLatin1Char('l'))});
    }
    QStringList chosen;
    for (const std::string& strAddress : SelectLocalAddresses(list, 2))
        chosen << QString::fromStdString(strAddress);
    QCOMPARE(chosen, shown);
}

void FilterPageTest::failedSaveIsShownAndTheListStaysAsEdited()
{
    SEngine fixture;
    std::string strFile;
    int nExpectedError = 0;
    if (::geteuid() != 0) {
        fixture.data.MakeDir("program");
        QVERIFY(::chmod((fixture.data / "program").c_str(), 0555) == 0);
        nExpectedError = EACCES;
    } else {
        // Root writes into any folder whatever its mode; a "folder" that is
        // a file stops everyone.
        fixture.data.WriteFile("program", "not a folder");
        nExpectedError = ENOTDIR;
    }
    strFile = fixture.data / "program/security.dat";
    fixture.engine.GetAddressFilter().SetFileName(strFile);

    CFilterPage page(fixture.engine, fixture.store);
    auto pMessage = ExpectMessage();
    page.AddToBlockList(QStringLiteral("10.1.2.3"));
    QVERIFY(pMessage->m_bShown);
    QCOMPARE(pMessage->m_nIcon, QMessageBox::Warning);
    QVERIFY2(pMessage->m_strText.contains(QString::fromStdString(strFile)), qPrintable(pMessage->m_strText));
    QVERIFY2(pMessage->m_strText.contains(QString::fromLocal8Bit(std::strerror(nExpectedError))),
             qPrintable(pMessage->m_strText));
    QCOMPARE(Entries(Control<QListWidget>(&page, Ids::IDC_BLOCKED_LIST)), QStringList({"10.1.2.3"}));
    QVERIFY(fixture.engine.GetAddressFilter().IsBlocked("10.1.2.3"));
    if (::geteuid() != 0)
        ::chmod((fixture.data / "program").c_str(), 0755);
}

void FilterPageTest::bansAreShownAndLifted()
{
    SEngine fixture;
    SServerLimits limits;
    limits.m_nAutoBanFailures = 2;
    fixture.engine.SetLimits(limits);
    fixture.engine.SetFailedLoginDelay(0);
    const uint16_t nPort = fixture.Start();
    QVERIFY(nPort != 0);
    CFilterPage page(fixture.engine, fixture.store);
    page.show();
    auto* pBans = Control<QTreeWidget>(&page, Ids::IDC_BANS_LIST);
    auto* pLift = Control<QPushButton>(&page, Ids::IDC_LIFT_BAN);
    QCOMPARE(pBans->topLevelItemCount(), 0);
    QVERIFY(!pLift->isEnabled());

    for (const char* szSource : {"127.0.0.3", "127.0.0.3", "127.0.0.2", "127.0.0.2", "127.0.0.4"})
        FailLogin(nPort, szSource);
    // The page reads the bans by itself, every second.
    QTRY_COMPARE_WITH_TIMEOUT(BanRows(pBans), QStringList({"127.0.0.2", "127.0.0.3"}), 5000);
    const QDateTime ends =
        QDateTime::fromString(pBans->topLevelItem(0)->text(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(ends.isValid());
    QVERIFY(std::abs(QDateTime::currentDateTime().addSecs(900).secsTo(ends)) <= 3);
    QCOMPARE(FirstReply(nPort, "127.0.0.2"), Expected::TOO_MANY_FAILED_LOGINS);

    // The button acts on the selected ban, and only then.
    pBans->clearSelection();
    QVERIFY(!pLift->isEnabled());
    pBans->setCurrentItem(pBans->topLevelItem(0));
    QVERIFY(pLift->isEnabled());
    QTest::mouseClick(pLift, Qt::LeftButton);
    QCOMPARE(BanRows(pBans), QStringList({"127.0.0.3"}));
    QVERIFY(!pLift->isEnabled());
    QVERIFY(FirstReply(nPort, "127.0.0.2").rfind("220 ", 0) == 0);
    QCOMPARE(FirstReply(nPort, "127.0.0.3"), Expected::TOO_MANY_FAILED_LOGINS);

    // A ban lifted elsewhere (the other row's) leaves the page at its next look.
    std::string strGroup;
    QVERIFY(fixture.engine.LiftBan("127.0.0.3", strGroup));
    QTRY_COMPARE_WITH_TIMEOUT(pBans->topLevelItemCount(), 0, 5000);
    fixture.engine.Stop();
}

// The bans come below everything the page had, so those controls keep their
// places, and nothing overlaps, however the page is sized.
void FilterPageTest::theBansSitBelowTheOtherControls()
{
    SEngine fixture;
    CFilterPage page(fixture.engine, fixture.store);
    page.show();
    const QList<QWidget*> controls = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const QWidget* pLocal2 = page.findChild<QWidget*>(QStringLiteral("localAddress2"));
    for (const QSize& size : {page.size(), page.size() + QSize(200, 150)}) {
        page.resize(size);
        for (int nId : {Ids::IDC_BANS_LABEL, Ids::IDC_BANS_LIST, Ids::IDC_LIFT_BAN})
            QVERIFY(FindControl(&page, nId)->geometry().top() > pLocal2->geometry().bottom());
        for (QWidget* pOne : controls) {
            for (QWidget* pOther : controls) {
                if (pOne != pOther && pOne->isVisible() && pOther->isVisible())
                    QVERIFY2(!pOne->geometry().intersects(pOther->geometry()),
                             qPrintable(pOne->objectName() + " overlaps " + pOther->objectName()));
            }
            QVERIFY(page.rect().contains(pOne->geometry()));
        }
    }
    QCOMPARE(Control<QPushButton>(&page, Ids::IDC_LIFT_BAN)->text(), QStringLiteral("&Lift ban"));
    QCOMPARE(Control<QLabel>(&page, Ids::IDC_BANS_LABEL)->text(), QStringLiteral("Banned after failed logins:"));
}

QTEST_MAIN(FilterPageTest)
#include "FilterPageTest.moc"
