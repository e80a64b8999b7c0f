#pragma once

// The numbers of the main window, its controls, bars, menus and commands.
// Widgets and actions carry them as object names (ControlName).

inline constexpr int IDD_MAIN_DIALOG = 102;

// Controls of the main window.
inline constexpr int IDC_VIEW_AREA = 1003;    // hidden placeholder the views are laid on
inline constexpr int IDC_VIEW_BAR = 1031;     // the view bar
inline constexpr int IDC_TOP_LINE = 1044;     // etched line under the toolbar
inline constexpr int IDC_VIEW_CAPTION = 1045; // the caption control

// Bars, as the window system numbers them.
inline constexpr int AFX_IDW_TOOLBAR = 59392;
inline constexpr int AFX_IDW_STATUS_BAR = 59393;

// Menus.
inline constexpr int IDR_TRAY_MENU = 130;
inline constexpr int IDR_MAIN_MENU = 131;
inline constexpr int IDR_CAPTION_MENU = 148;

// Commands.
inline constexpr int ID_TRAY_SHOW_DIALOG = 32771;
inline constexpr int ID_SERVER_START = 32772;
inline constexpr int ID_SERVER_STOP = 32773;
inline constexpr int ID_APP_EXIT = 32774;
inline constexpr int ID_APP_ABOUT = 32775;
inline constexpr int ID_USER_ACCOUNTS = 32776;
inline constexpr int ID_VIEW_TRACE = 32783;
inline constexpr int ID_VIEW_ONLINE_USERS = 32784;
inline constexpr int ID_VIEW_CONFIGURATION = 32785;
inline constexpr int ID_VIEW_STATISTICS = 32793;
inline constexpr int ID_VIEW_SECURITY = 32794;
inline constexpr int ID_ACCOUNT_WIZARD = 32796;
inline constexpr int ID_ADVANCED_SETTINGS = 32797;
inline constexpr int ID_TRAY_ABOUT = 57664;
inline constexpr int ID_TRAY_SHUTDOWN = 57665;
inline constexpr int ID_HELP_TOPICS = 57666;

// Status bar panes.
inline constexpr int ID_INDICATOR_RECEIVED = 61212;
inline constexpr int ID_INDICATOR_ONLINE = 61213;
inline constexpr int ID_INDICATOR_OFFLINE = 61214;
inline constexpr int ID_INDICATOR_SENT = 61215;

// The five views, in the order of the view bar and the menus.
enum EView : int
{
    VIEW_TRACE = 0,
    VIEW_ONLINE_USERS = 1,
    VIEW_CONFIGURATION = 2,
    VIEW_STATISTICS = 3,
    VIEW_SECURITY = 4,
    VIEW_COUNT = 5,
};
