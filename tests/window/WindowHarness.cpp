/*
 * Runs a complete server with its main window inside a test and gives the tests their bounded
 * waits. The constructor only prepares settings; Start builds the application and then the engine,
 * so settings are written before it and the application, engine and window are used after it.
 * Shutdown asks the window to stop, pumps Qt events until it has ended and then frees everything
 * through FinishShutdown.
 */
#include "tests/window/WindowHarness.h"

#include "views/ColorListBox.h"
#include "accounts/AccountStore.h"
#include "accounts/User.h"
#include "views/TracePage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>

CWindowHarness::CWindowHarness(bool bTrayAvailable)
    : m_bTrayAvailable(bTrayAvailable), m_Settings(m_Dir / "settings.conf")
{
    // Written here so that a value the test writes later through Settings() replaces it.
    m_Settings.WriteValue("Port", 0);
}

CWindowHarness::~CWindowHarness()
{
    if (m_pApp && m_pApp->GetMainWindow() && !m_pApp->IsMainWindowEnded())
        Shutdown();
    FinishShutdown();
}

void CWindowHarness::Start()
{
    SAppOptions options;
    options.m_strSettingsFile = SettingsFile();
    options.m_strProgramFolder = m_Dir.Path();
    options.m_IsTrayAvailable = [this] { return m_bTrayAvailable; };
    options.m_bWatchSignals = false;
    options.m_ReportProblem = [this](const std::string& strText) { m_Reports.push_back(strText); };
    m_pApp = std::make_unique<CServerApp>(options);
    m_pEngine = std::make_unique<CServerEngine>(m_Dir.Path());
    m_pApp->InitInstance(*m_pEngine);
}

bool CWindowHarness::Shutdown()
{
    m_pApp->OnShutdownServer();
    const bool bEnded = WaitUntil([this] { return m_pApp->IsMainWindowEnded(); }, 30000);
    // Frees m_pApp, so the window's end has to be read into bEnded first.
    FinishShutdown();
    return bEnded;
}

void CWindowHarness::FinishShutdown()
{
    if (m_pApp)
        m_pApp->DestroyMainWindow();
    m_pEngine.reset();
    m_pApp.reset();
}

std::string CWindowHarness::ReadTraceFile() const
{
    return m_Dir.ReadFile("ftptrace.txt");
}

bool CWindowHarness::AddAccount(const std::string& strName, const std::string& strHome)
{
    CUser user;
    user.m_strName = strName;
    CDirectory home;
    home.m_strDir = strHome;
    home.m_bAllowDownload = true;
    home.m_bIsHomeDir = true;
    user.m_DirectoryArray.push_back(home);
    std::vector<CUser> users;
    // ReplaceUsers takes the whole list, so the present accounts are copied first and stay.
    m_pEngine->GetAccountStore().CopyUsers(users);
    users.push_back(user);
    return m_pEngine->GetAccountStore().ReplaceUsers(users);
}

bool StopServerAndWait(CMainDialog& window)
{
    // The spy is in place before the stop: count() also covers a signal sent inside OnStop, which
    // wait() would not notice.
    QSignalSpy stopped(&window, &CMainDialog::ServerStopped);
    window.OnStop();
    return stopped.wait(30000) || stopped.count() > 0;
}

bool WaitUntil(const std::function<bool()>& condition, int nMilliseconds)
{
    QDeadlineTimer deadline(nMilliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with 0
    // ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool TraceShows(CMainDialog& window, const QString& strText, bool bPart)
{
    CColorListBox* pList = window.GetTracePage()->GetList();
    for (int n = 0; n < pList->GetCount(); ++n) {
        const QString strLine = pList->GetText(n);
        if (bPart ? strLine.contains(strText) : strLine == strText)
            return true;
    }
    return false;
}
