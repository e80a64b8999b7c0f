#pragma once
#include "engine/ServerEngine.h"
#include "shell/MainDialog.h"
#include "shell/ServerApp.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The whole program in one test: the application object and an engine whose
// settings file, data files and trace file lie in a temp folder, with the
// tray's presence chosen by the test. The server port is 0 (the system
// chooses) unless the test's settings say otherwise.
class CWindowHarness
{
public:
    explicit CWindowHarness(bool bTrayAvailable = false);
    ~CWindowHarness();
    CWindowHarness(const CWindowHarness&) = delete;
    CWindowHarness& operator=(const CWindowHarness&) = delete;

    // Settings to write before start-up.
    CSettingsStore& Settings() { return m_Settings; }
    // Start-up: the application's InitInstance.
    void Start();
    // "Shutdown Server", then waits (bounded) for the window's end and
    // destroys it, the engine and the application, in the program's order.
    // FALSE when the window did not end in time.
    bool Shutdown();
    // Ends the program after the window has ended.
    void FinishShutdown();

    CServerApp& App() { return *m_pApp; }
    CServerEngine& Engine() { return *m_pEngine; }
    CMainDialog& Window() { return *m_pApp->GetMainWindow(); }

    std::string SettingsFile() const { return m_Dir / "settings.conf"; }
    std::string TraceFile() const { return m_Dir / "ftptrace.txt"; }
    const CTempDir& Folder() const { return m_Dir; }
    std::string ReadTraceFile() const;
    // What the application reported at its start (a message box each in the
    // program), in order.
    const std::vector<std::string>& Reports() const { return m_Reports; }
    // An account whose home is the folder, with the download right and any
    // password. FALSE when the accounts could not be saved.
    bool AddAccount(const std::string& strName, const std::string& strHome);

    bool m_bTrayAvailable;

private:
    CTempDir m_Dir;
    CSettingsStore m_Settings;
    std::vector<std::string> m_Reports;
    std::unique_ptr<CServerApp> m_pApp;
    std::unique_ptr<CServerEngine> m_pEngine;
};

// Stop, and wait (bounded) until the window has seen the end of it.
bool StopServerAndWait(CMainDialog& window);
// Processes events until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int nMilliseconds = 10000);
// TRUE when the window's trace list shows this line (bPart: a line holding
// this text, as one with a connection's number in front).
bool TraceShows(CMainDialog& window, const QString& strText, bool bPart = false);
