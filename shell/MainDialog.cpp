#include "shell/MainDialog.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "engine/ServerEngine.h"
#include "log/LogFile.h"
#include "resources/Resources.h"
#include "shell/GuardedSink.h"
#include "shell/ServerStatusBar.h"
#include "settings/SettingsStore.h"
#include "shell/ShellTexts.h"
#include "shell/ViewBar.h"
#include "shell/ViewCaption.h"
#include "views/CountersPage.h"
#include "views/FilterPage.h"
#include "views/OnlineUsersPage.h"
#include "views/PageLayout.h"
#include "views/SettingsPage.h"
#include "views/TracePage.h"
#include "views/ViewTexts.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {
constexpr int VIEW_BAR_LEFT = 2;
constexpr int VIEW_BAR_MIN_WIDTH = 112;
constexpr int VIEW_BAR_TEXT_PADDING = 16;
constexpr int CONTROLS_TOP = 4;
constexpr int TOOLBAR_ICON_SIZE = 24;
constexpr int TOP_LINE_EXTRA = 4;

constexpr SAnchor MAIN_ANCHORS[] = {
    {IDC_VIEW_BAR, ANCHOR_STRETCH_V},
    {IDC_TOP_LINE, ANCHOR_STRETCH_H},
    {IDC_VIEW_CAPTION, ANCHOR_STRETCH_H},
    {IDC_VIEW_AREA, ANCHOR_STRETCH_H | ANCHOR_STRETCH_V},
    {IDR_MAIN_MENU, ANCHOR_STRETCH_H},
    {AFX_IDW_TOOLBAR, ANCHOR_STRETCH_H},
    {AFX_IDW_STATUS_BAR, ANCHOR_STRETCH_H | ANCHOR_MOVE_V},
};

struct SViewInfo
{
    int m_nCommand;
    const char* szName; // bar, caption and caption menu
    const char* szIcon;
};
constexpr SViewInfo VIEW_INFO[VIEW_COUNT] = {
    {ID_VIEW_TRACE, ViewText::SERVER_LOG, "view-log.svg"},
    {ID_VIEW_ONLINE_USERS, ViewText::ONLINE_USERS, "view-users.svg"},
    {ID_VIEW_CONFIGURATION, ViewText::CONFIGURATION, "view-config.svg"},
    {ID_VIEW_STATISTICS, ViewText::STATISTICS, "view-stats.svg"},
    {ID_VIEW_SECURITY, ViewText::SECURITY, "view-security.svg"},
};
} // namespace

// Where the window's own controls lie before the bars are added (the
// "template"): the view bar down the left, as wide as its longest name, the
// caption and the view area right of it, an etched line across the top.
CMainDialog::STemplateLayout CMainDialog::MeasureTemplate() const
{
    STemplateLayout layout;
    const QFontMetrics metrics(font());
    layout.m_nBarWidth = VIEW_BAR_MIN_WIDTH;
    for (const SViewInfo& info : VIEW_INFO)
        layout.m_nBarWidth =
            std::max(layout.m_nBarWidth, metrics.horizontalAdvance(UiText(info.szName)) + VIEW_BAR_TEXT_PADDING);
    layout.m_sizePage = PageTemplateSize();
    layout.m_ptArea = QPoint(VIEW_BAR_LEFT + layout.m_nBarWidth + 3, CONTROLS_TOP + CViewCaption::CAPTION_HEIGHT + 3);
    layout.m_sizeClient = QSize(layout.m_ptArea.x() + layout.m_sizePage.width() + 3,
                                layout.m_ptArea.y() + layout.m_sizePage.height() + 4);
    return layout;
}

CMainDialog::CMainDialog(const SShellContext& context, QWidget* pParent)
    : CResizableDialog(IDD_MAIN_DIALOG, pParent), m_Context(context)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(UiText(ShellText::TEMPLATE_CAPTION));
    setSizeGripEnabled(false);
}

CMainDialog::~CMainDialog()
{
    // Calls already inside the window finish first; none comes after.
    m_Context.m_Sink.Detach();
    if (m_StopThread.joinable())
        m_StopThread.join();
}

// The steps keep the window's start-up order: bars, resizing, placement,
// views, settings, caption and trace level, the tray, the sink, and only
// then AutoActivate, so that the start is traced and shown.
void CMainDialog::Initialise()
{
    m_Template = MeasureTemplate();
    resize(m_Template.m_sizeClient);
    CreateTemplateControls();
    CreateMenus();
    CreateViewBar();
    CreateBars();
    MakeRoomForBars();
    m_pTopLine->resize(m_pTopLine->width() + TOP_LINE_EXTRA, m_pTopLine->height());
    InitResizing(false, true);

    if (m_Context.m_Store.Load().m_bSavePosition)
        RestorePlacement();

    CreateViews();
    ShowView(VIEW_TRACE);
    StartThroughputSampling();

    setWindowIcon(LoadIcon(QStringLiteral("app.svg")));

    m_pSettingsPage->SetFields(m_Context.m_Store.Load());
    m_pSettingsPage->UpdateData(false);
    const CAppSettings& fields = m_pSettingsPage->GetFields();
    setWindowTitle(QString::fromStdString(fields.m_strAppName));
    m_Context.m_Log.SetLevel(fields.m_nLogLevel);

    if (fields.m_bStartInTray) {
        // Hidden in the tray where there is one; without one, minimised,
        // so the window stays within reach.
        if (m_Context.m_IsTrayAvailable())
            m_bStartHidden = true;
        else
            m_bStartMinimised = true;
    }

    m_Context.m_Sink.Attach(this);
    m_Context.m_Engine.SetEventSink(&m_Context.m_Sink);

    if (fields.m_bAutoActivate)
        OnStart();
    UpdateCommandStates();
    m_bInitialised = true;
}

void CMainDialog::ShowAtStart()
{
    if (m_bStartHidden)
        return;
    const int nShowState = m_RestoredPlacement ? m_RestoredPlacement->m_nShowState : SHOW_STATE_NORMAL;
    if (m_bStartMinimised || nShowState == SHOW_STATE_MINIMISED)
        showMinimized();
    else if (nShowState == SHOW_STATE_MAXIMISED)
        showMaximized();
    else
        show();
}

void CMainDialog::CreateTemplateControls()
{
    m_pTopLine = WithControlId(new QFrame(this), IDC_TOP_LINE);
    m_pTopLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    m_pTopLine->setGeometry(0, 0, m_Template.m_sizeClient.width(), 2);

    m_pCaption = WithControlId(new CViewCaption(this), IDC_VIEW_CAPTION);
    m_pCaption->setGeometry(m_Template.m_ptArea.x(), CONTROLS_TOP, m_Template.m_sizePage.width(),
                            CViewCaption::CAPTION_HEIGHT);

    m_pViewArea = WithControlId(new QWidget(this), IDC_VIEW_AREA);
    m_pViewArea->setGeometry(QRect(m_Template.m_ptArea, m_Template.m_sizePage));
    m_pViewArea->hide();
}

QAction* CMainDialog::AddCommand(QMenu* pMenu, int nCommand, const char* szText, const char* szIcon)
{
    QAction* pAction = pMenu->addAction(UiText(szText));
    pAction->setObjectName(ControlName(nCommand));
    if (szIcon)
        pAction->setIcon(LoadIcon(QString::fromLatin1(szIcon)));
    m_Actions[nCommand] = pAction;
    return pAction;
}

void CMainDialog::CreateMenus()
{
    m_pMenuBar = WithControlId(new QMenuBar(this), IDR_MAIN_MENU);
    m_pMenuBar->setNativeMenuBar(false);

    QMenu* pServer = m_pMenuBar->addMenu(UiText(ShellText::MENU_SERVER));
    connect(AddCommand(pServer, ID_SERVER_START, ShellText::MENU_START, "cmd-start.svg"), &QAction::triggered, this,
            &CMainDialog::OnStart);
    connect(AddCommand(pServer, ID_SERVER_STOP, ShellText::MENU_STOP, "cmd-stop.svg"), &QAction::triggered, this,
            &CMainDialog::OnStop);
    pServer->addSeparator();
    connect(AddCommand(pServer, ID_ACCOUNT_WIZARD, ShellText::MENU_ACCOUNT_WIZARD, "cmd-wizard.svg"),
            &QAction::triggered, this, &CMainDialog::OnAccountWizard);
    connect(AddCommand(pServer, ID_USER_ACCOUNTS, ShellText::MENU_USER_ACCOUNTS, "cmd-accounts.svg"),
            &QAction::triggered, this, &CMainDialog::OnUserAccounts);
    connect(AddCommand(pServer, ID_ADVANCED_SETTINGS, ShellText::MENU_ADVANCED_SETTINGS), &QAction::triggered, this,
            &CMainDialog::OnAdvancedSettings);
    pServer->addSeparator();
    connect(AddCommand(pServer, ID_APP_EXIT, ShellText::MENU_EXIT), &QAction::triggered, this, &CMainDialog::OnExit);
    connect(pServer, &QMenu::aboutToShow, this, &CMainDialog::UpdateCommandStates);

    QMenu* pView = m_pMenuBar->addMenu(UiText(ShellText::MENU_VIEW));
    m_pViewGroup = new QActionGroup(this);
    m_pViewGroup->setExclusive(true);
    m_pCaptionMenu = WithControlId(new QMenu(this), IDR_CAPTION_MENU);
    for (int nView = 0; nView < VIEW_COUNT; ++nView) {
        const SViewInfo& info = VIEW_INFO[nView];
        QAction* pAction = AddCommand(pView, info.m_nCommand, ShellText::MENU_VIEWS[nView], info.szIcon);
        pAction->setCheckable(true);
        m_pViewGroup->addAction(pAction);
        m_ViewActions[static_cast<size_t>(nView)] = pAction;
        connect(pAction, &QAction::triggered, this, [this, nView] { ShowView(nView); });

        QAction* pCaptionAction =
            m_pCaptionMenu->addAction(LoadIcon(QString::fromLatin1(info.szIcon)), UiText(info.szName));
        pCaptionAction->setObjectName(ControlName(info.m_nCommand));
        connect(pCaptionAction, &QAction::triggered, this, [this, nView] { ShowView(nView); });
    }
    connect(m_pCaption, &CViewCaption::MenuRequested, m_pCaptionMenu,
            [this](const QPoint& ptScreen) { m_pCaptionMenu->popup(ptScreen); });

    QMenu* pHelp = m_pMenuBar->addMenu(UiText(ShellText::MENU_HELP));
    connect(AddCommand(pHelp, ID_HELP_TOPICS, ShellText::MENU_HELP_TOPICS), &QAction::triggered, this,
            &CMainDialog::OnHelpTopics);
    pHelp->addSeparator();
    connect(AddCommand(pHelp, ID_APP_ABOUT, ShellText::MENU_ABOUT, "cmd-about.svg"), &QAction::triggered, this,
            &CMainDialog::OnAbout);
}

QAction* CMainDialog::GetAction(int nCommand) const
{
    const auto it = m_Actions.find(nCommand);
    return it == m_Actions.end() ? nullptr : it->second;
}

void CMainDialog::CreateViewBar()
{
    m_pViewBar = WithControlId(new CViewBar(this), IDC_VIEW_BAR);
    m_pViewBar->setAccessibleName(UiText(ShellText::VIEW_BAR_NAME));
    m_pViewBar->setGeometry(VIEW_BAR_LEFT, CONTROLS_TOP, m_Template.m_nBarWidth,
                            m_Template.m_sizeClient.height() - 2 * CONTROLS_TOP);
    for (const SViewInfo& info : VIEW_INFO)
        m_pViewBar->AddView(LoadIcon(QString::fromLatin1(info.szIcon)), UiText(info.szName));
    connect(m_pViewBar, &CViewBar::ViewRequested, this, &CMainDialog::ShowView);
}

void CMainDialog::CreateBars()
{
    m_pToolBar = WithControlId(new QToolBar(this), AFX_IDW_TOOLBAR);
    m_pToolBar->setAccessibleName(UiText(ShellText::TOOLBAR_NAME));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setIconSize(QSize(TOOLBAR_ICON_SIZE, TOOLBAR_ICON_SIZE));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const struct
    {
        int m_nCommand;
        const char* szTip;
    } buttons[] = {
        {ID_SERVER_START, ShellText::TIP_START},
        {ID_SERVER_STOP, ShellText::TIP_STOP},
        {0, nullptr},
        {ID_ACCOUNT_WIZARD, ShellText::TIP_ACCOUNT_WIZARD},
        {ID_USER_ACCOUNTS, ShellText::TIP_USER_ACCOUNTS},
        {0, nullptr},
        {ID_APP_ABOUT, ShellText::TIP_ABOUT},
    };
    for (const auto& button : buttons) {
        if (button.m_nCommand == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* pAction = GetAction(button.m_nCommand);
        pAction->setToolTip(UiText(button.szTip));
        m_pToolBar->addAction(pAction);
        // A screen reader names the button by its tooltip.
        if (QWidget* pButton = m_pToolBar->widgetForAction(pAction))
            pButton->setAccessibleName(UiText(button.szTip));
    }

    // The button that shows the buttons a narrow window has no room for.
    if (auto* pMore = m_pToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        pMore->setAccessibleName(UiText(ShellText::TOOLBAR_MORE));

    m_pStatusBar = new CServerStatusBar(this);
}

// The bars take the top and the bottom of the window: the window's own
// controls move down below the menu bar and toolbar, and the window grows by
// what the bars take.
void CMainDialog::MakeRoomForBars()
{
    const int nMenuHeight = m_pMenuBar->sizeHint().height();
    const int nToolHeight = m_pToolBar->sizeHint().height();
    const int nStatusHeight = m_pStatusBar->sizeHint().height();
    const int nTop = nMenuHeight + nToolHeight;
    for (QWidget* pControl : {static_cast<QWidget*>(m_pTopLine), static_cast<QWidget*>(m_pCaption), m_pViewArea,
                              static_cast<QWidget*>(m_pViewBar)})
        pControl->move(pControl->x(), pControl->y() + nTop);
    resize(width(), height() + nTop + nStatusHeight);
    m_pMenuBar->setGeometry(0, 0, width(), nMenuHeight);
    m_pToolBar->setGeometry(0, nMenuHeight, width(), nToolHeight);
    m_pStatusBar->setGeometry(0, height() - nStatusHeight, width(), nStatusHeight);
}

void CMainDialog::CreateViews()
{
    m_pTracePage = new CTracePage(this);
    m_pOnlineUsersPage = new COnlineUsersPage(m_Context.m_Engine, this);
    m_pSettingsPage =
        new CSettingsPage(m_Context.m_Store, m_Context.m_Log, m_Context.m_strProgramFolder + LOG_FILE_NAME, this);
    m_pCountersPage = new CCountersPage(this);
    m_pFilterPage = new CFilterPage(m_Context.m_Engine, m_Context.m_Store, this);
    connect(m_pOnlineUsersPage, &COnlineUsersPage::BlockAddressRequested, m_pFilterPage, &CFilterPage::AddToBlockList);
    m_Views = {m_pTracePage, m_pOnlineUsersPage, m_pSettingsPage, m_pCountersPage, m_pFilterPage};
    const int templateIds[VIEW_COUNT] = {IDD_TRACE_PAGE, IDD_ONLINE_USERS_PAGE, IDD_SETTINGS_PAGE, IDD_COUNTERS_PAGE,
                                         IDD_FILTER_PAGE};
    for (int nView = 0; nView < VIEW_COUNT; ++nView) {
        QWidget* pView = m_Views[static_cast<size_t>(nView)];
        pView->setObjectName(ControlName(templateIds[nView]));
        pView->setAccessibleName(UiText(VIEW_INFO[nView].szName));
        pView->hide();
    }
    connect(m_pSettingsPage, &CSettingsPage::ApplyRequested, this, &CMainDialog::OnApply);
}

void CMainDialog::ShowView(int nView)
{
    if (nView < 0 || nView >= VIEW_COUNT)
        return;
    for (int n = 0; n < VIEW_COUNT; ++n) {
        if (n != nView)
            m_Views[static_cast<size_t>(n)]->hide();
    }
    m_Views[static_cast<size_t>(nView)]->show();
    m_nCurrentView = nView;
    m_pCaption->SetText(UiText(VIEW_INFO[nView].szName));
    LayoutViews();
    UpdateCommandStates();
}

void CMainDialog::LayoutViews()
{
    const QRect rcArea = m_pViewArea->geometry();
    for (QWidget* pView : m_Views) {
        if (pView)
            pView->setGeometry(rcArea);
    }
}

std::span<const SAnchor> CMainDialog::GetAnchorTable() const
{
    return MAIN_ANCHORS;
}

void CMainDialog::resizeEvent(QResizeEvent* pEvent)
{
    CResizableDialog::resizeEvent(pEvent);
    if (m_bInitialised)
        LayoutViews();
}

void CMainDialog::UpdateCommandStates()
{
    if (m_Actions.empty())
        return;
    const bool bRunning = m_Context.m_Engine.IsRunning();
    const bool bBusy = m_bStopping || m_bEnding;
    GetAction(ID_SERVER_START)->setEnabled(!bRunning && !bBusy);
    GetAction(ID_SERVER_STOP)->setEnabled(bRunning && !bBusy);
    if (m_nCurrentView >= 0)
        m_ViewActions[static_cast<size_t>(m_nCurrentView)]->setChecked(true);
}

QRect CMainDialog::WorkArea() const
{
    const QScreen* pScreen = screen();
    return pScreen ? pScreen->availableGeometry() : QRect();
}

void CMainDialog::RestorePlacement()
{
    m_RestoredPlacement = ReadWindowPlacement(m_Context.m_Store);
    if (!m_RestoredPlacement)
        return;
    const QScreen* pScreen = screen();
    const QSize sizeScreen = pScreen ? pScreen->geometry().size() : QSize();
    const int nIcon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QRect rc = PlaceOnScreen(m_RestoredPlacement->m_rcNormal, WorkArea(), sizeScreen, QSize(nIcon, nIcon));
    setGeometry(rc);
}

void CMainDialog::SavePlacement()
{
    if (!m_Context.m_Store.Load().m_bSavePosition)
        return;
    WriteWindowPlacement(m_Context.m_Store, GetWindowPlacement(*this, WorkArea()));
}

void CMainDialog::changeEvent(QEvent* pEvent)
{
    CResizableDialog::changeEvent(pEvent);
    if (pEvent->type() != QEvent::WindowStateChange || !isMinimized() || !isVisible())
        return;
    if (!m_Context.m_IsTrayAvailable())
        return;
    // Minimising hides the window in the tray: it leaves the screen and the
    // taskbar, and "Show Dialog..." brings it back as it was. The minimised
    // state stays until then: clearing it on a hidden window makes the X11
    // platform map the window again, which leaves an empty frame on the
    // screen.
    QTimer::singleShot(0, this, [this] {
        if (!isMinimized() || !isVisible())
            return;
        m_ptHiddenAt = pos();
        hide();
    });
}

void CMainDialog::ShowFromTray(bool bForeground)
{
    if (m_bEnding)
        return;
    if (isMinimized()) {
        // A window manager places a window that comes back from the tray
        // anew; it returns where it was hidden.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        const std::optional<QPoint> ptHiddenAt = std::exchange(m_ptHiddenAt, std::nullopt);
        if (ptHiddenAt && !(windowState() & Qt::WindowMaximized))
            move(*ptHiddenAt);
        show();
    } else {
        show();
    }
    if (bForeground) {
        raise();
        activateWindow();
    }
}

void CMainDialog::closeEvent(QCloseEvent* pEvent)
{
    if (m_bFinished) {
        pEvent->accept();
        return;
    }
    pEvent->ignore();
    OnCloseRequest();
}

void CMainDialog::keyPressEvent(QKeyEvent* pEvent)
{
    // Escape would cancel a dialog; this one ends only by Exit, its close
    // button or the tray.
    if (pEvent->key() == Qt::Key_Escape) {
        pEvent->accept();
        return;
    }
    CResizableDialog::keyPressEvent(pEvent);
}
