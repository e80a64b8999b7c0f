/*
 * Holds the table with a row for each setting, and works out from it the defaults, the parsing,
 * the formatting and the descriptions. A row's m_Field is a variant of pointers to members of
 * CAppSettings: its index gives the kind, and visiting it reaches the value whatever its type.
 * Text comes in through ReadSettingValue, which checks a value before it stores it and leaves the
 * record unchanged when it refuses. CAppSettings' constructor fills a record from the rows, and
 * the functions that describe or compare defaults build such a fresh record to get them.
 */
#include "settings/SettingsTable.h"

#include "common/AsciiText.h"
#include "engine/ServerSettings.h"
#include "filter/AddressFilter.h"
#include "filter/AutoBan.h"
#include "log/LogFile.h"
#include "platform/FileSystem.h"
#include "platform/LocalSocket.h"
#include "platform/LocalUser.h"
#include "settings/ConfigurationCheck.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace {

// The limits are 64 bits wide, like a row's range and a parsed number, so values just beyond 32
// bits can still be compared.
constexpr int64_t INT32_LOWEST = std::numeric_limits<int32_t>::min();
constexpr int64_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();
constexpr int64_t HIGHEST_PORT = 65535;
constexpr int64_t HIGHEST_FAILED_LOGIN_DELAY_MS = 60000;
// A value is shown in a message up to this many characters.
constexpr size_t SHOWN_VALUE_LENGTH = 40;

// The programs' bits say who reads a setting; the added page or placement bit picks the rows that
// CSettingsStore saves together.
constexpr uint8_t PAGE = SETTING_BOTH | SETTING_PAGE;
constexpr uint8_t WINDOW_PAGE = SETTING_WINDOW | SETTING_PAGE;
constexpr uint8_t PLACEMENT = SETTING_WINDOW | SETTING_PLACEMENT;

// A value as a trace or a message shows it: no control character, and in a
// message not too long.
std::string Shown(std::string_view strValue, size_t nLength = SHOWN_VALUE_LENGTH)
{
    std::string strShown;
    AppendPrintable(strShown, strValue.substr(0, nLength));
    // The mark shows that something was cut: a value of 45 characters appears as its first 40 and
    // "...". A caller that wants it whole passes the value's own size as nLength.
    if (strValue.size() > nLength)
        strShown += "...";
    return strShown;
}

// One of the checks a text row can name. A check fills strReason only when it refuses, and the
// reason need not name the setting, since ReadSettingValue puts the key in front.
bool IsOneLineOfText(std::string_view strValue, std::string& strReason)
{
    if (!HasControlByte(strValue))
        return true;
    strReason = "it holds a control character (a tab or a line break, say): it goes out as one line of text";
    return false;
}

// Looks at the form alone: whether the path exists is not asked here.
bool IsEmptyOrAbsolutePath(std::string_view strValue, std::string& strReason)
{
    if (strValue.empty() || strValue.front() == '/')
        return true;
    strReason = "it is not an absolute path (one that starts with /)";
    return false;
}

// A socket path's folder must be there when the server starts (it makes
// the socket, not the folder), and the whole path must fit a local socket.
bool IsEmptyOrSocketPath(std::string_view strValue, std::string& strReason)
{
    if (strValue.empty())
        return true;
    // From here on the path is not empty and starts with "/", which the search for the last slash
    // and the call of back() below rely on.
    if (!IsEmptyOrAbsolutePath(strValue, strReason))
        return false;
    const std::string strPath(strValue);
    // The slash is kept, so "/run/quorix-ftpd/node1.sock" gives "/run/quorix-ftpd/" and a socket
    // directly under the root gives "/" and not an empty text.
    const std::string strFolder = strPath.substr(0, strPath.find_last_of('/') + 1);
    SPathInfo folder;
    // The first test that fails names the reason. The file system is asked last, so a path that is
    // too long or names a folder is refused without a lookup. The last branch, with no reason set,
    // is the one that accepts.
    if (strPath.size() > LongestLocalSocketPath())
        strReason = "it is longer than the " + std::to_string(LongestLocalSocketPath()) +
                    " characters a local socket's path can have";
    else if (strPath.back() == '/')
        strReason = "it names a folder, not a socket in it";
    else if (!GetPathInfo(strFolder, folder) || !folder.bFolder)
        strReason = "its folder " + Shown(strFolder, strFolder.size()) + " is not there";
    else
        return true;
    return false;
}

// A user that is not there is a mistake of the settings, found whenever
// they are read (--check-config, the start), not once the server tries to
// become it.
bool IsEmptyOrLocalUser(std::string_view strValue, std::string& strReason)
{
    // Control characters are refused first, so the name can go into the message below as it is.
    if (!IsOneLineOfText(strValue, strReason))
        return false;
    SLocalUser user;
    const std::string strName(strValue);
    // An empty name is accepted before the lookup: it means that the server keeps the user it was
    // started as.
    if (strName.empty() || FindLocalUser(strName, user))
        return true;
    strReason = "no local user is named " + strName + " (adduser --system " + strName + " makes one)";
    return false;
}

// The balancers' addresses, as the address filter's patterns are written.
bool IsPatternList(std::string_view strValue, std::string& strReason)
{
    // Stops at the first entry that is no pattern and quotes it, so a list with two mistakes shows
    // the second only once the first is corrected.
    for (const std::string& strPattern : SplitList(std::string(strValue))) {
        if (!CAddressFilter::IsPattern(strPattern)) {
            strReason =
                "'" + Shown(strPattern) + "' is not an address pattern (an address, or its start followed by '*')";
            return false;
        }
    }
    return true;
}

// These three makers fill an SSetting by position, so their values must follow the order of its
// members. A number has no default text and no check; its range is all that limits it.
constexpr SSetting Number(const char* szKey, int32_t CAppSettings::*pField, int64_t nDefault, int64_t nMin,
                          int64_t nMax, uint8_t nUse, const char* szHelp)
{
    return {szKey, pField, nDefault, "", nMin, nMax, nUse, szHelp, nullptr};
}

// The default is kept as the number 1 or 0, which SetSettingDefault turns back into a bool.
constexpr SSetting Switch(const char* szKey, bool CAppSettings::*pField, bool bDefault, uint8_t nUse,
                          const char* szHelp)
{
    return {szKey, pField, bDefault ? 1 : 0, "", 0, 1, nUse, szHelp, nullptr};
}

// The number default and the range mean nothing for a text and are 0. Without a check, any text is
// accepted, the empty one included.
constexpr SSetting Text(const char* szKey, std::string CAppSettings::*pField, const char* szDefault, uint8_t nUse,
                        const char* szHelp, TextCheck pCheck = nullptr)
{
    return {szKey, pField, 0, szDefault, 0, 0, nUse, szHelp, pCheck};
}

using S = CAppSettings;

// clang-format off
constexpr SSetting SETTINGS[] = {
    Number("Port", &S::m_nPort, DEFAULT_PORT, 0, HIGHEST_PORT, PAGE,
           "TCP port the server listens on; 0: a free port the system chooses (the start line names it)"),
    Number("MaxUsers", &S::m_nMaxUsers, DEFAULT_MAX_USERS, 0, INT32_HIGHEST, PAGE,
           "most clients served at once; one more is refused (0: every client is refused)"),
    Number("Timeout", &S::m_nTimeout, DEFAULT_TIMEOUT_MINUTES, 0, INT32_HIGHEST, PAGE,
           "minutes a client may stay idle before it is disconnected"),
    Text("WelcomeMsg", &S::m_strWelcomeMsg, DEFAULT_WELCOME_MSG, PAGE,
         "greeting sent to every client that connects, after \"220 \"", IsOneLineOfText),
    Text("GoodbyeMsg", &S::m_strGoodbyeMsg, DEFAULT_GOODBYE_MSG, PAGE,
         "text sent to a client that quits", IsOneLineOfText),
    Switch("LaunchOnStartup", &S::m_bLaunchOnStartup, false, WINDOW_PAGE,
           "the window starts when the user logs in"),
    Switch("StartInTray", &S::m_bStartInTray, false, WINDOW_PAGE,
           "the window starts hidden in the tray"),
    Switch("AutoActivate", &S::m_bAutoActivate, false, WINDOW_PAGE,
           "the window starts the server as soon as it opens"),
    Number("LogLevel", &S::m_nLogLevel, LOG_ERROR, LOG_NONE, LOG_TRACE, PAGE,
           "the trace file keeps: 0 nothing (no file), 1 and 2 errors, 3 every command and reply; standard output "
           "shows start, stop and errors, and at 3 everything"),
    Text("AppName", &S::m_strAppName, "Quorix FTP Server", WINDOW_PAGE,
         "the window's caption, also shown in its about box", IsOneLineOfText),
    Switch("BlockAll", &S::m_bBlockAll, false, SETTING_BOTH,
           "1: only addresses on the allow list are admitted; 0: all but those on the block list"),
    Switch("SavePosition", &S::m_bSavePosition, true, SETTING_WINDOW,
           "the window keeps its place and size from one run to the next"),
    Number("FrameStatus", &S::m_nFrameStatus, -1, -1, 3, PLACEMENT,
           "the window's saved state (1 normal, 2 minimised, 3 maximised; -1 none), written when it closes"),
    Number("FrameTop", &S::m_nFrameTop, -1, INT32_LOWEST, INT32_HIGHEST, PLACEMENT,
           "top edge of the window's saved place, written when it closes"),
    Number("FrameLeft", &S::m_nFrameLeft, -1, INT32_LOWEST, INT32_HIGHEST, PLACEMENT,
           "left edge of the window's saved place, written when it closes"),
    Number("FrameBottom", &S::m_nFrameBottom, -1, INT32_LOWEST, INT32_HIGHEST, PLACEMENT,
           "bottom edge of the window's saved place, written when it closes"),
    Number("FrameRight", &S::m_nFrameRight, -1, INT32_LOWEST, INT32_HIGHEST, PLACEMENT,
           "right edge of the window's saved place, written when it closes"),
    Number("FailedLoginDelay", &S::m_nFailedLoginDelay, DEFAULT_FAILED_LOGIN_DELAY_MS, 0,
           HIGHEST_FAILED_LOGIN_DELAY_MS, SETTING_BOTH,
           "milliseconds before a refused password is answered: one guess per pause and connection"),
    Number("LoginTimeout", &S::m_nLoginTimeout, DEFAULT_LOGIN_TIMEOUT_SECONDS, 0, INT32_HIGHEST, SETTING_BOTH,
           "seconds a connection may stay without logging in, whatever it sends; 0: no limit"),
    Number("AutoBanFailures", &S::m_nAutoBanFailures, DEFAULT_AUTO_BAN_FAILURES, 0, CAutoBan::MAX_FAILURES,
           SETTING_BOTH,
           "failed logins (wrong password, unknown user, disabled account) from one address within AutoBanWindow "
           "that ban it; 0: no bans, and those in force are lifted"),
    Number("AutoBanWindow", &S::m_nAutoBanWindow, DEFAULT_AUTO_BAN_WINDOW_S, 1, CAutoBan::MAX_WINDOW_SECONDS,
           SETTING_BOTH, "seconds over which the failed logins of an address are counted"),
    Number("AutoBanDuration", &S::m_nAutoBanDuration, DEFAULT_AUTO_BAN_DURATION_S, 1,
           CAutoBan::MAX_DURATION_SECONDS, SETTING_BOTH,
           "seconds a ban lasts; a failed login soon after a ban ends bans again for twice as long, up to a day"),
    Number("MaxUsersPerAddress", &S::m_nMaxUsersPerAddress, 0, 0, INT32_HIGHEST, SETTING_BOTH,
           "connections at once from one address (an IPv6 /64); 0: no limit beyond MaxUsers"),
    Number("MaxDownloadKBps", &S::m_nMaxDownloadKBps, 0, 0, INT32_HIGHEST, SETTING_BOTH,
           "KiB/s each connection's downloads (RETR) may take; 0: no cap"),
    Number("MaxUploadKBps", &S::m_nMaxUploadKBps, 0, 0, INT32_HIGHEST, SETTING_BOTH,
           "KiB/s each connection's uploads (STOR, APPE) may take; 0: no cap"),
    Number("TotalDownloadKBps", &S::m_nTotalDownloadKBps, 0, 0, INT32_HIGHEST, SETTING_BOTH,
           "KiB/s all downloads together may take; 0: no cap"),
    Number("TotalUploadKBps", &S::m_nTotalUploadKBps, 0, 0, INT32_HIGHEST, SETTING_BOTH,
           "KiB/s all uploads together may take; 0: no cap"),
    Switch("Extensions", &S::m_bExtensions, false, SETTING_BOTH,
           "1: the extended commands (FEAT, EPSV, EPRT, MLSD, MLST, SIZE, MDTM, ...) and the RFC replies"),
    Text("TlsCertificate", &S::m_strTlsCertificate, "", SETTING_BOTH,
         "PEM file with the certificate and its chain; with TlsKey, AUTH TLS is offered"),
    Text("TlsKey", &S::m_strTlsKey, "", SETTING_BOTH,
         "PEM file with the certificate's key, without a passphrase"),
    Switch("RequireTls", &S::m_bRequireTls, false, SETTING_BOTH,
           "1: no login before AUTH TLS and no data connection without PROT P (with TLS off: no login at all)"),
    Switch("TlsRequireSessionReuse", &S::m_bTlsRequireSessionReuse, false, SETTING_BOTH,
           "1: a data connection's TLS session must resume the control connection's"),
    Number("PassivePortMin", &S::m_nPassivePortMin, 0, 0, HIGHEST_PORT, SETTING_BOTH,
           "lowest port of passive data connections, for a firewall (0 with PassivePortMax 0: any)"),
    Number("PassivePortMax", &S::m_nPassivePortMax, 0, 0, HIGHEST_PORT, SETTING_BOTH,
           "highest port of passive data connections"),
    Text("PassiveAddress", &S::m_strPassiveAddress, "", SETTING_BOTH,
         "IPv4 address PASV announces to clients outside private networks (behind NAT); empty: the local address"),
    Text("ListenAddresses", &S::m_strListenAddresses, "", SETTING_BOTH,
         "addresses to listen on, separated by commas or spaces, IPv4 or IPv6 (:: all IPv6); empty: all IPv4"),
    Text("ProxyProtocolFrom", &S::m_strProxyProtocolFrom, "", SETTING_BOTH,
         "load balancers (addresses or patterns such as 10.0.0.*, separated by commas or spaces) whose "
         "connections must begin with a PROXY header naming the client (HAProxy's send-proxy, send-proxy-v2); "
         "empty: none", IsPatternList),
    Switch("ProxyProtocolOnData", &S::m_bProxyProtocolOnData, false, SETTING_BOTH,
           "1: the balancers put a PROXY header before passive data connections too (send-proxy on the passive "
           "ports), checked against the session's client; 0: a data connection from the session's balancer is "
           "taken as its client's"),
    Text("TraceFile", &S::m_strTraceFile, "", SETTING_HEADLESS,
         "the trace file; empty: ftptrace.txt in the data folder (/var/log/quorix-ftpd/ when installed)",
         IsEmptyOrAbsolutePath),
    Text("ControlSocket", &S::m_strControlSocket, "", SETTING_HEADLESS,
         "the local socket (mode 0600) through which the ban commands (quorix-ftpd ban list, ban remove) reach "
         "the running server; empty: quorix-ftpd.sock in the data folder; servers that share a data folder each "
         "need their own (say /run/quorix-ftpd/node1.sock)", IsEmptyOrSocketPath),
    Text("RunAsUser", &S::m_strRunAsUser, "", SETTING_HEADLESS,
         "local user the files are served as: started as root, quorix-ftpd binds its port, opens its files, then "
         "becomes this user; empty: the user it is started as", IsEmptyOrLocalUser),
};
// clang-format on

std::string_view Trimmed(std::string_view strText)
{
    // Only spaces and tabs count. For " \t42 " the first other character is at 2 and the last at
    // 3, which gives a length of 2 and the text "42". A text of blanks alone gives an empty view.
    const size_t nFirst = strText.find_first_not_of(" \t");
    if (nFirst == std::string_view::npos)
        return {};
    return strText.substr(nFirst, strText.find_last_not_of(" \t") - nFirst + 1);
}

// Returns FALSE for text that is no number. A number too large for every row returns TRUE with
// bTooLarge set and nValue left as it was, so the caller can call it out of range and must look at
// bTooLarge before it uses nValue.
bool ParseWholeNumber(std::string_view strText, int64_t& nValue, bool& bTooLarge)
{
    bTooLarge = false;
    std::string_view digits = strText;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    const bool bNegative = !digits.empty() && digits.front() == '-';
    if (bNegative)
        digits.remove_prefix(1);
    // A sign alone leaves nothing behind it and is refused here. Since only digits get past this
    // line, from_chars uses up the whole text and its end pointer needs no check.
    if (digits.empty() || !AllAsciiDigits(digits))
        return false;
    uint64_t nMagnitude = 0;
    auto [pEnd, error] = std::from_chars(digits.data(), digits.data() + digits.size(), nMagnitude);
    (void)pEnd;
    // Every range lies within 32 bits; anything beyond is out of all of them.
    if (error == std::errc::result_out_of_range || nMagnitude > static_cast<uint64_t>(INT32_HIGHEST) + 1) {
        bTooLarge = true;
        return true;
    }
    // The magnitude is made signed before it is negated; negating the unsigned value would wrap
    // round to a huge one.
    nValue = bNegative ? -static_cast<int64_t>(nMagnitude) : static_cast<int64_t>(nMagnitude);
    return true;
}

// 1 or 0 for the words a switch takes, -1 for anything else.
int ParseSwitch(std::string_view strText)
{
    static constexpr const char* ON_WORDS[] = {"1", "true", "yes", "on"};
    static constexpr const char* OFF_WORDS[] = {"0", "false", "no", "off"};
    for (const char* szWord : ON_WORDS)
        if (EqualsNoCase(strText, szWord))
            return 1;
    for (const char* szWord : OFF_WORDS)
        if (EqualsNoCase(strText, szWord))
            return 0;
    return -1;
}

// The end of a refusal message. A switch lists its words as well, which DescribeSettingType leaves
// out; a number gives its range, as in "Port: 0 to 65535".
std::string Allowed(const SSetting& setting)
{
    if (setting.Kind() == ESettingKind::SWITCH)
        return std::string(setting.m_szKey) + ": 0 or 1; true/false, yes/no and on/off are read too";
    return std::string(setting.m_szKey) + ": " + DescribeSettingType(setting);
}

} // namespace

ESettingKind SSetting::Kind() const
{
    // Indexed by the variant's active alternative, so the order here must be that of the
    // alternatives of m_Field. Reordering one without the other would parse values as the wrong
    // kind.
    static constexpr ESettingKind KINDS[] = {ESettingKind::NUMBER, ESettingKind::SWITCH, ESettingKind::TEXT};
    return KINDS[m_Field.index()];
}

// The span covers a constant array that lasts as long as the program, so rows may be kept by
// pointer, as SaveSettings does.
std::span<const SSetting> SettingsTable()
{
    return SETTINGS;
}

// Compares with regard to case, so "port" is not found and gives nullptr.
const SSetting* FindSetting(std::string_view strKey)
{
    for (const SSetting& setting : SETTINGS)
        if (strKey == setting.m_szKey)
            return &setting;
    return nullptr;
}

const SSetting& SettingOf(SettingField field)
{
    // Two variants are equal only when they hold the same alternative and the same member pointer,
    // so one field cannot match another of the same type.
    for (const SSetting& setting : SETTINGS)
        if (setting.m_Field == field)
            return setting;
    // Every field of the record has its row (the settings tests walk them).
    std::abort();
}

// The table is a compile-time constant, so a record built while other globals are still being set
// up gets its defaults too.
CAppSettings::CAppSettings()
{
    for (const SSetting& setting : SETTINGS)
        SetSettingDefault(setting, *this);
}

// Takes one value from text to the record, in a branch for each kind: text, switch, number. The
// field is assigned only after every check has passed; on FALSE the record is as before and
// strReason says why.
bool ReadSettingValue(const SSetting& setting, std::string_view strText, CAppSettings& settings, std::string& strReason)
{
    const std::string strKey = setting.m_szKey;
    const std::string strAssignment = strKey + "=" + Shown(strText);
    // Text is handled before any trimming, so blanks at its ends are kept and an empty text is a
    // value. Only the row's own check can refuse it.
    if (auto* pText = std::get_if<std::string CAppSettings::*>(&setting.m_Field)) {
        std::string strWhy;
        if (setting.m_pCheck && !setting.m_pCheck(strText, strWhy)) {
            strReason = strKey + " is not usable: " + strWhy;
            return false;
        }
        settings.*(*pText) = std::string(strText);
        return true;
    }
    const std::string_view strValue = Trimmed(strText);
    // A switch or number needs something after the "=": "Port=" is an error and does not count as
    // 0, which would be a valid port setting.
    if (strValue.empty()) {
        strReason = strKey + " has no value (" + Allowed(setting) + ")";
        return false;
    }
    if (auto* pSwitch = std::get_if<bool CAppSettings::*>(&setting.m_Field)) {
        const int nSwitch = ParseSwitch(strValue);
        if (nSwitch < 0) {
            strReason = strAssignment + " is not a switch (" + Allowed(setting) + ")";
            return false;
        }
        settings.*(*pSwitch) = nSwitch == 1;
        return true;
    }
    int64_t nValue = 0;
    bool bTooLarge = false;
    if (!ParseWholeNumber(strValue, nValue, bTooLarge)) {
        strReason = strAssignment + " is not a whole number (" + Allowed(setting) + ")";
        return false;
    }
    // bTooLarge must count as well, because nValue is still 0 then and 0 lies within many rows'
    // ranges: without it "99999999999" would be taken as 0. A plain case is Port=70000, refused as
    // above 65535.
    if (bTooLarge || nValue < setting.m_nMin || nValue > setting.m_nMax) {
        strReason = strAssignment + " is out of range (" + Allowed(setting) + ")";
        return false;
    }
    // Text and switches have returned by now, so the field holds the number alternative and
    // std::get does not throw. The value has passed the row's range, so narrowing it to 32 bits
    // loses nothing.
    settings.*std::get<int32_t CAppSettings::*>(setting.m_Field) = static_cast<int32_t>(nValue);
    return true;
}

// Puts the text through the same checks as a settings file, but into a record that is thrown away,
// so a caller can test an entry before it changes anything.
bool CheckSettingText(std::string_view strKey, std::string_view strText, std::string& strReason)
{
    const SSetting* pSetting = FindSetting(strKey);
    if (!pSetting) {
        strReason = "there is no setting " + Shown(strKey);
        return false;
    }
    CAppSettings scratch;
    return ReadSettingValue(*pSetting, strText, scratch, strReason);
}

// Gives a value in the form ReadSettingValue takes back: text as it is, a switch as "1" or "0", a
// number in decimal.
std::string FormatSettingValue(const SSetting& setting, const CAppSettings& settings)
{
    return std::visit(
        [&settings](auto pField) -> std::string {
            const auto& value = settings.*pField;
            // The type of value is a reference to const; decay_t strips both, and without it
            // neither comparison would match.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                return value;
            else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
                return value ? "1" : "0";
            else
                return std::to_string(value);
        },
        setting.m_Field);
}

// The constructor of CAppSettings calls this for each row, so it must take the default from the
// row itself: building a CAppSettings in here would recurse without end.
void SetSettingDefault(const SSetting& setting, CAppSettings& settings)
{
    std::visit(
        [&](auto pField) {
            auto& value = settings.*pField;
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                value = setting.m_szDefault;
            else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
                value = setting.m_nDefault != 0;
            else
                value = static_cast<int32_t>(setting.m_nDefault);
        },
        setting.m_Field);
}

bool IsSettingDefault(const SSetting& setting, const CAppSettings& settings)
{
    // Comparing the formatted texts serves all three kinds with one line and needs no visit of two
    // fields at once.
    return FormatSettingValue(setting, settings) == FormatSettingValue(setting, CAppSettings());
}

std::string DescribeSettingType(const SSetting& setting)
{
    switch (setting.Kind()) {
    case ESettingKind::SWITCH:
        return "0 or 1";
    case ESettingKind::TEXT:
        return "text";
    case ESettingKind::NUMBER:
        // Numbers go on to the range tests below; the other kinds have returned.
        break;
    }
    // The full range must be tested before the upper end alone, or FrameTop would read
    // "-2147483648 or more". MaxUsers gives "0 or more", and FrameStatus gives "-1 to 3".
    if (setting.m_nMin == INT32_LOWEST && setting.m_nMax == INT32_HIGHEST)
        return "any whole number";
    if (setting.m_nMax == INT32_HIGHEST)
        return std::to_string(setting.m_nMin) + " or more";
    return std::to_string(setting.m_nMin) + " to " + std::to_string(setting.m_nMax);
}

std::string DescribeSettingDefault(const SSetting& setting)
{
    const std::string strDefault = FormatSettingValue(setting, CAppSettings());
    // SettingsMarkdownTable compares with this very word to leave it out of code style, so the two
    // must change together.
    return strDefault.empty() ? "empty" : strDefault;
}

// Builds one line in the table's order, such as "MaxDownloadKBps=0, MaxUploadKBps=0", from the
// values passed in, whether they are defaults or not.
std::string DescribeSettingsInForce(const CAppSettings& settings, uint8_t nProgram)
{
    std::string strLine;
    for (const SSetting& setting : SETTINGS) {
        // The window's saved placement is left out even when the program reads it.
        if (!setting.IsUsedBy(nProgram) || (setting.m_nUse & SETTING_PLACEMENT) != 0)
            continue;
        std::string strValue = FormatSettingValue(setting, settings);
        // Quotes make an empty text and blanks at the ends visible. The value's own size is given
        // as the length, so Shown filters it but does not cut it.
        if (setting.Kind() == ESettingKind::TEXT)
            strValue = "\"" + Shown(strValue, strValue.size()) + "\"";
        strLine += (strLine.empty() ? "" : ", ") + std::string(setting.m_szKey) + "=" + strValue;
    }
    return strLine;
}
