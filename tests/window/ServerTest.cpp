// The window with a running engine on loopback: Start and Stop, the lamps,
// Apply, the statistics after a real download, the online users, and the
// order of shut-down.
#include "accounts/User.h"
#include "admin/ControlId.h"
#include "shell/ServerStatusBar.h"
#include "tests/admin/ControlNumbers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DataSocket.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/LineClient.h"
#include "tests/window/WindowHarness.h"
#include "views/CountersPage.h"
#include "views/FilterPage.h"
#include "views/Kilobytes.h"
#include "views/OnlineUsersPage.h"
#include "views/SettingsPage.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

namespace {
QString SettingOf(const std::string& strFile, const char* szName)
{
    QSettings settings(QString::fromStdString(strFile), QSettings::IniFormat);
    return settings.value(QStringLiteral("Settings/") + szName).toString();
}

void SetField(CMainDialog& window, int nId, const QString& strText)
{
    auto* pEdit = qobject_cast<QLineEdit*>(FindControl(window.GetSettingsPage(), nId));
    QVERIFY(pEdit != nullptr);
    pEdit->setText(strText);
}

void ExpectLamps(CMainDialog& window, bool bOnline, bool bOffline)
{
    QCOMPARE(window.GetStatusBar()->IsOnlineLampOn(), bOnline);
    QCOMPARE(window.GetStatusBar()->IsOfflineLampOn(), bOffline);
}

void ExpectCommands(CMainDialog& window, bool bStart, bool bStop)
{
    QCOMPARE(window.GetAction(Ids::ID_SERVER_START)->isEnabled(), bStart);
    QCOMPARE(window.GetAction(Ids::ID_SERVER_STOP)->isEnabled(), bStop);
}

const QString OFFLINE = QStringLiteral("FTP Server is offline");
const QString ONLINE = QStringLiteral("FTP Server is online");
} // namespace

class ServerTest : public QObject
{
    Q_OBJECT
private slots:
    void FirstRunWithAnEmptySettingsStore();
    void StartAndStopSetStateLampsAndCommands();
    void StopRunsOffTheGuiThread();
    void StartOnAPortInUseChangesNothing_data();
    void StartOnAPortInUseChangesNothing();
    void AutoActivateStartsTheServer();
    void StartUsesTheEditedPortWithoutApply();
    void StartReadsTheFailedLoginDelay();
    void StartReadsTheExtendedSettings();
    void SecurityPageKeepsBlockAllInTheWindowsSettings();
    void ApplyWhileRunningKeepsThePort();
    void StatisticsAfterARealDownload();
    void OnlineUsersFollowTheConnections();
    void ShutdownStopsTheServerBeforeSettingsAndTheEndBanner();
    void LogLevelNoneTouchesNoTraceFile();
};

void ServerTest::FirstRunWithAnEmptySettingsStore()
{
    CWindowHarness harness;
    QFile::remove(QString::fromStdString(harness.SettingsFile()));
    harness.Start();
    CMainDialog& window = harness.Window();
    const CAppSettings& fields = window.GetSettingsPage()->GetFields();
    QCOMPARE(fields.m_nPort, 21);
    QCOMPARE(fields.m_nMaxUsers, 10);
    QCOMPARE(fields.m_nTimeout, 5);
    QCOMPARE(fields.m_strWelcomeMsg, std::string("Welcome to Quorix FTP Server"));
    QCOMPARE(fields.m_strGoodbyeMsg, std::string("Bye"));
    QCOMPARE(fields.m_nLogLevel, 1);
    QVERIFY(!fields.m_bStartInTray && !fields.m_bAutoActivate && !fields.m_bLaunchOnStartup);
    auto* pPort = qobject_cast<QLineEdit*>(FindControl(window.GetSettingsPage(), Ids::IDC_PORT));
    QCOMPARE(pPort->text(), QStringLiteral("21"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quorix FTP Server"));
    QVERIFY(window.isVisible());
    QVERIFY(!harness.Engine().IsRunning());
    QVERIFY(harness.ReadTraceFile().find("*** START OF APPLICATION ***") != std::string::npos);
    // Start-up writes nothing.
    QVERIFY(!QFile::exists(QString::fromStdString(harness.SettingsFile())));
    // The Apply button is on from the start: filling the fields counts as
    // an edit.
    QVERIFY(FindControl(window.GetSettingsPage(), Ids::IDC_APPLY)->isEnabled());
}

void ServerTest::StartAndStopSetStateLampsAndCommands()
{
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    QCOMPARE(window.GetStatusBar()->GetMessage(), OFFLINE);
    ExpectLamps(window, false, false);
    ExpectCommands(window, true, false);

    // Stop while stopped: offline with the red lamp, even from grey.
    QVERIFY(StopServerAndWait(window));
    QCOMPARE(window.GetStatusBar()->GetMessage(), OFFLINE);
    ExpectLamps(window, false, true);

    for (int nRound = 0; nRound < 2; ++nRound) {
        window.OnStart();
        QVERIFY(harness.Engine().IsRunning());
        QCOMPARE(window.GetStatusBar()->GetMessage(), ONLINE);
        ExpectLamps(window, true, false);
        ExpectCommands(window, false, true);
        // The port the system chose, not the 0 of the settings.
        const QString strStarted =
            QStringLiteral("FTP Server started on port %1.").arg(harness.Engine().GetListeningPort());
        QVERIFY(harness.Engine().GetListeningPort() != 0);
        QVERIFY(WaitUntil([&] { return TraceShows(window, strStarted); }));
        QVERIFY(!TraceShows(window, "FTP Server started on port 0."));

        QVERIFY(StopServerAndWait(window));
        QVERIFY(!harness.Engine().IsRunning());
        QCOMPARE(window.GetStatusBar()->GetMessage(), OFFLINE);
        ExpectLamps(window, false, true);
        ExpectCommands(window, true, false);
        QVERIFY(WaitUntil([&] { return TraceShows(window, "FTP Server stopped."); }));
    }
}

void ServerTest::StopRunsOffTheGuiThread()
{
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    window.OnStart();
    CLineClient client;
    QVERIFY(client.Connect(harness.Engine().GetListeningPort()));
    QVERIFY(client.ReadReply().has_value());

    QSignalSpy stopped(&window, &CMainDialog::ServerStopped);
    window.OnStop();
    // Back at once: the stop goes on elsewhere, and neither command can be
    // given meanwhile.
    QVERIFY(window.IsStopping());
    ExpectCommands(window, false, false);
    window.OnStart();
    QVERIFY(stopped.wait(30000) || stopped.count() == 1);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!window.IsStopping());
    QVERIFY(!harness.Engine().IsRunning());
    QVERIFY(client.WaitClosed());
    ExpectCommands(window, true, false);
}

void ServerTest::StartOnAPortInUseChangesNothing_data()
{
    QTest::addColumn<bool>("autoActivate");
    QTest::newRow("Start command") << false;
    QTest::newRow("AutoActivate") << true;
}

void ServerTest::StartOnAPortInUseChangesNothing()
{
    QFETCH(bool, autoActivate);
    // Another server holds the port.
    CServerEngine other;
    other.SetPort(0);
    QVERIFY(other.Start());
    const uint16_t nTaken = other.GetListeningPort();

    CWindowHarness harness;
    harness.Settings().WriteValue("Port", nTaken);
    harness.Settings().WriteValue("AutoActivate", autoActivate ? 1 : 0);
    harness.Start();
    CMainDialog& window = harness.Window();
    if (!autoActivate)
        window.OnStart();
    QVERIFY(!harness.Engine().IsRunning());
    QCOMPARE(window.GetStatusBar()->GetMessage(), OFFLINE);
    ExpectLamps(window, false, false);
    ExpectCommands(window, true, false);
    const QString strWhy =
        QStringLiteral("FTP Server failed to listen on port %1: Address already in use.").arg(nTaken);
    QVERIFY(WaitUntil([&] { return TraceShows(window, strWhy); }));
    other.Stop();
}

void ServerTest::AutoActivateStartsTheServer()
{
    CWindowHarness harness;
    harness.Settings().WriteValue("AutoActivate", 1);
    harness.Start();
    QVERIFY(harness.Engine().IsRunning());
    QCOMPARE(harness.Window().GetStatusBar()->GetMessage(), ONLINE);
    ExpectLamps(harness.Window(), true, false);
    ExpectCommands(harness.Window(), false, true);
}

void ServerTest::StartUsesTheEditedPortWithoutApply()
{
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    const uint16_t nPort = UnusedLoopbackPort();
    SetField(window, Ids::IDC_PORT, QString::number(nPort));
    SetField(window, Ids::IDC_WELCOME_MSG, QStringLiteral("Edited, not applied"));
    window.OnStart();
    QCOMPARE(harness.Engine().GetListeningPort(), nPort);
    CLineClient client;
    QVERIFY(client.Connect(nPort));
    QCOMPARE(client.ReadReply().value_or(""), std::string("220 Edited, not applied"));
    // Nothing was stored: only Apply and the end store.
    QCOMPARE(SettingOf(harness.SettingsFile(), "Port"), QStringLiteral("0"));
}

void ServerTest::StartReadsTheFailedLoginDelay()
{
    CWindowHarness harness;
    harness.Start();
    QCOMPARE(harness.Engine().GetFailedLoginDelay(), 1000);
    QCOMPARE(harness.Engine().GetLoginTimeout(), 60);
    harness.Settings().WriteValue("FailedLoginDelay", 250);
    harness.Settings().WriteValue("LoginTimeout", 15);
    harness.Window().OnStart();
    QVERIFY(harness.Engine().IsRunning());
    QCOMPARE(harness.Engine().GetFailedLoginDelay(), 250);
    QCOMPARE(harness.Engine().GetLoginTimeout(), 15);
}

// The settings the window has no controls for are read at each Start, and
// their problems go to the trace page.
void ServerTest::StartReadsTheExtendedSettings()
{
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    harness.Settings().WriteValue("Extensions", 1);
    harness.Settings().WriteValue("TlsCertificate", "/nonexistent/cert.pem");
    harness.Settings().WriteValue("TlsKey", "/nonexistent/key.pem");
    window.OnStart();
    QVERIFY(harness.Engine().IsRunning());
    QVERIFY(WaitUntil([&] {
        return TraceShows(window, QStringLiteral("TlsCertificate: the certificate file /nonexistent/cert.pem cannot be "
                                                 "read: No such file or directory: TLS is off"));
    }));

    CLineClient client;
    QVERIFY(client.Connect(harness.Engine().GetListeningPort()));
    QVERIFY(client.ReadReply().has_value());
    const std::string strFeatures = client.Command("FEAT").value_or("");
    QVERIFY2(strFeatures.starts_with("211-") && strFeatures.find("EPSV") != std::string::npos, strFeatures.c_str());
    // TLS stays off: the certificate cannot be read.
    QCOMPARE(client.Command("AUTH TLS").value_or(""), std::string("501 Syntax error: Command not understood."));
}

// The block-all box and Start read and write the same settings file: the
// window's own.
void ServerTest::SecurityPageKeepsBlockAllInTheWindowsSettings()
{
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    auto* pBlockAll = qobject_cast<QCheckBox*>(FindControl(window.GetFilterPage(), Ids::IDC_BLOCK_ALL));
    QVERIFY(pBlockAll);
    pBlockAll->click();
    QCOMPARE(SettingOf(harness.SettingsFile(), "BlockAll"), QStringLiteral("1"));

    window.OnStart();
    CLineClient client;
    QVERIFY(client.Connect(harness.Engine().GetListeningPort()));
    QCOMPARE(client.ReadReply().value_or(""), Expected::ADDRESS_REJECTED);
    pBlockAll->click();
    QCOMPARE(SettingOf(harness.SettingsFile(), "BlockAll"), QStringLiteral("0"));
}

void ServerTest::ApplyWhileRunningKeepsThePort()
{
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    window.OnStart();
    const uint16_t nOldPort = harness.Engine().GetListeningPort();
    const uint16_t nNewPort = UnusedLoopbackPort();
    SetField(window, Ids::IDC_PORT, QString::number(nNewPort));
    SetField(window, Ids::IDC_GOODBYE_MSG, QStringLiteral("See you"));
    SetField(window, Ids::IDC_APP_NAME, QStringLiteral("Harbour FTP"));
    auto* pApply = qobject_cast<QPushButton*>(FindControl(window.GetSettingsPage(), Ids::IDC_APPLY));
    QVERIFY(pApply->isEnabled());
    QTest::mouseClick(pApply, Qt::LeftButton);

    QVERIFY(!pApply->isEnabled());
    QCOMPARE(harness.Engine().GetListeningPort(), nOldPort);
    QCOMPARE(window.windowTitle(), QStringLiteral("Harbour FTP"));
    QVERIFY(WaitUntil([&] { return TraceShows(window, "FTP Server configuration updated."); }));
    QCOMPARE(SettingOf(harness.SettingsFile(), "Port"), QString::number(nNewPort));
    QCOMPARE(SettingOf(harness.SettingsFile(), "GoodbyeMsg"), QStringLiteral("See you"));
    QCOMPARE(SettingOf(harness.SettingsFile(), "AppName"), QStringLiteral("Harbour FTP"));

    // The farewell counts at once, also for a client of the running server.
    QVERIFY(harness.AddAccount("anna", harness.Folder().Path()));
    CLineClient client;
    QVERIFY(client.Connect(nOldPort));
    QVERIFY(client.ReadReply().has_value());
    client.Command("USER anna");
    QCOMPARE(QString::fromStdString(client.Command("PASS any").value_or("")),
             QStringLiteral("230 User successfully logged in."));
    QCOMPARE(QString::fromStdString(client.Command("QUIT").value_or("")), QStringLiteral("220 See you"));

    QVERIFY(StopServerAndWait(window));
    window.OnStart();
    QCOMPARE(harness.Engine().GetListeningPort(), nNewPort);
}

void ServerTest::StatisticsAfterARealDownload()
{
    if (!ProgramAvailable("curl"))
        QSKIP("curl is not installed (scripts/setup.sh installs it)");
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    const std::string strContent(3000, 'q');
    harness.Folder().WriteFile("root/hello.txt", strContent);
    QVERIFY(harness.AddAccount("alice", harness.Folder() / "root"));

    window.OnStart();
    // The window asks for a report every 5 s; a quicker one keeps the test
    // short.
    harness.Engine().SetStatisticsInterval(100);
    CCountersPage* pCounters = window.GetCountersPage();
    QVERIFY(WaitUntil([&] { return window.GetStatusBar()->GetSentText() == "0 KB sent"; }));
    QCOMPARE(window.GetStatusBar()->GetReceivedText(), QStringLiteral("0 KB received"));
    QCOMPARE(pCounters->GetCounterText(CCountersPage::ROW_KILOBYTES_SENT), QStringLiteral("0 KB"));

    const std::string strUrl =
        "ftp://alice:secret@127.0.0.1:" + std::to_string(harness.Engine().GetListeningPort()) + "/hello.txt";
    const SProcessResult result =
        RunProcess({"curl", "--silent", "--show-error", "--max-time", "30", strUrl}, std::chrono::seconds(40));
    QCOMPARE(result.nExitCode, 0);
    QCOMPARE(result.strOut, strContent);

    QVERIFY(WaitUntil([&] {
        return pCounters->GetCounterText(2) == "1" && pCounters->GetCounterText(1) == "0" &&
               pCounters->GetCounterText(CCountersPage::ROW_KILOBYTES_SENT) ==
                   FormatKilobytes(harness.Engine().GetBytesSent());
    }));
    QCOMPARE(pCounters->GetCounterText(0), QStringLiteral("1"));
    QCOMPARE(pCounters->GetCounterText(3), QStringLiteral("0"));
    QCOMPARE(pCounters->GetCounterText(4), QStringLiteral("0"));
    QCOMPARE(pCounters->GetCounterText(5), QStringLiteral("0"));
    QVERIFY(harness.Engine().GetBytesSent() > strContent.size());
    QCOMPARE(pCounters->GetCounterText(CCountersPage::ROW_KILOBYTES_RECEIVED),
             FormatKilobytes(harness.Engine().GetBytesReceived()));
    QCOMPARE(window.GetStatusBar()->GetSentText(), FormatKilobytes(harness.Engine().GetBytesSent()) + " sent");
}

void ServerTest::OnlineUsersFollowTheConnections()
{
    CWindowHarness harness;
    harness.Start();
    CMainDialog& window = harness.Window();
    window.OnStart();
    const uint16_t nPort = harness.Engine().GetListeningPort();
    QTreeWidget* pList = window.GetOnlineUsersPage()->GetList();

    CLineClient first;
    QVERIFY(first.Connect(nPort));
    QVERIFY(first.ReadReply().has_value());
    first.Command("USER Bob");
    QVERIFY(WaitUntil([&] { return pList->topLevelItemCount() == 1; }));
    QCOMPARE(pList->topLevelItem(0)->text(COnlineUsersPage::COLUMN_USER_NAME), QStringLiteral("bob"));
    QCOMPARE(pList->topLevelItem(0)->text(COnlineUsersPage::COLUMN_ADDRESS), QStringLiteral("127.0.0.1"));

    // A connection that ends before USER never gets a row; a second USER
    // refreshes the row in place.
    {
        CLineClient silent;
        QVERIFY(silent.Connect(nPort));
        QVERIFY(silent.ReadReply().has_value());
    }
    CLineClient second;
    QVERIFY(second.Connect(nPort, "127.0.0.2"));
    QVERIFY(second.ReadReply().has_value());
    second.Command("USER carol");
    QVERIFY(WaitUntil([&] { return pList->topLevelItemCount() == 2; }));
    QCOMPARE(pList->topLevelItem(0)->text(COnlineUsersPage::COLUMN_USER_NAME), QStringLiteral("carol"));
    first.Command("USER dave");
    QVERIFY(WaitUntil(
        [&] { return pList->topLevelItem(1)->text(COnlineUsersPage::COLUMN_USER_NAME) == QStringLiteral("dave"); }));
    QCOMPARE(pList->topLevelItemCount(), 2);

    first.Close();
    QVERIFY(WaitUntil([&] { return pList->topLevelItemCount() == 1; }));
    QCOMPARE(pList->topLevelItem(0)->text(COnlineUsersPage::COLUMN_USER_NAME), QStringLiteral("carol"));

    // Many short connections: each row's add arrives before its removal,
    // so none is left behind.
    for (int n = 0; n < 20; ++n) {
        CLineClient client;
        QVERIFY(client.Connect(nPort));
        QVERIFY(client.ReadReply().has_value());
        client.Command("USER quick" + std::to_string(n));
    }
    second.Close();
    QVERIFY(WaitUntil([&] { return harness.Engine().GetCounter(COUNTER_CURRENT_CONNECTIONS) == 0; }));
    QVERIFY(WaitUntil([&] { return pList->topLevelItemCount() == 0; }));
}

void ServerTest::ShutdownStopsTheServerBeforeSettingsAndTheEndBanner()
{
    CWindowHarness harness;
    harness.Settings().WriteValue("LogLevel", 3);
    harness.Start();
    CMainDialog& window = harness.Window();
    window.OnStart();
    CLineClient client;
    QVERIFY(client.Connect(harness.Engine().GetListeningPort()));
    QVERIFY(client.ReadReply().has_value());
    client.Command("USER eve");
    SetField(window, Ids::IDC_WELCOME_MSG, QStringLiteral("Typed, never applied"));

    // The moment the window ends: the server is stopped, the pages have not
    // stored their settings yet, and the end banner is still to come.
    bool bRunningAtEnd = true;
    QString strWelcomeAtEnd;
    std::string strTraceAtEnd;
    connect(&window, &QDialog::finished, this, [&] {
        bRunningAtEnd = harness.Engine().IsRunning();
        strWelcomeAtEnd = SettingOf(harness.SettingsFile(), "WelcomeMsg");
        strTraceAtEnd = harness.ReadTraceFile();
    });
    const std::string strTraceFile = harness.TraceFile();
    const std::string strSettingsFile = harness.SettingsFile();
    QVERIFY(harness.Shutdown());

    QVERIFY(!bRunningAtEnd);
    QVERIFY(strWelcomeAtEnd.isEmpty());
    QVERIFY(strTraceAtEnd.find("FTP Server stopped.") != std::string::npos);
    QVERIFY(strTraceAtEnd.find("*** END OF APPLICATION ***") == std::string::npos);
    QVERIFY(client.WaitClosed());
    QCOMPARE(SettingOf(strSettingsFile, "WelcomeMsg"), QStringLiteral("Typed, never applied"));
    const std::string strTrace = harness.Folder().ReadFile("ftptrace.txt");
    const size_t nStopped = strTrace.find("FTP Server stopped.");
    const size_t nEnd = strTrace.find("*** END OF APPLICATION ***");
    QVERIFY(nStopped != std::string::npos && nEnd != std::string::npos && nStopped < nEnd);
    QVERIFY(strTrace.find("USER eve") < nStopped);
    QCOMPARE(strTrace.substr(strTrace.find_last_not_of("\r\n") - 25, 26), std::string("*** END OF APPLICATION ***"));
}

void ServerTest::LogLevelNoneTouchesNoTraceFile()
{
    CWindowHarness harness;
    harness.Settings().WriteValue("LogLevel", 0);
    harness.Start();
    CMainDialog& window = harness.Window();
    window.OnStart();
    QVERIFY(StopServerAndWait(window));
    QVERIFY(!std::filesystem::exists(harness.TraceFile()));

    // Choosing a level and applying opens the file at once.
    auto* pLevel = FindControl(window.GetSettingsPage(), Ids::IDC_LOG_LEVEL);
    QVERIFY(pLevel != nullptr);
    QMetaObject::invokeMethod(pLevel, "setCurrentIndex", Q_ARG(int, 3));
    window.GetSettingsPage()->OnApply();
    QVERIFY(std::filesystem::exists(harness.TraceFile()));
    QVERIFY(harness.ReadTraceFile().find("FTP Server configuration updated.") != std::string::npos);

    CWindowHarness quiet;
    quiet.Settings().WriteValue("LogLevel", 0);
    quiet.Start();
    quiet.Window().OnStart();
    QVERIFY(quiet.Shutdown());
    QVERIFY(!std::filesystem::exists(quiet.TraceFile()));
}

QTEST_MAIN(ServerTest)
#include "ServerTest.moc"
