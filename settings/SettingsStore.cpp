/*
 * Reads, checks and writes an INI settings file, and copies its values into the records the engine
 * takes. Reading looks at the file in two ways: a scan of the raw text gives lines, groups and
 * keys with their line numbers, and QSettings gives the values with quotes and escapes resolved,
 * which the settings table's rows then check. Values are read only when the layout check has found
 * the [Settings] group. Writing opens a section for one operation, puts the values into it and
 * then syncs, and the sync decides the result.
 */
#include "settings/SettingsStore.h"

#include "platform/AtomicFile.h"
#include "platform/SystemError.h"
#include "settings/IniScan.h"
#include "settings/NameSuggestion.h"
#include "settings/Places.h"
#include "settings/SettingsTable.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <set>

namespace {
// The length is passed along because a string_view need not end with a null character.
QString ToQString(std::string_view strText)
{
    return QString::fromUtf8(strText.data(), static_cast<qsizetype>(strText.size()));
}

// Holds the file open on its section for one operation.
class CSection
{
public:
    explicit CSection(const std::string& strFile) : m_settings(QString::fromStdString(strFile), QSettings::IniFormat)
    {
        // The group stays open as long as the object lives, so keys are given without the
        // "Settings/" prefix.
        m_settings.beginGroup(QString::fromLatin1(SETTINGS_SECTION));
    }
    QSettings& operator*() { return m_settings; }

    bool Sync()
    {
        // setValue only changes QSettings' memory; sync writes the file, so the status is asked
        // for afterwards. Without this call a failed write would go unreported.
        m_settings.sync();
        return m_settings.status() == QSettings::NoError;
    }

private:
    QSettings m_settings;
};

// A value as the store holds it, in the file's own quoting and escapes.
std::string ReadText(QSettings& settings, const std::string& strKey)
{
    // A key that is not in the file gives an invalid QVariant, which reads as an empty text below.
    const QVariant value = settings.value(ToQString(strKey));
    // Our own writer quotes texts; a hand-edited text with a comma but no
    // quotes comes back as a list, which would otherwise read as empty.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

// Numbers and switches are stored as integers. FormatSettingValue gives a switch as "1" or "0", so
// toInt works for both kinds.
void Put(QSettings& settings, const SSetting& setting, const CAppSettings& values)
{
    const QString strKey = QString::fromLatin1(setting.m_szKey);
    const std::string strValue = FormatSettingValue(setting, values);
    if (setting.Kind() == ESettingKind::TEXT)
        settings.setValue(strKey, QString::fromStdString(strValue));
    else
        settings.setValue(strKey, QString::fromStdString(strValue).toInt());
}

// The names SuggestName may propose for an unknown key. The views point at the table's own key
// texts, so they outlive the vector.
std::vector<std::string_view> AllKeys()
{
    std::vector<std::string_view> keys;
    for (const SSetting& setting : SettingsTable())
        keys.emplace_back(setting.m_szKey);
    return keys;
}

// Builds the problems of one file.
class CReport
{
public:
    explicit CReport(SSettingsRead& read) : m_Read(read) {}

    void Error(int nLine, std::string strText) { Add(nLine, std::move(strText), true); }
    void Note(int nLine, std::string strText) { Add(nLine, std::move(strText), false); }

private:
    void Add(int nLine, std::string strText, bool bError)
    {
        // The file name is copied into each problem, so m_strFile must be set before the first
        // report.
        m_Read.m_Problems.push_back({m_Read.m_strFile, nLine, std::move(strText), bError});
    }
    SSettingsRead& m_Read;
};

// Called for a setting the reading program does not use, so a row the window uses means that
// quorix-ftpd is reading, and the other way round.
std::string OtherProgramNote(const SSetting& setting)
{
    const std::string strKey = setting.m_szKey;
    if (setting.IsUsedBy(SETTING_WINDOW))
        return strKey + " is a setting of the window (quorix-ftp-server): quorix-ftpd does not read it";
    return strKey + " is a setting of quorix-ftpd: the window does not read it";
}

// The file's layout: lines that are nothing, groups other than [Settings],
// values outside it. TRUE when there is a [Settings] group.
bool CheckLayout(const SIniScan& scan, CReport& report)
{
    for (const SIniScan::SBadLine& bad : scan.m_BadLines)
        report.Error(bad.m_nLine, "'" + bad.m_strText.substr(0, 40) +
                                      "' is neither a setting (Name=value) nor a group ([Settings])");
    // Both are kept for the end: bHasSettings is the result, and bMisspelt holds back the general
    // message when a group's own message has already suggested [Settings].
    bool bHasSettings = false;
    bool bMisspelt = false;
    for (size_t n = 0; n < scan.m_Groups.size(); ++n) {
        const SIniScan::SGroup& group = scan.m_Groups[n];
        if (group.m_strName == SETTINGS_SECTION) {
            bHasSettings = true;
            continue;
        }
        // An entry carries the index of its group in m_Groups, so counting the matches tells the
        // user how many values are lost under the wrong heading.
        int nValues = 0;
        for (const SIniScan::SEntry& entry : scan.m_Entries)
            nValues += entry.m_nGroup == static_cast<int>(n) ? 1 : 0;
        const std::string_view candidates[] = {SETTINGS_SECTION};
        const bool bNear = !SuggestName(group.m_strName, candidates).empty();
        bMisspelt = bMisspelt || bNear;
        report.Error(group.m_nLine, "[" + group.m_strName + "] is not the group of the settings" +
                                        (bNear ? " (did you mean [Settings]?)" : " ([Settings])") + ": the " +
                                        std::to_string(nValues) + (nValues == 1 ? " value" : " values") + " under it " +
                                        (nValues == 1 ? "is" : "are") + " not read");
    }
    for (const SIniScan::SEntry& entry : scan.m_Entries) {
        // A negative group index marks an entry that stands before the first group. These are
        // reported one by one only when [Settings] exists; otherwise the single message below
        // covers them.
        if (entry.m_nGroup < 0 && bHasSettings)
            report.Error(entry.m_nLine, entry.m_strKey + " is outside the [Settings] group: it is not read");
    }
    // A misspelt [Settings] has said it all.
    if (!bHasSettings && !bMisspelt) {
        std::string strText = "no [Settings] group: nothing in this file is read";
        if (!scan.m_Entries.empty() && scan.m_Entries.front().m_nGroup < 0)
            strText += " (put a line [Settings] above line " + std::to_string(scan.m_Entries.front().m_nLine) + ")";
        report.Error(0, strText);
    }
    return bHasSettings;
}

// Takes keys and line numbers from the scan and the values from QSettings. The file is thus opened
// a second time here, after Read has read its text.
void ReadValues(const SIniScan& scan, const std::string& strFile, uint8_t nProgram, SSettingsRead& read,
                CReport& report)
{
    QSettings file(QString::fromStdString(strFile), QSettings::IniFormat);
    file.beginGroup(QString::fromLatin1(SETTINGS_SECTION));
    const std::vector<std::string_view> keys = AllKeys();
    for (const SIniScan::SEntry& entry : scan.m_Entries) {
        // The negative index must be ruled out first, because the cast would turn it into a huge
        // subscript.
        if (entry.m_nGroup < 0 || scan.m_Groups[static_cast<size_t>(entry.m_nGroup)].m_strName != SETTINGS_SECTION)
            continue;
        const SSetting* pSetting = FindSetting(entry.m_strKey);
        // An unknown key is not entered in m_Lines, so when it is repeated each occurrence is
        // reported as unknown and none as set again.
        if (!pSetting) {
            const std::string strNear = SuggestName(entry.m_strKey, keys);
            report.Error(entry.m_nLine, "unknown setting " + entry.m_strKey +
                                            (strNear.empty() ? "" : " (did you mean " + strNear + "?)"));
            continue;
        }
        // LineOf gives 0 for a key not met yet. m_Lines keeps the first line, so a third
        // occurrence names the first one too.
        if (const int nFirst = read.LineOf(entry.m_strKey); nFirst != 0) {
            report.Error(entry.m_nLine, entry.m_strKey + " is set again (first on line " + std::to_string(nFirst) +
                                            "): only the last one would count");
            continue;
        }
        // Recorded before the check of the program, so a repeated key of the other program is
        // reported as well, and before the value is read, so a key with a wrong value still has
        // its line.
        read.m_Lines[entry.m_strKey] = entry.m_nLine;
        if (!pSetting->IsUsedBy(nProgram)) {
            report.Note(entry.m_nLine, OtherProgramNote(*pSetting));
            continue;
        }
        std::string strReason;
        // ReadSettingValue leaves the record alone when it refuses a value, so the setting keeps
        // the default that CAppSettings' constructor gave it.
        if (!ReadSettingValue(*pSetting, ReadText(file, entry.m_strKey), read.m_Values, strReason))
            report.Error(entry.m_nLine, strReason);
    }
}
} // namespace

ServerSettings ToServerSettings(const CAppSettings& settings)
{
    ServerSettings server;
    // The cast needs a port that is not negative; the table's range of 0 to 65535 ensures that for
    // values that came through Read.
    server.m_nPort = static_cast<uint32_t>(settings.m_nPort);
    server.m_nMaxUsers = settings.m_nMaxUsers;
    server.m_nTimeout = settings.m_nTimeout;
    server.m_strWelcomeMsg = settings.m_strWelcomeMsg;
    server.m_strGoodbyeMsg = settings.m_strGoodbyeMsg;
    server.m_bBlockAll = settings.m_bBlockAll;
    server.m_nStatisticsInterval = STATISTICS_INTERVAL_MS;
    server.m_nFailedLoginDelay = settings.m_nFailedLoginDelay;
    server.m_nLoginTimeout = settings.m_nLoginTimeout;
    server.m_Limits = LimitsOf(settings);
    return server;
}

// Copied field by field, so a new limit must be added here before the engine sees the setting.
SServerLimits LimitsOf(const CAppSettings& settings)
{
    SServerLimits limits;
    limits.m_nAutoBanFailures = settings.m_nAutoBanFailures;
    limits.m_nAutoBanWindow = settings.m_nAutoBanWindow;
    limits.m_nAutoBanDuration = settings.m_nAutoBanDuration;
    limits.m_nMaxUsersPerAddress = settings.m_nMaxUsersPerAddress;
    limits.m_nMaxDownloadKBps = settings.m_nMaxDownloadKBps;
    limits.m_nMaxUploadKBps = settings.m_nMaxUploadKBps;
    limits.m_nTotalDownloadKBps = settings.m_nTotalDownloadKBps;
    limits.m_nTotalUploadKBps = settings.m_nTotalUploadKBps;
    return limits;
}

CSettingsStore::CSettingsStore() : m_strFilePath(GetSettingsFilePath())
{
}

CSettingsStore::CSettingsStore(std::string strFilePath) : m_strFilePath(std::move(strFilePath))
{
}

// m_Values holds the defaults from the start, so every early return hands back a complete set of
// values.
SSettingsRead CSettingsStore::Read(uint8_t nProgram) const
{
    SSettingsRead read;
    read.m_strFile = m_strFilePath;
    CReport report(read);
    std::string strText;
    int nError = 0;
    if (!ReadWholeFile(m_strFilePath, strText, &nError)) {
        // A missing file is no mistake: there are no problems, and m_bFileFound stays FALSE. Any
        // other failure, such as a lack of permission, is an error for the file as a whole, with
        // the defaults in the values.
        if (nError != ENOENT)
            report.Error(0, "cannot read the settings: " + SystemErrorText(nError));
        return read;
    }
    read.m_bFileFound = true;
    const SIniScan scan = ScanIni(strText);
    if (CheckLayout(scan, report))
        ReadValues(scan, m_strFilePath, nProgram, read, report);
    return read;
}

// The problems are dropped, so a wrong value is seen here only as its default; a caller that must
// refuse a bad file has to use Read.
CAppSettings CSettingsStore::Load() const
{
    return Read(SETTING_BOTH).m_Values;
}

// Writes the rows that carry all the bits of nUse, in the table's order. Keys outside that choice
// are not set, so their entries in the file remain.
bool CSettingsStore::SaveRows(const CAppSettings& settings, uint8_t nUse)
{
    CSection section(m_strFilePath);
    for (const SSetting& setting : SettingsTable())
        if ((setting.m_nUse & nUse) == nUse)
            Put(*section, setting, settings);
    return section.Sync();
}

bool CSettingsStore::SaveConfiguration(const CAppSettings& settings)
{
    return SaveRows(settings, SETTING_PAGE);
}

bool CSettingsStore::SavePlacement(const CAppSettings& settings)
{
    return SaveRows(settings, SETTING_PLACEMENT);
}

bool CSettingsStore::SaveBlockAll(bool bBlockAll)
{
    // The other fields of this record are defaults, but none reaches the file: Put takes only the
    // field its row names.
    CAppSettings settings;
    settings.m_bBlockAll = bBlockAll;
    CSection section(m_strFilePath);
    Put(*section, SettingOf(&CAppSettings::m_bBlockAll), settings);
    return section.Sync();
}

bool CSettingsStore::SaveSettings(const CAppSettings& settings, std::span<const std::string_view> keys)
{
    // All keys are looked up before the section is opened, so one unknown key means that nothing
    // is written, not even the valid keys before it.
    std::vector<const SSetting*> rows;
    for (std::string_view strKey : keys) {
        const SSetting* pSetting = FindSetting(strKey);
        if (!pSetting)
            return false;
        rows.push_back(pSetting);
    }
    CSection section(m_strFilePath);
    for (const SSetting* pSetting : rows)
        Put(*section, *pSetting, settings);
    return section.Sync();
}

// Goes past the settings table: neither the key nor the value is checked, so the next Read may
// report what is written here.
bool CSettingsStore::WriteValue(std::string_view strKey, int32_t nValue)
{
    CSection section(m_strFilePath);
    (*section).setValue(ToQString(strKey), nValue);
    return section.Sync();
}

bool CSettingsStore::WriteValue(std::string_view strKey, const std::string& strValue)
{
    CSection section(m_strFilePath);
    (*section).setValue(ToQString(strKey), QString::fromStdString(strValue));
    return section.Sync();
}
