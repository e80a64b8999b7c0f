/*
 * Supplies wording as compile-time constants, so it holds no state and needs no set-up before use.
 * Being inline, each array is one object for the whole program however many sources include the
 * header. The trace page passes its texts through UiText on the way to a widget or menu. Markers
 * such as %1 are in the form QString::arg fills, and an ampersand makes the next letter the
 * keyboard mnemonic, so both must survive rewording. In the arrays the position of an entry
 * carries meaning as well as its text.
 */
#pragma once

// The texts the pages and the about box show, each written once.
namespace ViewText {
// The five views, as the view bar, the caption and its menu name them.
inline constexpr char SERVER_LOG[] = "Server Log";
inline constexpr char ONLINE_USERS[] = "Online Users";
inline constexpr char CONFIGURATION[] = "Configuration";
inline constexpr char STATISTICS[] = "Statistics";
inline constexpr char SECURITY[] = "Security";

// Trace page.
inline constexpr char TRACE_CLEAR[] = "&Clear";

// Statistics page.
inline constexpr char COLUMN_STATISTIC[] = "Statistic";
inline constexpr char COLUMN_VALUE[] = "Value";
// A row has no key beside its text, so its index is all that identifies it: 0 is the total of
// connections, 1 the current ones, 6 and 7 the kilobytes. Reordering or inserting here means
// checking whatever fills the values by index.
inline constexpr const char* COUNTER_ROWS[] = {
    "Total Connections", "Current Connections", "Files Downloaded",         "Files Uploaded",
    "Failed Downloads",  "Failed Uploads",      "Total kilobytes received", "Total kilobytes sent",
};
inline constexpr char COUNTER_INITIAL[] = "0";
// The throughput chart below the counters.
inline constexpr char CHART_NAME[] = "Throughput of the last 10 minutes";
// The rates go in already formatted with their unit, the connections as a bare number: "1.5 KB/s",
// "0 B/s" and 3 give "Received 1.5 KB/s, sent 0 B/s, 3 connections".
inline constexpr char CHART_DESCRIPTION[] = "Received %1, sent %2, %3 connections";
inline constexpr char CHART_RECEIVED[] = "Received %1";
inline constexpr char CHART_SENT[] = "Sent %1";
inline constexpr char CHART_CONNECTIONS[] = "Connections %1";
// The axis texts are fixed and match the chart's 600 one-second samples: 600 s back is -10 min,
// 300 s is -5 min. A different sample count needs new texts here and in CHART_NAME.
inline constexpr char CHART_TEN_MINUTES_AGO[] = "-10 min";
inline constexpr char CHART_FIVE_MINUTES_AGO[] = "-5 min";
inline constexpr char CHART_NOW[] = "now";
// Each unit is 1024 times the one before, so the number must be divided before it goes in: 1536
// bytes per second is 1536 / 1024 = 1.5, shown as "1.5 KB/s".
inline constexpr char RATE_BYTES[] = "%1 B/s";
inline constexpr char RATE_KILOBYTES[] = "%1 KB/s";
inline constexpr char RATE_MEGABYTES[] = "%1 MB/s";
inline constexpr char RATE_GIGABYTES[] = "%1 GB/s";

// Online users page.
inline constexpr char COLUMN_THREAD_ID[] = "ThreadID";
inline constexpr char COLUMN_USER_NAME[] = "Username";
inline constexpr char COLUMN_ADDRESS[] = "IP Adress";
inline constexpr char COLUMN_LOGIN_TIME[] = "Login Time";
inline constexpr char MENU_KICK_USERS[] = "Kick User(s)";
inline constexpr char MENU_EDIT_USER_ACCOUNT[] = "Edit User Account";
inline constexpr char MENU_BLOCK_ADDRESS[] = "Block this IP address";

// Configuration page.
inline constexpr char LABEL_PORT[] = "FTP Port:";
inline constexpr char LABEL_MAX_USERS[] = "Max. users:";
inline constexpr char LABEL_TIMEOUT[] = "Connection Timeout:";
inline constexpr char LABEL_MINUTES[] = "minutes.";
inline constexpr char LABEL_WELCOME[] = "Welcome message:";
inline constexpr char LABEL_GOODBYE[] = "Goodbye Message:";
inline constexpr char LABEL_LOG_LEVEL[] = "Loglevel:";
// Ordered from the least logging to the most, None at index 0 and Trace at 3. A level inserted in
// the middle shifts the index of those after it.
inline constexpr const char* LOG_LEVELS[] = {"None", "Error", "Warning", "Trace"};
inline constexpr char CHECK_LAUNCH_ON_STARTUP[] = "Launch FTP Server at windows startup";
inline constexpr char CHECK_START_IN_TRAY[] = "Startup minimized in systemtray";
inline constexpr char CHECK_AUTO_ACTIVATE[] = "Automatically activate server at startup";
inline constexpr char LABEL_APP_NAME[] = "Application Name:";
inline constexpr char BUTTON_VIEW_LOG[] = "View Log";
inline constexpr char BUTTON_CLEAR_LOG[] = "&Clear Log";
inline constexpr char BUTTON_APPLY[] = "&Apply";
inline constexpr char INTEGER_PROMPT[] = "Please enter an integer.";
inline constexpr char VIEW_LOG_CAPTION[] = "ShellExecute Error";
// The path on a line of its own: a long one wraps there, not inside it.
inline constexpr char VIEW_LOG_FAILED[] = "No program was found to show the trace file:\n%1";
inline constexpr char STARTUP_SHORTCUT_NAME[] = "FTP Server";
inline constexpr char STARTUP_SHORTCUT_FOLDER[] = "Startup";

// Advanced settings dialog (Server > Advanced Settings...): its tabs, the
// labels of its fields, and the certificate check and maker.
inline constexpr char ADVANCED_CAPTION[] = "Advanced Settings";
// The tabs take the mnemonics S, P, N and R; Protection uses its second letter because Protocol
// has P. The field labels below leave these four alone, since a letter shared with a visible field
// would no longer go straight to either.
inline constexpr const char* ADVANCED_TABS[] = {"&Secure connections", "&Protocol", "&Network", "P&rotection"};
inline constexpr char LABEL_CERTIFICATE_FILE[] = "&Certificate file:";
inline constexpr char LABEL_KEY_FILE[] = "&Key file:";
inline constexpr char CHECK_REQUIRE_TLS[] = "Require TLS for &logins and transfers";
// Reusing the control connection's TLS session shows that a data connection comes from the same
// client. A client that cannot resume sessions fails its transfers when this is required.
inline constexpr char CHECK_SESSION_REUSE[] = "Require TLS session re&use on data connections";
inline constexpr char CHECK_EXTENSIONS[] = "&Extended commands (FEAT, EPSV, MLSD, UTF-8, ...)";
// The literals are joined as they stand, so the space that ends the first one keeps "did" and
// "(EPSV" apart.
inline constexpr char EXTENSIONS_OFF[] =
    "Off: the server knows only its classic commands and answers them as every earlier release did "
    "(EPSV gets 501, QUIT 220); clients fall back on PASV and LIST.";
inline constexpr char LABEL_LISTEN_ADDRESSES[] = "&Listen addresses:";
inline constexpr char LISTEN_ADDRESSES_HINT[] = "all IPv4 addresses (separate several with commas)";
inline constexpr char LABEL_PASSIVE_FROM[] = "Passive ports &from:";
inline constexpr char LABEL_PASSIVE_TO[] = "Passive ports &to:";
// Zero is free to mean no restriction because no data connection can be opened to port 0.
inline constexpr char PASSIVE_PORTS_HINT[] = "0: any";
// Behind NAT a client cannot reach the server's local address, so the reply to PASV has to carry
// the outside one.
inline constexpr char LABEL_PASSIVE_ADDRESS[] = "Passive a&ddress (announced behind NAT):";
inline constexpr char PASSIVE_ADDRESS_HINT[] = "the local address";
// A PROXY header states the client's original address, and a receiver has to take it at its word;
// hence a list of the peers whose headers count.
inline constexpr char LABEL_PROXY_PROTOCOL_FROM[] = "Trusted &balancers (PROXY protocol):";
inline constexpr char PROXY_PROTOCOL_FROM_HINT[] = "none (separate several with commas)";
inline constexpr char CHECK_PROXY_PROTOCOL_ON_DATA[] = "Balancers send PROXY headers on data &connections";
// In milliseconds, unlike the timeouts below: two seconds is 2000 here but 2 in the login timeout.
inline constexpr char LABEL_FAILED_LOGIN_DELAY[] = "&Failed-login delay (ms):";
inline constexpr char LABEL_LOGIN_TIMEOUT[] = "Lo&gin timeout (s):";
inline constexpr char LABEL_AUTO_BAN_FAILURES[] = "Auto-&ban after failed logins:";
inline constexpr char LABEL_AUTO_BAN_WINDOW[] = "Auto-ban &window (s):";
inline constexpr char LABEL_AUTO_BAN_DURATION[] = "Auto-ban d&uration (s):";
inline constexpr char LABEL_MAX_USERS_PER_ADDRESS[] = "&Connections per address:";
inline constexpr char LABEL_MAX_DOWNLOAD_KBPS[] = "D&ownload cap per connection (KB/s):";
inline constexpr char LABEL_MAX_UPLOAD_KBPS[] = "Up&load cap per connection (KB/s):";
// Counts all connections together, beside the cap for each one: ten downloads capped at 100 KB/s
// may reach 1000 KB/s unless this total is lower.
inline constexpr char LABEL_TOTAL_DOWNLOAD_KBPS[] = "&Total download cap (KB/s):";
inline constexpr char LABEL_TOTAL_UPLOAD_KBPS[] = "Total uploa&d cap (KB/s):";
inline constexpr char BUTTON_BROWSE[] = "Browse...";
inline constexpr char BROWSE_CERTIFICATE_NAME[] = "Browse for the certificate file";
inline constexpr char BROWSE_KEY_NAME[] = "Browse for the key file";
// Qt's file dialog syntax: two semicolons separate the filters, spaces separate the patterns
// inside the parentheses.
inline constexpr char BROWSE_PEM_FILTER[] = "PEM files (*.pem *.crt *.cer *.key);;All files (*)";
inline constexpr char CERTIFICATE_CHECK_NAME[] = "Certificate check";
inline constexpr char CERTIFICATE_CHECKING[] = "Checking the certificate...";
inline constexpr char CERTIFICATE_KEY_MATCHES[] = "The key matches the certificate.";
inline constexpr char BUTTON_CREATE_CERTIFICATE[] = "Cr&eate certificate...";
inline constexpr char SETTING_NOTE[] = "%1: %2";
inline constexpr char ADVANCED_APPLIED[] = "Applied.";
// Promises that nothing was applied, so it fits only a save tried before the settings take effect.
inline constexpr char ADVANCED_SAVE_FAILED[] = "The settings could not be saved to %1; nothing was applied.";

// The certificate maker.
inline constexpr char CERTIFICATE_CAPTION[] = "Create Certificate";
inline constexpr char CERTIFICATE_INTRO[] =
    "A self-signed certificate for this machine (its host name and its addresses), valid for %1 days, is "
    "written with its key to:";
inline constexpr char CERTIFICATE_KEY_PRIVATE[] = "Only you can read the key file.";
inline constexpr char CERTIFICATE_REPLACES[] = "The files there now are replaced.";
inline constexpr char CERTIFICATE_KEY_GROUP[] = "Key";
// The curve here and the key size below are plain text; a change to the keys that are made must be
// repeated in both.
inline constexpr char RADIO_KEY_EC[] = "&EC P-256 (small and fast; every current client)";
inline constexpr char RADIO_KEY_RSA[] = "&RSA 3072 (for clients without elliptic curves)";
inline constexpr char BUTTON_CREATE[] = "Create";
inline constexpr char CERTIFICATE_CREATING[] = "Creating the certificate...";
inline constexpr char CERTIFICATE_MADE_CAPTION[] = "Certificate created";
// %3 is the certificate's path and %4 the key's. Fill all four in one arg call: with chained
// calls, a path that itself contains something like "%4" would be taken for a marker.
inline constexpr char CERTIFICATE_MADE[] =
    "The certificate for %1 (%2) is in\n%3\nand its key in\n%4\n\nNo authority has signed it: a client that connects "
    "with TLS asks once whether to trust it (curl and lftp are given the certificate file to trust instead). "
    "Press OK or Apply to let the server use it.";
inline constexpr char CERTIFICATE_FAILED_CAPTION[] = "Certificate not created";
// The full stop is already here, so the reason goes in without one.
inline constexpr char CERTIFICATE_FAILED[] = "The certificate could not be created: %1.";

// Security page and its address dialog.
inline constexpr char BLOCKED_LABEL[] = "Block the following IP addresses:";
// The mnemonics of this page are all different, A, E, R, B, D, T, M and L for lifting a ban, which
// is why the second set of buttons marks later letters.
inline constexpr char BLOCKED_ADD[] = "&Add";
inline constexpr char BLOCKED_EDIT[] = "&Edit";
inline constexpr char BLOCKED_REMOVE[] = "&Remove";
inline constexpr char BLOCK_ALL[] = "&Block all IP addresses except:";
inline constexpr char ALLOWED_ADD[] = "A&dd";
inline constexpr char ALLOWED_EDIT[] = "Edi&t";
inline constexpr char ALLOWED_REMOVE[] = "Re&move";
inline constexpr char ALLOWED_NAME[] = "Allowed IP addresses";
inline constexpr char LOCAL_ADDRESS_LABEL[] = "Local IP Address %1:";
inline constexpr char LOCAL_ADDRESS_LINE[] = "Local IP Adress %1: %2";
inline constexpr char ADDRESS_ADD_CAPTION[] = "Add IP address";
inline constexpr char ADDRESS_EDIT_CAPTION[] = "Edit IP address";
inline constexpr char ADDRESS_LABEL[] = "Enter an IP address:";

// Security page: the bans after failed logins, under the two lists.
inline constexpr char LABEL_BANS[] = "Banned after failed logins:";
inline constexpr char COLUMN_BAN_ADDRESS[] = "Address";
inline constexpr char COLUMN_BAN_ENDS[] = "Ends at";
inline constexpr char BUTTON_LIFT_BAN[] = "&Lift ban";
// A QDateTime pattern, not a shown text. Case matters: MM is the month, mm the minutes, HH the
// 24-hour clock. With the largest unit first and fixed widths, sorting the column as text also
// sorts it by time.
inline constexpr char BAN_ENDS_FORMAT[] = "yyyy-MM-dd HH:mm:ss";

// About box. The credit lines: blank ones are empty, the application's
// name and the version line take the two marked places.
inline constexpr char ABOUT_CAPTION[] = "FTP Server Aboutbox - Version 1.0 Build 012";
// Named markers, which QString::arg leaves alone because it looks for numbers. The credit lines
// refer to these constants, so a marker and its line cannot drift apart.
inline constexpr char CREDIT_APP_NAME[] = "%AppName%";
inline constexpr char CREDIT_VERSION[] = "%Version%";
inline constexpr const char* CREDIT_LINES[] = {
    "A long time ago",
    "",
    "in a galaxy far far away",
    "",
    "this application was programmed by",
    "",
    "Quorix",
    "",
    "",
    CREDIT_APP_NAME,
    CREDIT_VERSION,
    "",
    "",
    "May the source be with you",
    "Quorix Software Solutions",
    "",
};
// Takes the version as an argument, while ABOUT_CAPTION has its version written into the text and
// changes only by editing it.
inline constexpr char ABOUT_VERSION[] = "Version %1";

// The kilobyte text of the statistics page and the status bar.
inline constexpr char KILOBYTES[] = "%1 KB";
} // namespace ViewText
