#pragma once
#include "log/LogFile.h"
#include "shell/GuardedSink.h"
#include "settings/SettingsStore.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class CMainDialog;
class CServerEngine;
class CSignalWatcher;
class CTrayIcon;

// Where the program keeps its things; tests point them at temp folders.
struct SAppOptions
{
    // The settings file; empty: this user's file for this program.
    std::string m_strSettingsFile;
    // The folder of the trace file and the help page; empty: the program's.
    std::string m_strProgramFolder;
    // The help page's folder when it is not that one.
    std::string m_strHelpFolder;
    // Shows what is wrong with the settings or the data files at start;
    // empty: a message box.
    std::function<void(const std::string& strText)> m_ReportProblem;
    // Whether a notification area exists; empty: ask the desktop.
    std::function<bool()> m_IsTrayAvailable;
    // SIGTERM and SIGINT end the program as "Shutdown Server" does.
    bool m_bWatchSignals = true;
};

// The application: starts the program, lives exactly as long as the main
// window, and ends it. It owns the tray icon, the trace log and the sink the
// engine reports to, all of which outlive the main window.
//
// Start-up: the settings store, the tray icon, the trace file by LogLevel,
// the main window (which reads the rest). Shut-down, once the window has
// ended (it stops the server first): the window goes, its pages storing
// their settings; then the caller destroys the engine; then this object
// writes the trace file's end banner and removes the tray icon.
class CServerApp : public QObject
{
    Q_OBJECT
public:
    explicit CServerApp(const SAppOptions& options = {});
    ~CServerApp() override;

    // Start-up: everything up to and including showing the main window.
    void InitInstance(CServerEngine& engine);
    // InitInstance, then runs until the main window has ended and destroys
    // it. The exit status.
    int Run(CServerEngine& engine);
    // Destroys an ended main window (its pages store their settings).
    void DestroyMainWindow();

    CMainDialog* GetMainWindow() const { return m_pMainWnd.get(); }
    bool IsMainWindowEnded() const { return m_bMainWindowEnded; }
    CTrayIcon* GetTrayIcon() const { return m_pTrayIcon.get(); }
    CLogFile& GetLog() { return m_Log; }
    const std::string& GetProgramFolder() const { return m_strProgramFolder; }
    const std::string& GetHelpFolder() const { return m_strHelpFolder; }

    // The tray menu's commands.
    void OnTrayAbout();
    void OnShowDialog(bool bForeground);
    void OnShutdownServer();

signals:
    void MainWindowEnded();

private:
    // What the settings file and the data files have wrong, said once.
    void ReportStartProblems(const CServerEngine& engine);

    CSettingsStore m_Store;
    std::string m_strProgramFolder;
    std::string m_strHelpFolder;
    std::function<bool()> m_IsTrayAvailable;
    std::function<void(const std::string&)> m_ReportProblem;
    bool m_bWatchSignals;
    CLogFile m_Log;
    CGuardedSink m_Sink{m_Log};
    std::unique_ptr<CTrayIcon> m_pTrayIcon;
    std::unique_ptr<CSignalWatcher> m_pSignalWatcher;
    std::unique_ptr<CMainDialog> m_pMainWnd;
    bool m_bMainWindowEnded = false;
};
