// The online users page in the running window, fed by a real engine on
// loopback: rows keyed by thread id, refreshes in place, the order of a
// connection's events, the context menu, and its three commands against
// real connections, the accounts dialog and security.dat.
#include "accounts/AccountStore.h"
#include "accounts/User.h"
#include "admin/AccountsDialog.h"
#include "admin/ControlId.h"
#include "engine/EngineTypes.h"
#include "filter/AddressFilter.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/admin/ModalDriver.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "views/FilterPage.h"
#include "views/OnlineUsersPage.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

#include <filesystem>

#include <future>
#include <thread>

namespace {
// Ids no Linux thread has (they stay below 2^22).
constexpr uint32_t NO_SUCH_THREAD = 2000000001u;

QStringList Column(QTreeWidget* pList, int nColumn)
{
    QStringList texts;
    for (int nRow = 0; nRow < pList->topLevelItemCount(); ++nRow)
        texts << pList->topLevelItem(nRow)->text(nColumn);
    return texts;
}

QTreeWidgetItem* RowOfUser(QTreeWidget* pList, const QString& strUser)
{
    for (int nRow = 0; nRow < pList->topLevelItemCount(); ++nRow) {
        if (pList->topLevelItem(nRow)->text(COnlineUsersPage::COLUMN_USER_NAME) == strUser)
            return pList->topLevelItem(nRow);
    }
    return nullptr;
}

// As a user selects: a click on the first row, Ctrl+clicks on the others.
void ClickRows(QTreeWidget* pList, const QList<QTreeWidgetItem*>& rows)
{
    QCoreApplication::processEvents();
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (QTreeWidgetItem* pRow : rows) {
        const QRect rc = pList->visualItemRect(pRow);
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, modifiers, rc.center());
        modifiers = Qt::ControlModifier;
    }
}

// The right button over a point of the list.
void RightClick(QTreeWidget* pList, const QPoint& pt)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pt, pList->viewport()->mapToGlobal(pt));
    QCoreApplication::sendEvent(pList->viewport(), &event);
}

QAction* MenuCommand(COnlineUsersPage* pPage, int nCommand)
{
    return pPage->GetContextMenu()->findChild<QAction*>(ControlName(nCommand));
}

// Chooses a command from the context menu opened over the first selected
// row, as a user would.
void Choose(COnlineUsersPage* pPage, int nCommand)
{
    QTreeWidget* pList = pPage->GetList();
    QTreeWidgetItem* pRow = pList->selectedItems().value(0);
    QVERIFY(pRow != nullptr);
    RightClick(pList, pList->visualItemRect(pRow).center());
    QMenu* pMenu = pPage->GetContextMenu();
    QTRY_VERIFY(pMenu->isVisible());
    QAction* pAction = MenuCommand(pPage, nCommand);
    QVERIFY(pAction != nullptr);
    pMenu->hide();
    pAction->trigger();
}

ino_t InodeOf(const std::string& strPath)
{
    struct stat info
    {
    };
    return ::stat(strPath.c_str(), &info) == 0 ? info.st_ino : 0;
}

QStringList Entries(QListWidget* pList)
{
    QStringList entries;
    for (int n = 0; n < pList->count(); ++n)
        entries << pList->item(n)->text();
    return entries;
}

void AddAccounts(CServerEngine& engine, const std::vector<std::string>& names)
{
    std::vector<CUser> users;
    for (const std::string& strName : names) {
        CUser user;
        user.m_strName = strName;
        users.push_back(user);
    }
    QVERIFY(engine.GetAccountStore().ReplaceUsers(users));
}
} // namespace

class OnlineUsersPageTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void RowsAreKeyedByThreadId();
    void ColumnsShareTheWidthInThirds();
    void RealConnectionsAreKeyedAsTheirTrace();
    void UserAgainRefreshesTheRowInPlace();
    void ConnectionsThatEndEarlyLeaveNoRow();
    void ContextMenuNeedsASelection();
    void KickEndsTheSelectedConnections();
    void KickOfAThreadThatIsGone();
    void KickEndsARealCurlSession();
    void EditUserAccountOpensOnceForTheTopmostRow();
    void BlockAddsEachNewAddressOnce();

private:
    CMainDialog& Window() { return m_pHarness->Window(); }
    COnlineUsersPage* Page() { return Window().GetOnlineUsersPage(); }
    QTreeWidget* List() { return Page()->GetList(); }
    uint16_t StartServer();
    bool WaitForRows(int nCount)
    {
        return WaitUntil([&] { return List()->topLevelItemCount() == nCount; });
    }

    std::unique_ptr<CWindowHarness> m_pHarness;
};

void OnlineUsersPageTest::init()
{
    m_pHarness = std::make_unique<CWindowHarness>();
}

void OnlineUsersPageTest::cleanup()
{
    // Ends the window (if it still runs), the engine and the application.
    m_pHarness.reset();
}

uint16_t OnlineUsersPageTest::StartServer()
{
    m_pHarness->Start();
    Window().ShowView(VIEW_ONLINE_USERS);
    Window().show();
    Window().OnStart();
    return m_pHarness->Engine().GetListeningPort();
}

void OnlineUsersPageTest::RowsAreKeyedByThreadId()
{
    m_pHarness->Start();
    COnlineUsersPage* pPage = Page();
    QTreeWidget* pList = List();
    QCOMPARE(pList->objectName(), ControlName(Ids::IDC_ONLINE_USERS_LIST));
    QCOMPARE(pList->columnCount(), 4);
    const QStringList headings = {"ThreadID", "Username", "IP Adress", "Login Time"};
    for (int nColumn = 0; nColumn < 4; ++nColumn) {
        QCOMPARE(pList->headerItem()->text(nColumn), headings[nColumn]);
        QVERIFY(pList->header()->defaultAlignment() & Qt::AlignLeft);
    }
    QVERIFY(pList->isColumnHidden(COnlineUsersPage::COLUMN_THREAD_ID));
    QCOMPARE(pList->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(pList->header()->sectionsMovable());

    pPage->AddOrUpdateUser(1204, "anna", "10.0.0.1");
    pPage->AddOrUpdateUser(12, "ben", "10.0.0.2");
    pPage->AddOrUpdateUser(120, "cleo", "10.0.0.3");
    // The newest first, each under its own key; ids above 2^31 as the trace
    // prints them, signed.
    pPage->AddOrUpdateUser(4294967295u, "dora", "10.0.0.4");
    QCOMPARE(Column(pList, 0), QStringList({"-1", "120", "12", "1204"}));
    QCOMPARE(Column(pList, 1), QStringList({"dora", "cleo", "ben", "anna"}));
    QCOMPARE(Column(pList, 2), QStringList({"10.0.0.4", "10.0.0.3", "10.0.0.2", "10.0.0.1"}));
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    for (const QString& strTime : Column(pList, 3))
        QVERIFY2(time.match(strTime).hasMatch(), qPrintable(strTime));

    pPage->RemoveUser(1);     // no such row
    pPage->RemoveUser(12040); // nor this
    QCOMPARE(pList->topLevelItemCount(), 4);
    pPage->RemoveUser(12);
    QCOMPARE(Column(pList, 0), QStringList({"-1", "120", "1204"}));
    pPage->RemoveUser(1204);
    pPage->RemoveUser(4294967295u);
    QCOMPARE(Column(pList, 1), QStringList({"cleo"}));
    pPage->RemoveUser(12); // again: nothing
    QCOMPARE(pList->topLevelItemCount(), 1);
}

void OnlineUsersPageTest::ColumnsShareTheWidthInThirds()
{
    m_pHarness->Start();
    Window().ShowView(VIEW_ONLINE_USERS);
    Window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window()));
    QTreeWidget* pList = List();
    QCOMPARE(Page()->geometry(), Window().GetView(VIEW_ONLINE_USERS)->geometry());
    QCOMPARE(pList->geometry(), Page()->rect());

    auto expectThirds = [&] {
        const int nThird = pList->viewport()->width() / 3 - 2;
        QCOMPARE(pList->columnWidth(COnlineUsersPage::COLUMN_USER_NAME), nThird);
        QCOMPARE(pList->columnWidth(COnlineUsersPage::COLUMN_ADDRESS), nThird);
        QCOMPARE(pList->columnWidth(COnlineUsersPage::COLUMN_LOGIN_TIME), nThird);
        QVERIFY(!pList->horizontalScrollBar()->isVisible());
    };
    expectThirds();
    const int nNarrowThird = pList->columnWidth(COnlineUsersPage::COLUMN_USER_NAME);
    Window().resize(Window().width() + 301, Window().height() + 40);
    QTRY_VERIFY(pList->columnWidth(COnlineUsersPage::COLUMN_USER_NAME) > nNarrowThird);
    expectThirds();

    // Enough rows for a vertical scroll bar: the thirds make room for it.
    for (uint32_t nId = 1; nId <= 80; ++nId)
        Page()->AddOrUpdateUser(nId, QStringLiteral("user%1").arg(nId), "127.0.0.1");
    QTRY_VERIFY(pList->verticalScrollBar()->isVisible());
    QCoreApplication::processEvents();
    expectThirds();
}

void OnlineUsersPageTest::RealConnectionsAreKeyedAsTheirTrace()
{
    const uint16_t nPort = StartServer();
    auto pBob = ConnectAs(nPort, "Bob");
    QVERIFY(pBob != nullptr);
    QVERIFY(WaitForRows(1));
    QTreeWidgetItem* pRow = List()->topLevelItem(0);
    QCOMPARE(pRow->text(COnlineUsersPage::COLUMN_USER_NAME), QStringLiteral("bob"));
    QCOMPARE(pRow->text(COnlineUsersPage::COLUMN_ADDRESS), QStringLiteral("127.0.0.1"));
    // The key is the number the connection's trace lines carry.
    const QString strKey = pRow->text(COnlineUsersPage::COLUMN_THREAD_ID);
    QVERIFY(WaitUntil([&] { return TraceShows(Window(), QStringLiteral("[%1] USER Bob").arg(strKey)); }));

    // Stopping the server ends the connection, and its end removes the row.
    QSignalSpy stopped(&Window(), &CMainDialog::ServerStopped);
    Window().OnStop();
    QVERIFY(stopped.wait(30000) || stopped.count() > 0);
    QVERIFY(pBob->WaitClosed());
    QVERIFY(WaitForRows(0));
}

void OnlineUsersPageTest::UserAgainRefreshesTheRowInPlace()
{
    const uint16_t nPort = StartServer();
    auto pFirst = ConnectAs(nPort, "first");
    QVERIFY(WaitForRows(1));
    auto pSecond = ConnectAs(nPort, "second", "127.0.0.2");
    QVERIFY(WaitForRows(2));
    QCOMPARE(Column(List(), 1), QStringList({"second", "first"}));
    QCOMPARE(Column(List(), 2), QStringList({"127.0.0.2", "127.0.0.1"}));
    const QString strKey = List()->topLevelItem(1)->text(0);
    List()->topLevelItem(1)->setSelected(true);

    QVERIFY(pFirst->Command("USER Renamed"));
    QVERIFY(WaitUntil([&] { return List()->topLevelItem(1)->text(1) == QStringLiteral("renamed"); }));
    QCOMPARE(List()->topLevelItemCount(), 2);
    QCOMPARE(List()->topLevelItem(1)->text(0), strKey);
    QVERIFY(List()->topLevelItem(1)->isSelected());
    QCOMPARE(Column(List(), 1), QStringList({"second", "renamed"}));

    pFirst->Close();
    QVERIFY(WaitForRows(1));
    QCOMPARE(Column(List(), 1), QStringList({"second"}));
}

// A connection's USER is reported from its own thread and its end from the
// engine's; both reach the page in the order they happened, so a client
// that names itself and goes at once leaves no row behind, and one that
// goes before USER never gets one.
void OnlineUsersPageTest::ConnectionsThatEndEarlyLeaveNoRow()
{
    m_pHarness->Settings().WriteValue("MaxUsers", 100);
    const uint16_t nPort = StartServer();
    AddAccounts(m_pHarness->Engine(), {"quick"});
    int nInserted = 0;
    connect(List()->model(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex&, int nFirst, int nLast) { nInserted += nLast - nFirst + 1; });
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 12;
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int nThread = 0; nThread < THREADS; ++nThread) {
        threads.emplace_back([nPort, nThread] {
            for (int n = 0; n < ROUNDS; ++n) {
                CLineClient client;
                if (!client.Connect(nPort) || !client.ReadReply())
                    continue;
                if (n % 3 == 1) {
                    // Named, logged in and gone, all in one packet.
                    client.SendRaw("USER quick\r\nPASS any\r\nQUIT\r\n");
                    client.WaitClosed();
                } else if (n % 3 == 2) {
                    // Named, then closed by the client.
                    client.Command("USER gone" + std::to_string(nThread * 100 + n));
                }
                // n % 3 == 0: closed before any USER.
            }
        });
    }
    auto pStaying = ConnectAs(nPort, "staying");
    QVERIFY(pStaying != nullptr);
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY(WaitUntil([&] { return m_pHarness->Engine().GetCounter(COUNTER_CURRENT_CONNECTIONS) == 1; }));
    QVERIFY(WaitUntil([&] { return List()->topLevelItemCount() == 1; }));
    QTest::qWait(200);
    QCOMPARE(Column(List(), 1), QStringList({"staying"}));
    QCOMPARE(m_pHarness->Engine().GetCounter(COUNTER_TOTAL_CONNECTIONS), int64_t(THREADS * ROUNDS + 1));
    // Each named client had its row, and lost it.
    QCOMPARE(nInserted, THREADS * ROUNDS * 2 / 3 + 1);
}

void OnlineUsersPageTest::ContextMenuNeedsASelection()
{
    const uint16_t nPort = StartServer();
    auto pClient = ConnectAs(nPort, "alice");
    QVERIFY(WaitForRows(1));
    QTreeWidget* pList = List();
    QMenu* pMenu = Page()->GetContextMenu();
    QCOMPARE(pMenu->objectName(), ControlName(Ids::IDR_ONLINE_USERS_MENU));
    QStringList items;
    for (QAction* pAction : pMenu->actions())
        items << pAction->text() + "=" + pAction->objectName();
    QCOMPARE(items, QStringList({"Kick User(s)=id32790", "Edit User Account=id1027", "Block this IP address=id32792"}));

    // Below the rows, nothing selected: no menu.
    pList->clearSelection();
    const QPoint ptEmpty(10, pList->viewport()->height() - 10);
    RightClick(pList, ptEmpty);
    QTest::qWait(50);
    QVERIFY(!pMenu->isVisible());

    // With a selection, at the point of the click.
    ClickRows(pList, {pList->topLevelItem(0)});
    RightClick(pList, ptEmpty);
    QTRY_VERIFY(pMenu->isVisible());
    QCOMPARE(pMenu->pos(), pList->viewport()->mapToGlobal(ptEmpty));
    pMenu->hide();

    // The menu key asks too: the window hands its request to the list, the
    // focus widget, at its current row.
    const QPoint ptCurrent = pList->visualItemRect(pList->currentItem()).center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, ptCurrent, pList->mapToGlobal(ptCurrent));
    QCoreApplication::sendEvent(pList, &key);
    QTRY_VERIFY(pMenu->isVisible());
    QCOMPARE(pMenu->pos(), pList->mapToGlobal(ptCurrent));
    pMenu->hide();
    pClient->Close();
}

void OnlineUsersPageTest::KickEndsTheSelectedConnections()
{
    const uint16_t nPort = StartServer();
    std::vector<std::unique_ptr<CLineClient>> clients;
    for (const char* szName : {"amy", "ben", "cat", "dan"}) {
        clients.push_back(ConnectAs(nPort, szName));
        QVERIFY(clients.back() != nullptr);
    }
    QVERIFY(WaitForRows(4));
    QTreeWidget* pList = List();
    ClickRows(pList, {RowOfUser(pList, "dan"), RowOfUser(pList, "cat"), RowOfUser(pList, "amy")});
    QCOMPARE(pList->selectedItems().size(), 3);

    Choose(Page(), Ids::ID_KICK_USERS);
    // The page removes nothing itself: the rows go as the connections end.
    QCOMPARE(pList->topLevelItemCount(), 4);
    for (size_t n : {0u, 2u, 3u})
        QVERIFY2(clients[n]->WaitClosed(), std::to_string(n).c_str());
    QVERIFY(WaitForRows(1));
    QCOMPARE(Column(pList, 1), QStringList({"ben"}));
    QVERIFY(clients[1]->Command("NOOP").has_value());
    QVERIFY(WaitUntil([&] { return m_pHarness->Engine().GetCounter(COUNTER_CURRENT_CONNECTIONS) == 1; }));
}

void OnlineUsersPageTest::KickOfAThreadThatIsGone()
{
    const uint16_t nPort = StartServer();
    auto pClient = ConnectAs(nPort, "real");
    QVERIFY(WaitForRows(1));
    // A row whose thread is gone (its end event still to come).
    Page()->AddOrUpdateUser(NO_SUCH_THREAD, "gone", "127.0.0.9");
    CMessageRecorder messages;
    QTreeWidget* pList = List();
    ClickRows(pList, {pList->topLevelItem(0), pList->topLevelItem(1)});
    Choose(Page(), Ids::ID_KICK_USERS);
    QVERIFY(pClient->WaitClosed());
    QVERIFY(WaitUntil([&] { return RowOfUser(pList, "real") == nullptr; }));
    QCOMPARE(Column(pList, 1), QStringList({"gone"}));
    QVERIFY(messages.m_Messages.empty());
    // The engine knows it not; nothing happens.
    QVERIFY(!m_pHarness->Engine().KickThread(NO_SUCH_THREAD));
}

// A user's real client in the middle of a slow upload (curl itself holds
// the pace, so the session lasts): it shows up, the kick ends its session,
// and the row goes with it.
void OnlineUsersPageTest::KickEndsARealCurlSession()
{
    if (!ProgramAvailable("curl"))
        QSKIP("curl is not installed (scripts/setup.sh installs it)");
    const uint16_t nPort = StartServer();
    constexpr size_t SIZE = size_t{4} * 1024 * 1024;
    m_pHarness->Folder().WriteFile("local/big.bin", std::string(SIZE, 'k'));
    m_pHarness->Folder().MakeDir("home");
    std::vector<CUser> users(1);
    users[0].m_strName = "alice";
    CDirectory home;
    home.m_strDir = m_pHarness->Folder() / "home";
    home.m_bAllowUpload = true;
    home.m_bIsHomeDir = true;
    users[0].m_DirectoryArray.push_back(home);
    QVERIFY(m_pHarness->Engine().GetAccountStore().ReplaceUsers(users));

    const std::string strUrl = "ftp://alice:any@127.0.0.1:" + std::to_string(nPort) + "/big.bin";
    const std::string strLocal = m_pHarness->Folder() / "local/big.bin";
    const std::string strStored = m_pHarness->Folder() / "home/big.bin";
    std::future<SProcessResult> upload = std::async(std::launch::async, [=] {
        return RunProcess({"curl", "--silent", "--limit-rate", "64k", "--upload-file", strLocal, strUrl},
                          std::chrono::seconds(90));
    });
    QVERIFY(WaitUntil([&] { return RowOfUser(List(), "alice") != nullptr; }, 20000));
    // Under way: some bytes have arrived.
    QVERIFY(WaitUntil([&] { return std::filesystem::exists(strStored) && std::filesystem::file_size(strStored) > 0; },
                      20000));
    ClickRows(List(), {RowOfUser(List(), "alice")});
    Choose(Page(), Ids::ID_KICK_USERS);
    QVERIFY(WaitUntil([&] { return upload.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    const SProcessResult result = upload.get();
    QVERIFY(!result.bTimedOut);
    QVERIFY2(result.nExitCode != 0, std::to_string(result.nExitCode).c_str());
    QVERIFY(std::filesystem::file_size(strStored) < SIZE);
    QVERIFY(WaitForRows(0));
}

void OnlineUsersPageTest::EditUserAccountOpensOnceForTheTopmostRow()
{
    const uint16_t nPort = StartServer();
    AddAccounts(m_pHarness->Engine(), {"Alice", "Bob", "Carol"});
    const std::string strUsersFile = m_pHarness->Folder() / "users.dat";
    std::vector<std::unique_ptr<CLineClient>> clients;
    for (const char* szName : {"alice", "bob", "Carol"})
        clients.push_back(ConnectAs(nPort, szName));
    QVERIFY(WaitForRows(3));
    QTreeWidget* pList = List();
    QCOMPARE(Column(pList, 1), QStringList({"carol", "bob", "alice"}));
    // Selected from the bottom up: the topmost row still decides.
    ClickRows(pList, {RowOfUser(pList, "alice"), RowOfUser(pList, "carol")});

    CShowCounter<CAccountsDialog> shown;
    QString strPreselected;
    auto pbRan = OnNextModal<CAccountsDialog>([&](CAccountsDialog* pDialog) {
        QTreeWidget* pUsers = Control<QTreeWidget>(pDialog, Ids::IDC_USERS_LIST);
        strPreselected = pUsers->currentItem() ? pUsers->currentItem()->text(0) : QString();
        Control<QCheckBox>(pDialog, Ids::IDC_DISABLE_ACCOUNT)->click();
        pDialog->accept();
    });
    Choose(Page(), Ids::ID_EDIT_USER_ACCOUNT);
    QVERIFY(*pbRan);
    QCOMPARE(shown.m_nShown, 1);
    QCOMPARE(strPreselected, QStringLiteral("Carol"));
    // OK: the store took the edit, and users.dat holds it.
    std::vector<CUser> users;
    m_pHarness->Engine().GetAccountStore().CopyUsers(users);
    QCOMPARE(users.size(), size_t(3));
    for (const CUser& user : users)
        QCOMPARE(user.m_bAccountDisabled, user.m_strName == "Carol");
    const std::string strSaved = m_pHarness->Folder().ReadFile("users.dat");
    {
        CAccountStore reread;
        reread.SetFileName(strUsersFile);
        QVERIFY(reread.LoadUsers());
        std::vector<CUser> fromFile;
        reread.CopyUsers(fromFile);
        QCOMPARE(fromFile.size(), size_t(3));
        QCOMPARE(fromFile[2].m_strName, std::string("Carol"));
        QVERIFY(fromFile[2].m_bAccountDisabled);
    }

    // Cancel changes nothing.
    const ino_t nInode = InodeOf(strUsersFile);
    auto pbCancelled = OnNextModal<CAccountsDialog>([](CAccountsDialog* pDialog) {
        Control<QCheckBox>(pDialog, Ids::IDC_DISABLE_ACCOUNT)->click();
        pDialog->reject();
    });
    Choose(Page(), Ids::ID_EDIT_USER_ACCOUNT);
    QVERIFY(*pbCancelled);
    QCOMPARE(shown.m_nShown, 2);
    QCOMPARE(InodeOf(strUsersFile), nInode);
    QCOMPARE(m_pHarness->Folder().ReadFile("users.dat"), strSaved);

    // A connection named for no account opens the dialog on the first one.
    auto pStranger = ConnectAs(nPort, "nobody");
    QVERIFY(WaitForRows(4));
    ClickRows(pList, {RowOfUser(pList, "nobody")});
    auto pbStranger = OnNextModal<CAccountsDialog>([&](CAccountsDialog* pDialog) {
        QTreeWidget* pUsers = Control<QTreeWidget>(pDialog, Ids::IDC_USERS_LIST);
        strPreselected = pUsers->currentItem() ? pUsers->currentItem()->text(0) : QString();
        pDialog->reject();
    });
    Choose(Page(), Ids::ID_EDIT_USER_ACCOUNT);
    QVERIFY(*pbStranger);
    QCOMPARE(strPreselected, QStringLiteral("Alice"));
}

void OnlineUsersPageTest::BlockAddsEachNewAddressOnce()
{
    const std::string strSecurityFile = m_pHarness->Folder() / "security.dat";
    {
        CAddressFilter before;
        before.SetFileName(strSecurityFile);
        QVERIFY(before.SetBlockedList({"Host.Example", "10.1.1.1"}));
    }
    const uint16_t nPort = StartServer();
    auto pClient = ConnectAs(nPort, "visitor", "127.0.0.2");
    QVERIFY(WaitForRows(1));
    // An entry that differs from a blocked one in letter case only.
    Page()->AddOrUpdateUser(NO_SUCH_THREAD, "named", "host.EXAMPLE");
    auto* pBlocked = Control<QListWidget>(Window().GetFilterPage(), Ids::IDC_BLOCKED_LIST);
    QCOMPARE(Entries(pBlocked), QStringList({"10.1.1.1", "Host.Example"}));
    const std::string strBefore = m_pHarness->Folder().ReadFile("security.dat");
    const ino_t nBefore = InodeOf(strSecurityFile);

    QTreeWidget* pList = List();
    ClickRows(pList, {RowOfUser(pList, "named")});
    Choose(Page(), Ids::ID_BLOCK_ADDRESS);
    QCOMPARE(Entries(pBlocked), QStringList({"10.1.1.1", "Host.Example"}));
    QCOMPARE(InodeOf(strSecurityFile), nBefore);
    QCOMPARE(m_pHarness->Folder().ReadFile("security.dat"), strBefore);

    // Both rows: only the new address is added, and saved at once.
    ClickRows(pList, {RowOfUser(pList, "visitor"), RowOfUser(pList, "named")});
    Choose(Page(), Ids::ID_BLOCK_ADDRESS);
    QCOMPARE(Entries(pBlocked), QStringList({"10.1.1.1", "127.0.0.2", "Host.Example"}));
    QCOMPARE(pBlocked->currentItem()->text(), QStringLiteral("127.0.0.2"));
    QCOMPARE(m_pHarness->Folder().ReadFile("security.dat"),
             CAddressFilter::FormatLists({"10.1.1.1", "127.0.0.2", "Host.Example"}, {}));
    const ino_t nAfter = InodeOf(strSecurityFile);
    QVERIFY(nAfter != nBefore);

    // The connection stays; the next one from that address is refused.
    QVERIFY(pClient->Command("NOOP").has_value());
    CLineClient next;
    QVERIFY(next.Connect(nPort, "127.0.0.1", "127.0.0.2"));
    QCOMPARE(next.ReadReply().value_or(""), std::string("421 Access denied, IP address was rejected by the server."));

    // Again: nothing changes.
    ClickRows(pList, {RowOfUser(pList, "visitor"), RowOfUser(pList, "named")});
    Choose(Page(), Ids::ID_BLOCK_ADDRESS);
    QCOMPARE(InodeOf(strSecurityFile), nAfter);
    QCOMPARE(pBlocked->count(), 3);
}

QTEST_MAIN(OnlineUsersPageTest)
#include "OnlineUsersPageTest.moc"
