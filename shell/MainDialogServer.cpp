// The main window's server commands, its end, and the engine's events.
#include "shell/MainDialog.h"

#include "admin/RunAccountDialogs.h"
#include "admin/UiText.h"
#include "engine/EngineTypes.h"
#include "engine/ServerEngine.h"
#include "log/LogFile.h"
#include "platform/LocalUser.h"
#include "settings/ApplyConfiguration.h"
#include "shell/GuardedSink.h"
#include "shell/ServerStatusBar.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTexts.h"
#include "shell/ShellTexts.h"
#include "views/AdvancedSettingsDialog.h"
#include "views/CountersPage.h"
#include "views/CreditsDialog.h"
#include "views/Kilobytes.h"
#include "views/OnlineUsersPage.h"
#include "views/SettingsPage.h"
#include "views/ThroughputChart.h"
#include "views/TracePage.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int THROUGHPUT_SAMPLE_MS = 1000;

// The five values of the configuration page, as Apply gives them to the
// engine (Start gives it all of them).
void PushServerSettings(CServerEngine& engine, const CAppSettings& fields)
{
    engine.SetPort(static_cast<uint32_t>(fields.m_nPort));
    engine.SetMaxUsers(fields.m_nMaxUsers);
    engine.SetTimeout(fields.m_nTimeout);
    engine.SetWelcomeMessage(fields.m_strWelcomeMsg);
    engine.SetGoodbyeMessage(fields.m_strGoodbyeMsg);
}
} // namespace

void CMainDialog::OnStart()
{
    if (m_bStopping || m_bEnding)
        return;
    CServerEngine& engine = m_Context.m_Engine;
    m_pSettingsPage->UpdateData(true);
    // The page's fields; the block-all switch, the pause after a refused
    // password, the login timeout and the limits as stored (the security
    // page and the advanced settings dialog write them to the file).
    CAppSettings settings = m_pSettingsPage->GetFields();
    const CAppSettings stored = m_Context.m_Store.Load();
    settings.m_bBlockAll = stored.m_bBlockAll;
    settings.m_nFailedLoginDelay = stored.m_nFailedLoginDelay;
    settings.m_nLoginTimeout = stored.m_nLoginTimeout;
    ServerSettings server = ToServerSettings(settings);
    server.m_Limits = LimitsOf(stored);
    engine.ApplySettings(server);
    ApplyConfiguration(engine, stored);
    // A failed start changes nothing here; the engine traces why. The
    // window serves as its desktop user (RunAsUser is the headless
    // program's).
    if (engine.Start()) {
        m_ListeningOn = engine.GetExtensionConfig()->m_ListenAddresses;
        m_pStatusBar->ShowServerState(true);
        if (IsSuperUser())
            engine.Trace(TRACE_SERVER, "%s", SettingsText::SERVED_AS_ROOT);
    }
    UpdateCommandStates();
}

// The engine waits up to 5 s for each connection thread to end; that wait
// runs on a thread of its own, and OnStopped finishes on the GUI thread.
void CMainDialog::OnStop()
{
    if (m_bStopping)
        return;
    m_bStopping = true;
    UpdateCommandStates();
    m_StopThread = std::thread([this] {
        m_Context.m_Engine.Stop();
        QMetaObject::invokeMethod(this, &CMainDialog::OnStopped, Qt::QueuedConnection);
    });
}

void CMainDialog::OnStopped()
{
    if (m_StopThread.joinable())
        m_StopThread.join();
    m_bStopping = false;
    m_pStatusBar->ShowServerState(false);
    UpdateCommandStates();
    emit ServerStopped();
    if (m_bEnding)
        FinishEnding();
}

void CMainDialog::OnApply()
{
    m_pSettingsPage->UpdateData(true);
    const CAppSettings& fields = m_pSettingsPage->GetFields();
    // A running server keeps its port until it is started again; the other
    // values count from their next use.
    PushServerSettings(m_Context.m_Engine, fields);
    // The login timeout and the limits have no field on the page: they are
    // taken from the file.
    const CAppSettings stored = m_Context.m_Store.Load();
    m_Context.m_Engine.SetLoginTimeout(stored.m_nLoginTimeout);
    m_Context.m_Engine.SetLimits(LimitsOf(stored));
    setWindowTitle(QString::fromStdString(fields.m_strAppName));
    ApplyTraceLevel(fields.m_nLogLevel);
    OnTraceLine(TRACE_SERVER, SettingsText::CONFIGURATION_UPDATED);
}

// A trace file that was never opened (the level was None at start-up) is
// opened now that a level asks for one; otherwise only the level changes.
void CMainDialog::ApplyTraceLevel(int32_t nLevel)
{
    CLogFile& log = m_Context.m_Log;
    if (nLevel > LOG_NONE && log.GetFileName().empty())
        StartTraceLog(log, nLevel, m_Context.m_strProgramFolder + LOG_FILE_NAME);
    else
        log.SetLevel(nLevel);
}

void CMainDialog::OnExit()
{
    EndWindow();
}

void CMainDialog::OnCloseRequest()
{
    if (m_bEnding)
        return;
    SavePlacement();
    EndWindow();
}

// The server stops exactly as the Stop command stops it, and only then does
// the window end; the views store their settings as they go with it.
void CMainDialog::EndWindow()
{
    if (m_bEnding)
        return;
    m_bEnding = true;
    UpdateCommandStates();
    if (!m_bStopping)
        OnStop();
}

void CMainDialog::FinishEnding()
{
    m_bFinished = true;
    done(QDialog::Rejected);
}

void CMainDialog::OnUserAccounts()
{
    RunUserAccountsDialog(this, m_Context.m_Engine.GetAccountStore());
}

void CMainDialog::OnAdvancedSettings()
{
    CAdvancedSettingsDialog dialog(
        m_Context.m_Store, m_Context.m_strProgramFolder, [this] { return GetServerInUse(); },
        [this] { return ApplyAdvancedSettings(); }, this);
    dialog.exec();
}

// As a reload of the headless program: what the file now holds is checked
// and handed to the engine; a running server keeps its listeners, and the
// connections open keep what they started with.
std::vector<SConfigurationProblem> CMainDialog::ApplyAdvancedSettings()
{
    CServerEngine& engine = m_Context.m_Engine;
    const CAppSettings stored = m_Context.m_Store.Load();
    const SServerInUse inUse = GetServerInUse();
    engine.SetFailedLoginDelay(stored.m_nFailedLoginDelay);
    engine.SetLoginTimeout(stored.m_nLoginTimeout);
    engine.SetLimits(LimitsOf(stored));
    ApplyConfiguration(engine, stored);
    std::vector<SConfigurationProblem> notes = DescribeRestartNeeds(*engine.GetExtensionConfig(), inUse);
    for (const SConfigurationProblem& note : notes)
        engine.Trace(TRACE_SERVER, "%s: %s", note.m_strSettings.c_str(), note.m_strText.c_str());
    OnTraceLine(TRACE_SERVER, SettingsText::CONFIGURATION_UPDATED);
    return notes;
}

SServerInUse CMainDialog::GetServerInUse() const
{
    const CServerEngine& engine = m_Context.m_Engine;
    SServerInUse inUse;
    inUse.m_bRunning = engine.IsRunning();
    if (!inUse.m_bRunning)
        return inUse;
    inUse.m_ListenAddresses = m_ListeningOn;
    const ExtensionConfigPtr pConfiguration = engine.GetExtensionConfig();
    inUse.m_nPassivePortMin = pConfiguration->m_nPassivePortMin;
    inUse.m_nPassivePortMax = pConfiguration->m_nPassivePortMax;
    inUse.m_nConnections = engine.GetCounter(COUNTER_CURRENT_CONNECTIONS);
    return inUse;
}

void CMainDialog::OnAccountWizard()
{
    RunAccountWizard(this, m_Context.m_Engine.GetAccountStore());
}

void CMainDialog::OnHelpTopics()
{
    const QString strPath = QString::fromStdString(m_Context.m_strHelpFolder) + UiText(ShellText::HELP_PAGE_FILE);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(strPath)))
        QMessageBox::information(this, windowTitle(), UiText(ShellText::HELP_NOT_SHOWN).arg(strPath));
}

void CMainDialog::OnAbout()
{
    CCreditsDialog dialog(QString::fromStdString(m_Context.m_Store.Load().m_strAppName), this);
    dialog.exec();
}

// The engine keeps its totals in atomics that the connections add to
// anyway; reading them is all the chart costs.
void CMainDialog::StartThroughputSampling()
{
    m_pSampleTimer = new QTimer(this);
    m_pSampleTimer->setInterval(THROUGHPUT_SAMPLE_MS);
    connect(m_pSampleTimer, &QTimer::timeout, this, &CMainDialog::SampleThroughput);
    SampleThroughput();
    m_pSampleTimer->start();
}

void CMainDialog::SampleThroughput()
{
    const CServerEngine& engine = m_Context.m_Engine;
    const int64_t nElapsedMs = m_SinceLastSample.isValid() ? m_SinceLastSample.restart() : 0;
    if (!m_SinceLastSample.isValid())
        m_SinceLastSample.start();
    m_pCountersPage->GetChart()->AddTotals(engine.GetBytesReceived(), engine.GetBytesSent(),
                                           engine.GetCounter(COUNTER_CURRENT_CONNECTIONS), nElapsedMs);
}

template <typename Handler> void CMainDialog::PostToGui(Handler handler)
{
    // Queued to this window: the GUI thread runs them in the order they were
    // posted, and the poster never waits.
    QMetaObject::invokeMethod(this, std::move(handler), Qt::QueuedConnection);
}

void CMainDialog::OnUserName(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress)
{
    PostToGui([this, nThreadId, strUser = QString::fromStdString(strUserName),
               strAddress = QString::fromStdString(strPeerAddress)] {
        m_pOnlineUsersPage->AddOrUpdateUser(nThreadId, strUser, strAddress);
    });
}

void CMainDialog::OnClientDisconnected(uint32_t nThreadId, const std::string&)
{
    PostToGui([this, nThreadId] { m_pOnlineUsersPage->RemoveUser(nThreadId); });
}

void CMainDialog::OnTraceLine(int nType, const std::string& strText)
{
    m_pTracePage->AddTraceLine(nType, strText);
    m_Context.m_Log.TraceLine(nType, strText);
}

void CMainDialog::OnBytesReceived(uint64_t nTotal)
{
    PostToGui([this, nTotal] {
        m_pCountersPage->SetCounterText(CCountersPage::ROW_KILOBYTES_RECEIVED, FormatKilobytes(nTotal));
        m_pStatusBar->SetBytesReceived(nTotal);
    });
}

void CMainDialog::OnBytesSent(uint64_t nTotal)
{
    PostToGui([this, nTotal] {
        m_pCountersPage->SetCounterText(CCountersPage::ROW_KILOBYTES_SENT, FormatKilobytes(nTotal));
        m_pStatusBar->SetBytesSent(nTotal);
    });
}

void CMainDialog::OnCounter(int nIndex, int64_t nValue)
{
    PostToGui([this, nIndex, nValue] { m_pCountersPage->SetCounter(nIndex, nValue); });
}
