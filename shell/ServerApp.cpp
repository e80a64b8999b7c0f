#include "shell/ServerApp.h"

#include "engine/FormatText.h"
#include "engine/ServerEngine.h"
#include "platform/ProgramFolder.h"
#include "settings/SettingsTable.h"
#include "shell/MainDialog.h"
#include "shell/ShellTexts.h"
#include "shell/SignalWatcher.h"
#include "shell/TrayIcon.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QThread>

#include <cstdio>

namespace {
CSettingsStore MakeStore(const std::string& strFile)
{
    return strFile.empty() ? CSettingsStore() : CSettingsStore(strFile);
}

// The trace file's failures as message boxes with no owner window. Only the
// GUI thread may show one; any other thread reports on standard error.
void ReportInMessageBox(const std::string& strCaption, const std::string& strText)
{
    if (QThread::currentThread() != qApp->thread()) {
        std::fprintf(stderr, "%s: %s\n", strCaption.c_str(), strText.c_str());
        return;
    }
    QMessageBox::critical(nullptr, QString::fromStdString(strCaption), QString::fromStdString(strText));
}

void ShowProblemBox(const std::string& strText)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ShellText::PRODUCT_NAME), QString::fromStdString(strText),
                    QMessageBox::Ok, qApp->activeWindow());
    // File names and values are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::string SettingsProblemsText(const SSettingsRead& read)
{
    std::string strText = FormatText(ShellText::SETTINGS_PROBLEMS, read.m_strFile.c_str());
    for (const SSettingProblem& problem : read.m_Problems)
        strText += "\n" + problem.Describe();
    return strText;
}

std::string DataFileProblemsText(const SDataFilesLoad& load)
{
    std::string strText = ShellText::DATA_FILE_PROBLEMS;
    for (const std::string& strProblem : load.m_Problems)
        strText += "\n" + strProblem;
    return strText + "\n\n" + ShellText::DATA_FILES_KEPT;
}
} // namespace

CServerApp::CServerApp(const SAppOptions& options)
    : m_Store(MakeStore(options.m_strSettingsFile)),
      m_strProgramFolder(options.m_strProgramFolder.empty() ? ::GetProgramFolder() : options.m_strProgramFolder),
      m_strHelpFolder(options.m_strHelpFolder.empty() ? m_strProgramFolder : options.m_strHelpFolder),
      m_IsTrayAvailable(options.m_IsTrayAvailable ? options.m_IsTrayAvailable
                                                  : std::function<bool()>(&QSystemTrayIcon::isSystemTrayAvailable)),
      m_ReportProblem(options.m_ReportProblem ? options.m_ReportProblem : ShowProblemBox),
      m_bWatchSignals(options.m_bWatchSignals)
{
    m_Log.SetErrorReporter(ReportInMessageBox);
}

CServerApp::~CServerApp()
{
    m_pMainWnd.reset();
    EndTraceLog(m_Log);
    m_pTrayIcon.reset();
}

void CServerApp::InitInstance(CServerEngine& engine)
{
    // The program lives in the tray and in windows that come and go; only
    // the end of the main window ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    m_pTrayIcon = std::make_unique<CTrayIcon>();
    connect(m_pTrayIcon.get(), &CTrayIcon::AboutRequested, this, &CServerApp::OnTrayAbout);
    connect(m_pTrayIcon.get(), &CTrayIcon::ShowRequested, this, &CServerApp::OnShowDialog);
    connect(m_pTrayIcon.get(), &CTrayIcon::ShutdownRequested, this, &CServerApp::OnShutdownServer);
    if (m_bWatchSignals) {
        m_pSignalWatcher = std::make_unique<CSignalWatcher>();
        connect(m_pSignalWatcher.get(), &CSignalWatcher::TerminationRequested, this, &CServerApp::OnShutdownServer);
    }

    StartTraceLog(m_Log, m_Store.Load().m_nLogLevel, m_strProgramFolder + LOG_FILE_NAME);

    const SShellContext context{engine, m_Store, m_Log, m_Sink, m_strProgramFolder, m_strHelpFolder, m_IsTrayAvailable};
    m_pMainWnd = std::make_unique<CMainDialog>(context);
    connect(m_pMainWnd.get(), &QDialog::finished, this, [this] {
        m_bMainWindowEnded = true;
        emit MainWindowEnded();
    });
    m_pMainWnd->Initialise();
    m_pMainWnd->ShowAtStart();
    ReportStartProblems(engine);
}

// After the window is up, from the event loop, so that start-up itself never
// waits for the administrator.
void CServerApp::ReportStartProblems(const CServerEngine& engine)
{
    std::vector<std::string> texts;
    const SSettingsRead read = m_Store.Read(SETTING_WINDOW);
    if (!read.m_Problems.empty())
        texts.push_back(SettingsProblemsText(read));
    if (!engine.GetLastLoad().IsGood())
        texts.push_back(DataFileProblemsText(engine.GetLastLoad()));
    for (const std::string& strText : texts)
        QMetaObject::invokeMethod(
            this, [this, strText] { m_ReportProblem(strText); }, Qt::QueuedConnection);
}

int CServerApp::Run(CServerEngine& engine)
{
    InitInstance(engine);
    if (!m_bMainWindowEnded) {
        connect(this, &CServerApp::MainWindowEnded, qApp, &QCoreApplication::quit);
        QApplication::exec();
    }
    DestroyMainWindow();
    return 0;
}

void CServerApp::DestroyMainWindow()
{
    m_pMainWnd.reset();
}

// The main menu's About opens the about box; the tray's does the same, so
// that the item is not a dead one.
void CServerApp::OnTrayAbout()
{
    if (m_pMainWnd && !m_bMainWindowEnded)
        m_pMainWnd->OnAbout();
}

void CServerApp::OnShowDialog(bool bForeground)
{
    if (m_pMainWnd && !m_bMainWindowEnded)
        m_pMainWnd->ShowFromTray(bForeground);
}

void CServerApp::OnShutdownServer()
{
    if (m_pMainWnd && !m_bMainWindowEnded)
        m_pMainWnd->OnExit();
}
