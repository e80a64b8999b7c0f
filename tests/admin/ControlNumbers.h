#pragma once

// The numbers of the window's controls, menus and commands, written out as
// the tests expect them. The tests find controls by these, not by the
// product's own constants, so that a wrong number in the product fails.
namespace Ids {
// The main window, its bars and commands.
inline constexpr int AFX_IDW_TOOLBAR = 59392;
inline constexpr int IDC_VIEW_AREA = 1003;
inline constexpr int ID_SERVER_START = 32772;
inline constexpr int ID_SERVER_STOP = 32773;
inline constexpr int ID_APP_EXIT = 32774;
inline constexpr int ID_APP_ABOUT = 32775;
inline constexpr int ID_USER_ACCOUNTS = 32776;
inline constexpr int ID_ACCOUNT_WIZARD = 32796;
inline constexpr int ID_ADVANCED_SETTINGS = 32797;
inline constexpr int ID_VIEW_TRACE = 32783;
inline constexpr int ID_VIEW_ONLINE_USERS = 32784;
inline constexpr int ID_VIEW_CONFIGURATION = 32785;
inline constexpr int ID_VIEW_STATISTICS = 32793;
inline constexpr int ID_VIEW_SECURITY = 32794;
inline constexpr int IDC_SIZE_GRIP = 59393;
// Trace, statistics and online users pages.
inline constexpr int ID_TRACE_CLEAR = 32787;
inline constexpr int IDC_COUNTERS_LIST = 1062;
inline constexpr int IDC_ONLINE_USERS_LIST = 1001;
inline constexpr int IDR_ONLINE_USERS_MENU = 155;
inline constexpr int ID_KICK_USERS = 32790;
inline constexpr int ID_EDIT_USER_ACCOUNT = 1027;
inline constexpr int ID_BLOCK_ADDRESS = 32792;
// Configuration page.
inline constexpr int IDC_PORT = 1033;
inline constexpr int IDC_MAX_USERS = 1036;
inline constexpr int IDC_TIMEOUT = 1037;
inline constexpr int IDC_WELCOME_MSG = 1038;
inline constexpr int IDC_GOODBYE_MSG = 1040;
inline constexpr int IDC_LAUNCH_ON_STARTUP = 1034;
inline constexpr int IDC_START_IN_TRAY = 1035;
inline constexpr int IDC_AUTO_ACTIVATE = 1043;
inline constexpr int IDC_LOG_LEVEL = 2014;
inline constexpr int IDC_APP_NAME = 1077;
inline constexpr int IDC_VIEW_LOG = 1058;
inline constexpr int IDC_CLEAR_LOG = 1059;
inline constexpr int IDC_APPLY = 1060;
// Security page and its address dialog.
inline constexpr int IDC_BLOCKED_LABEL = 1044;
inline constexpr int IDC_BLOCKED_LIST = 1065;
inline constexpr int IDC_BLOCKED_ADD = 1066;
inline constexpr int IDC_BLOCKED_EDIT = 1068;
inline constexpr int IDC_BLOCKED_REMOVE = 1067;
inline constexpr int IDC_BLOCK_ALL = 1070;
inline constexpr int IDC_ALLOWED_LIST = 1069;
inline constexpr int IDC_ALLOWED_ADD = 1071;
inline constexpr int IDC_ALLOWED_EDIT = 1073;
inline constexpr int IDC_ALLOWED_REMOVE = 1072;
inline constexpr int IDC_LOCAL_ADDRESS_1 = 1048;
inline constexpr int IDC_BANS_LABEL = 1074;
inline constexpr int IDC_BANS_LIST = 1075;
inline constexpr int IDC_LIFT_BAN = 1076;
inline constexpr int IDC_ADDRESS_EDIT = 1071;
// User accounts dialog, its two small dialogs and the wizard.
inline constexpr int IDC_USERS_LIST = 1032;
inline constexpr int IDC_ADD_USER = 1017;
inline constexpr int IDC_EDIT_USER = 1027;
inline constexpr int IDC_DELETE_USER = 1029;
inline constexpr int IDC_ACCOUNT_WIZARD = 1076;
inline constexpr int IDC_PASSWORD = 1013;
inline constexpr int IDC_DISABLE_ACCOUNT = 1030;
inline constexpr int IDC_GRANTS_LIST = 1003;
inline constexpr int IDC_ADD_GRANT = 1018;
inline constexpr int IDC_EDIT_GRANT = 1022;
inline constexpr int IDC_DELETE_GRANT = 1024;
inline constexpr int IDC_SET_HOME = 1023;
inline constexpr int IDC_NEW_USER_NAME = 1028;
inline constexpr int IDC_FOLDER_PATH = 1020;
inline constexpr int IDC_FOLDER_VIRTUAL = 1046;
inline constexpr int IDC_FOLDER_ALIAS = 1047;
inline constexpr int IDC_ALLOW_DOWNLOAD = 1053;
inline constexpr int IDC_ALLOW_UPLOAD = 1054;
inline constexpr int IDC_ALLOW_RENAME = 1055;
inline constexpr int IDC_ALLOW_DELETE = 1056;
inline constexpr int IDC_ALLOW_CREATE_DIR = 1057;
inline constexpr int IDC_WIZARD_NAME = 1019;
inline constexpr int IDC_WIZARD_PASSWORD = 1013;
inline constexpr int IDC_WIZARD_CONFIRM = 1021;
inline constexpr int IDC_WIZARD_HOME_DIR = 1075;
// Advanced settings dialog and the certificate maker's question.
inline constexpr int IDD_ADVANCED_SETTINGS = 170;
inline constexpr int IDD_CREATE_CERTIFICATE = 171;
inline constexpr int IDC_ADVANCED_TABS = 1100;
inline constexpr int IDC_TLS_CERTIFICATE = 1101;
inline constexpr int IDC_TLS_CERTIFICATE_BROWSE = 1102;
inline constexpr int IDC_TLS_KEY = 1103;
inline constexpr int IDC_TLS_KEY_BROWSE = 1104;
inline constexpr int IDC_REQUIRE_TLS = 1105;
inline constexpr int IDC_TLS_SESSION_REUSE = 1106;
inline constexpr int IDC_CERTIFICATE_STATUS = 1107;
inline constexpr int IDC_CREATE_CERTIFICATE = 1108;
inline constexpr int IDC_EXTENSIONS = 1110;
inline constexpr int IDC_EXTENSIONS_NOTE = 1111;
inline constexpr int IDC_LISTEN_ADDRESSES = 1120;
inline constexpr int IDC_PASSIVE_PORT_MIN = 1121;
inline constexpr int IDC_PASSIVE_PORT_MAX = 1122;
inline constexpr int IDC_PASSIVE_ADDRESS = 1123;
inline constexpr int IDC_PROXY_PROTOCOL_FROM = 1124;
inline constexpr int IDC_PROXY_PROTOCOL_ON_DATA = 1125;
inline constexpr int IDC_FAILED_LOGIN_DELAY = 1130;
inline constexpr int IDC_LOGIN_TIMEOUT = 1131;
inline constexpr int IDC_AUTO_BAN_FAILURES = 1132;
inline constexpr int IDC_AUTO_BAN_WINDOW = 1133;
inline constexpr int IDC_AUTO_BAN_DURATION = 1134;
inline constexpr int IDC_MAX_USERS_PER_ADDRESS = 1135;
inline constexpr int IDC_MAX_DOWNLOAD_KBPS = 1136;
inline constexpr int IDC_MAX_UPLOAD_KBPS = 1137;
inline constexpr int IDC_TOTAL_DOWNLOAD_KBPS = 1138;
inline constexpr int IDC_TOTAL_UPLOAD_KBPS = 1139;
inline constexpr int IDC_ADVANCED_APPLIED = 1150;
inline constexpr int IDC_CERTIFICATE_FILES = 1160;
inline constexpr int IDC_KEY_EC = 1161;
inline constexpr int IDC_KEY_RSA = 1162;
// A field's reason: its number plus 100.
inline constexpr int REASON_OFFSET = 100;
inline constexpr int IDC_DIALOG_OK = 1;
inline constexpr int IDC_DIALOG_CANCEL = 2;
inline constexpr int IDC_DIALOG_APPLY = 12321;
} // namespace Ids
