#pragma once
#include "admin/ResizableDialog.h"
#include "engine/ServerEventSink.h"
#include "settings/RunningServerNotes.h"
#include "shell/CommandIds.h"
#include "shell/ShellContext.h"
#include "shell/WindowPlacement.h"

#include <QElapsedTimer>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CCountersPage;
class CFilterPage;
class COnlineUsersPage;
class CServerStatusBar;
class CSettingsPage;
class CTracePage;
class CViewBar;
class CViewCaption;
class QAction;
class QActionGroup;
class QFrame;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;

// The administration window, the program's only top-level window: the view
// bar, the caption, the five views, the menu bar, the toolbar and the status
// bar. It starts and stops the server, pushes the settings into it, and is
// what the engine reports to (through the guarded sink): each event goes to
// the view that shows it and, for trace lines, to the trace file.
//
// Stopping the server waits for every connection thread (up to 5 s each), so
// it runs off the GUI thread; the window keeps painting meanwhile, with
// Start and Stop disabled. Ending the window (Exit, close, the tray's
// "Shutdown Server", SIGTERM) stops the server first and ends only when the
// stop is done.
class CMainDialog : public CResizableDialog, public CServerEventSink
{
    Q_OBJECT
public:
    explicit CMainDialog(const SShellContext& context, QWidget* pParent = nullptr);
    ~CMainDialog() override;

    // The window's initialisation, before it is first shown: bars, views,
    // settings, placement, StartInTray, the sink, AutoActivate.
    void Initialise();
    // Shows the window as the initialisation left it: not at all when it
    // starts in the tray, minimised when it should but no tray is there.
    void ShowAtStart();

    void OnStart();
    void OnStop();
    void OnApply();
    void ShowView(int nView);
    void LayoutViews();
    void OnUserAccounts();
    // Server > Advanced Settings...: the dialog, modal; what it stores is
    // applied as a reload of the headless program applies it.
    void OnAdvancedSettings();
    // Applies the stored advanced settings to the engine: the pause after a
    // refused password, the bans, limits and caps, and the checked configuration (traced as the start
    // traces it), then what the running server cannot take at once, then
    // "FTP Server configuration updated.". Gives those last notes.
    std::vector<SConfigurationProblem> ApplyAdvancedSettings();
    // What the running server uses of those settings.
    SServerInUse GetServerInUse() const;
    void OnAccountWizard();
    void OnHelpTopics();
    void OnAbout();

    // Exit: ends the window without saving the placement. The tray's
    // "Shutdown Server" and SIGTERM end it the same way.
    void OnExit();
    // The close button: saves the placement, then ends the window.
    void OnCloseRequest();
    // "Show Dialog..." and the tray's double click.
    void ShowFromTray(bool bForeground);

    bool IsStopping() const { return m_bStopping; }
    int GetCurrentView() const { return m_nCurrentView; }

    QAction* GetAction(int nCommand) const;
    QMenuBar* GetMenuBar() const { return m_pMenuBar; }
    QMenu* GetCaptionMenu() const { return m_pCaptionMenu; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    CServerStatusBar* GetStatusBar() const { return m_pStatusBar; }
    CViewBar* GetViewBar() const { return m_pViewBar; }
    CViewCaption* GetCaption() const { return m_pCaption; }
    QWidget* GetView(int nView) const { return m_Views[static_cast<size_t>(nView)]; }
    CTracePage* GetTracePage() const { return m_pTracePage; }
    COnlineUsersPage* GetOnlineUsersPage() const { return m_pOnlineUsersPage; }
    CSettingsPage* GetSettingsPage() const { return m_pSettingsPage; }
    CCountersPage* GetCountersPage() const { return m_pCountersPage; }
    CFilterPage* GetFilterPage() const { return m_pFilterPage; }

    // CServerEventSink: callable from any thread. Trace lines go straight
    // to the trace page's queue and the trace file; everything else is
    // handed to the GUI thread, in the order the events happened.
    void OnUserName(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress) override;
    void OnClientDisconnected(uint32_t nThreadId, const std::string& strUserName) override;
    void OnTraceLine(int nType, const std::string& strText) override;
    void OnBytesReceived(uint64_t nTotal) override;
    void OnBytesSent(uint64_t nTotal) override;
    void OnCounter(int nIndex, int64_t nValue) override;

signals:
    // The server has stopped (after a Stop, or as part of ending).
    void ServerStopped();

protected:
    std::span<const SAnchor> GetAnchorTable() const override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    struct STemplateLayout
    {
        int m_nBarWidth = 0;
        QPoint m_ptArea;    // top left of the view area
        QSize m_sizePage;   // of the view area
        QSize m_sizeClient; // without the bars
    };

    STemplateLayout MeasureTemplate() const;
    void CreateTemplateControls();
    void CreateMenus();
    QAction* AddCommand(QMenu* pMenu, int nCommand, const char* szText, const char* szIcon = nullptr);
    void CreateViewBar();
    void CreateBars();
    void MakeRoomForBars();
    void CreateViews();
    void RestorePlacement();
    void SavePlacement();
    void UpdateCommandStates();
    void ApplyTraceLevel(int32_t nLevel);
    // Once a second: the engine's totals to the statistics page's chart.
    void StartThroughputSampling();
    void SampleThroughput();
    void OnStopped();
    void EndWindow();
    void FinishEnding();
    QRect WorkArea() const;
    template <typename Handler> void PostToGui(Handler handler);

    SShellContext m_Context;
    STemplateLayout m_Template;

    QMenuBar* m_pMenuBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    CServerStatusBar* m_pStatusBar = nullptr;
    CViewBar* m_pViewBar = nullptr;
    CViewCaption* m_pCaption = nullptr;
    QFrame* m_pTopLine = nullptr;
    QWidget* m_pViewArea = nullptr;
    QMenu* m_pCaptionMenu = nullptr;
    QActionGroup* m_pViewGroup = nullptr;
    std::map<int, QAction*> m_Actions;
    std::array<QAction*, VIEW_COUNT> m_ViewActions{};

    CTracePage* m_pTracePage = nullptr;
    COnlineUsersPage* m_pOnlineUsersPage = nullptr;
    CSettingsPage* m_pSettingsPage = nullptr;
    CCountersPage* m_pCountersPage = nullptr;
    CFilterPage* m_pFilterPage = nullptr;
    std::array<QWidget*, VIEW_COUNT> m_Views{};
    int m_nCurrentView = -1;

    QTimer* m_pSampleTimer = nullptr;
    QElapsedTimer m_SinceLastSample;

    // The addresses the running server listens on, from its start.
    std::vector<std::string> m_ListeningOn;
    std::optional<SWindowPlacement> m_RestoredPlacement;
    // Where the window was when minimising hid it in the tray.
    std::optional<QPoint> m_ptHiddenAt;
    bool m_bStartHidden = false;
    bool m_bStartMinimised = false;
    bool m_bInitialised = false;
    bool m_bStopping = false;
    bool m_bEnding = false;
    bool m_bFinished = false;
    std::thread m_StopThread;
};
