#include "shell/Settings.h"

#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace
{
QString ToQString(std::string_view strText)
{
    return QString::fromUtf8(strText.data(), static_cast<qsizetype>(strText.size()));
}

std::string ExecutableName()
{
    const std::string strName = GetProgramName();
    return strName.empty() ? "quorix" : strName;
}

// Holds the file open on its section for one operation.
class CSection
{
public:
    CSection(const std::string& strFile, std::string_view strSection)
        : m_settings(QString::fromStdString(strFile), QSettings::IniFormat)
    {
        m_settings.beginGroup(ToQString(strSection));
    }
    QSettings& operator*() { return m_settings; }
    QSettings* operator->() { return &m_settings; }

    bool Sync()
    {
        m_settings.sync();
        return m_settings.status() == QSettings::NoError;
    }

private:
    QSettings m_settings;
};

int32_t ReadInt(QSettings& settings, const char* szEntry, int32_t nDefault)
{
    const QVariant value = settings.value(QString::fromLatin1(szEntry));
    if (!value.isValid())
        return nDefault;
    bool bOk = false;
    const int nValue = value.toInt(&bOk);
    return bOk ? nValue : nDefault;
}

std::string ReadString(QSettings& settings, const char* szEntry, const std::string& strDefault)
{
    const QVariant value = settings.value(QString::fromLatin1(szEntry));
    if (!value.isValid())
        return strDefault;
    // Our own writer quotes texts; a hand-edited text with a comma but no
    // quotes comes back as a list, which would otherwise read as empty.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

void Put(QSettings& settings, const char* szEntry, int32_t nValue)
{
    settings.setValue(QString::fromLatin1(szEntry), nValue);
}

void Put(QSettings& settings, const char* szEntry, const std::string& strValue)
{
    settings.setValue(QString::fromLatin1(szEntry), QString::fromStdString(strValue));
}
} // namespace

std::string GetSettingsFilePath()
{
    std::string strConfig = GetUserConfigFolder();
    if (strConfig.empty())
        strConfig = ".config";
    return strConfig + "/" + SETTINGS_ORGANISATION + "/" + ExecutableName() + ".conf";
}

ServerSettings ToServerSettings(const CAppSettings& settings)
{
    ServerSettings server;
    server.m_nPort = static_cast<uint32_t>(settings.m_nPort);
    server.m_nMaxUsers = settings.m_nMaxUsers;
    server.m_nTimeout = settings.m_nTimeout;
    server.m_strWelcomeMsg = settings.m_strWelcomeMsg;
    server.m_strGoodbyeMsg = settings.m_strGoodbyeMsg;
    server.m_bBlockAll = settings.m_bBlockAll;
    server.m_nStatisticsInterval = STATISTICS_INTERVAL_MS;
    server.m_nFailedLoginDelay = settings.m_nFailedLoginDelay;
    return server;
}

CSettingsStore::CSettingsStore() : m_strFilePath(GetSettingsFilePath()) {}

CSettingsStore::CSettingsStore(std::string strFilePath) : m_strFilePath(std::move(strFilePath)) {}

int32_t CSettingsStore::GetProfileInt(std::string_view strSection, std::string_view strEntry, int32_t nDefault) const
{
    CSection section(m_strFilePath, strSection);
    return ReadInt(*section, std::string(strEntry).c_str(), nDefault);
}

std::string CSettingsStore::GetProfileString(std::string_view strSection, std::string_view strEntry,
                                             const std::string& strDefault) const
{
    CSection section(m_strFilePath, strSection);
    return ReadString(*section, std::string(strEntry).c_str(), strDefault);
}

bool CSettingsStore::WriteProfileInt(std::string_view strSection, std::string_view strEntry, int32_t nValue)
{
    CSection section(m_strFilePath, strSection);
    Put(*section, std::string(strEntry).c_str(), nValue);
    return section.Sync();
}

bool CSettingsStore::WriteProfileString(std::string_view strSection, std::string_view strEntry,
                                        const std::string& strValue)
{
    CSection section(m_strFilePath, strSection);
    Put(*section, std::string(strEntry).c_str(), strValue);
    return section.Sync();
}

CAppSettings CSettingsStore::Load() const
{
    const CAppSettings defaults;
    CAppSettings loaded;
    CSection section(m_strFilePath, SETTINGS_SECTION);
    QSettings& s = *section;
    loaded.m_nPort = ReadInt(s, SETTINGS_PORT, defaults.m_nPort);
    loaded.m_nMaxUsers = ReadInt(s, SETTINGS_MAX_USERS, defaults.m_nMaxUsers);
    loaded.m_nTimeout = ReadInt(s, SETTINGS_TIMEOUT, defaults.m_nTimeout);
    loaded.m_strWelcomeMsg = ReadString(s, SETTINGS_WELCOME_MSG, defaults.m_strWelcomeMsg);
    loaded.m_strGoodbyeMsg = ReadString(s, SETTINGS_GOODBYE_MSG, defaults.m_strGoodbyeMsg);
    loaded.m_bLaunchOnStartup = ReadInt(s, SETTINGS_LAUNCH_ON_STARTUP, defaults.m_bLaunchOnStartup) != 0;
    loaded.m_bStartInTray = ReadInt(s, SETTINGS_START_IN_TRAY, defaults.m_bStartInTray) != 0;
    loaded.m_bAutoActivate = ReadInt(s, SETTINGS_AUTO_ACTIVATE, defaults.m_bAutoActivate) != 0;
    loaded.m_nLogLevel = ReadInt(s, SETTINGS_LOG_LEVEL, defaults.m_nLogLevel);
    loaded.m_strAppName = ReadString(s, SETTINGS_APP_NAME, defaults.m_strAppName);
    loaded.m_bBlockAll = ReadInt(s, SETTINGS_BLOCK_ALL, defaults.m_bBlockAll) != 0;
    loaded.m_nSavePosition = ReadInt(s, SETTINGS_SAVE_POSITION, defaults.m_nSavePosition);
    loaded.m_nFrameStatus = ReadInt(s, SETTINGS_FRAME_STATUS, defaults.m_nFrameStatus);
    loaded.m_nFrameTop = ReadInt(s, SETTINGS_FRAME_TOP, defaults.m_nFrameTop);
    loaded.m_nFrameLeft = ReadInt(s, SETTINGS_FRAME_LEFT, defaults.m_nFrameLeft);
    loaded.m_nFrameBottom = ReadInt(s, SETTINGS_FRAME_BOTTOM, defaults.m_nFrameBottom);
    loaded.m_nFrameRight = ReadInt(s, SETTINGS_FRAME_RIGHT, defaults.m_nFrameRight);
    loaded.m_nFailedLoginDelay = ReadInt(s, SETTINGS_FAILED_LOGIN_DELAY, defaults.m_nFailedLoginDelay);
    return loaded;
}

CExtensionSettings CSettingsStore::LoadExtensions() const
{
    const CExtensionSettings defaults;
    CExtensionSettings loaded;
    CSection section(m_strFilePath, SETTINGS_SECTION);
    QSettings& s = *section;
    loaded.m_bExtensions = ReadInt(s, SETTINGS_EXTENSIONS, defaults.m_bExtensions) != 0;
    loaded.m_strTlsCertificate = ReadString(s, SETTINGS_TLS_CERTIFICATE, defaults.m_strTlsCertificate);
    loaded.m_strTlsKey = ReadString(s, SETTINGS_TLS_KEY, defaults.m_strTlsKey);
    loaded.m_bTlsRequireSessionReuse =
        ReadInt(s, SETTINGS_TLS_REQUIRE_SESSION_REUSE, defaults.m_bTlsRequireSessionReuse) != 0;
    loaded.m_bRequireTls = ReadInt(s, SETTINGS_REQUIRE_TLS, defaults.m_bRequireTls) != 0;
    loaded.m_nPassivePortMin = ReadInt(s, SETTINGS_PASSIVE_PORT_MIN, defaults.m_nPassivePortMin);
    loaded.m_nPassivePortMax = ReadInt(s, SETTINGS_PASSIVE_PORT_MAX, defaults.m_nPassivePortMax);
    loaded.m_strPassiveAddress = ReadString(s, SETTINGS_PASSIVE_ADDRESS, defaults.m_strPassiveAddress);
    loaded.m_strListenAddresses = ReadString(s, SETTINGS_LISTEN_ADDRESSES, defaults.m_strListenAddresses);
    return loaded;
}

bool CSettingsStore::SaveConfiguration(const CAppSettings& settings)
{
    CSection section(m_strFilePath, SETTINGS_SECTION);
    QSettings& s = *section;
    Put(s, SETTINGS_PORT, settings.m_nPort);
    Put(s, SETTINGS_MAX_USERS, settings.m_nMaxUsers);
    Put(s, SETTINGS_TIMEOUT, settings.m_nTimeout);
    Put(s, SETTINGS_WELCOME_MSG, settings.m_strWelcomeMsg);
    Put(s, SETTINGS_GOODBYE_MSG, settings.m_strGoodbyeMsg);
    Put(s, SETTINGS_LAUNCH_ON_STARTUP, settings.m_bLaunchOnStartup ? 1 : 0);
    Put(s, SETTINGS_START_IN_TRAY, settings.m_bStartInTray ? 1 : 0);
    Put(s, SETTINGS_AUTO_ACTIVATE, settings.m_bAutoActivate ? 1 : 0);
    Put(s, SETTINGS_LOG_LEVEL, settings.m_nLogLevel);
    Put(s, SETTINGS_APP_NAME, settings.m_strAppName);
    return section.Sync();
}

bool CSettingsStore::SavePlacement(const CAppSettings& settings)
{
    CSection section(m_strFilePath, SETTINGS_SECTION);
    QSettings& s = *section;
    Put(s, SETTINGS_FRAME_STATUS, settings.m_nFrameStatus);
    Put(s, SETTINGS_FRAME_TOP, settings.m_nFrameTop);
    Put(s, SETTINGS_FRAME_LEFT, settings.m_nFrameLeft);
    Put(s, SETTINGS_FRAME_BOTTOM, settings.m_nFrameBottom);
    Put(s, SETTINGS_FRAME_RIGHT, settings.m_nFrameRight);
    return section.Sync();
}

bool CSettingsStore::SaveBlockAll(bool bBlockAll)
{
    return WriteProfileInt(SETTINGS_SECTION, SETTINGS_BLOCK_ALL, bBlockAll ? 1 : 0);
}
