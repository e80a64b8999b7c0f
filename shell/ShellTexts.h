#pragma once

// The texts of the main window, its bars and the tray, each written once.
namespace ShellText {
inline constexpr char PRODUCT_NAME[] = "Quorix FTP Server"; // the tray's fixed tooltip
// The window's caption until the settings give the application's name.
inline constexpr char TEMPLATE_CAPTION[] = "FTP Server";

inline constexpr char MENU_SERVER[] = "&Server";
inline constexpr char MENU_START[] = "&Start";
inline constexpr char MENU_STOP[] = "S&top";
inline constexpr char MENU_ACCOUNT_WIZARD[] = "User Account &Wizard...";
inline constexpr char MENU_USER_ACCOUNTS[] = "&User Accounts...";
inline constexpr char MENU_ADVANCED_SETTINGS[] = "&Advanced Settings...";
inline constexpr char MENU_EXIT[] = "E&xit";
inline constexpr char MENU_VIEW[] = "&View";
inline constexpr const char* MENU_VIEWS[] = {"Server &Trace", "&Online Users", "&Configuration", "St&atistics",
                                             "&Security"};
inline constexpr char MENU_HELP[] = "&Help";
inline constexpr char MENU_HELP_TOPICS[] = "&Help Topics";
inline constexpr char MENU_ABOUT[] = "&About...";

inline constexpr char TIP_START[] = "Start FTP Server";
inline constexpr char TIP_STOP[] = "Stop FTP Server";
inline constexpr char TIP_ACCOUNT_WIZARD[] = "User Account Wizard";
inline constexpr char TIP_USER_ACCOUNTS[] = "Add/Edit User Accounts";
inline constexpr char TIP_ABOUT[] = "Aboutbox";

inline constexpr char SERVER_ONLINE[] = "FTP Server is online";
inline constexpr char SERVER_OFFLINE[] = "FTP Server is offline";
inline constexpr char BYTES_RECEIVED[] = "%1 received";
inline constexpr char BYTES_SENT[] = "%1 sent";
inline constexpr char INITIAL_RECEIVED[] = "0 bytes received";
inline constexpr char INITIAL_SENT[] = "0 bytes sent";
inline constexpr char LAMP_ONLINE[] = "Online lamp";
inline constexpr char LAMP_OFFLINE[] = "Offline lamp";
inline constexpr char LAMP_ON[] = "on";
inline constexpr char LAMP_OFF[] = "off";

inline constexpr char TRAY_ABOUT[] = "About...";
inline constexpr char TRAY_SHOW_DIALOG[] = "Show Dialog...";
inline constexpr char TRAY_SHUTDOWN[] = "Shutdown Server";

inline constexpr char VIEW_BAR_NAME[] = "Views";
inline constexpr char TOOLBAR_NAME[] = "Toolbar";
inline constexpr char TOOLBAR_MORE[] = "More commands";
inline constexpr char CAPTION_HINT[] = "Click to choose another view";

// At start, what the settings file and the data files have wrong.
inline constexpr char SETTINGS_PROBLEMS[] =
    "Some settings in %s cannot be used; they keep their defaults until they are put right:\n";
inline constexpr char DATA_FILE_PROBLEMS[] = "The accounts or the address lists cannot be loaded:\n";
inline constexpr char DATA_FILES_KEPT[] =
    "The server starts without them, and these files are not written until you change the accounts or the "
    "lists.";

inline constexpr char HELP_PAGE_FILE[] = "quorix-ftp-server.html";
inline constexpr char HELP_NOT_SHOWN[] = "No program was found to show the help page '%1'.";
} // namespace ShellText
