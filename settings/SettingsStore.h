#pragma once
#include "engine/ServerSettings.h"
#include "shell/ExtensionSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

// The program's persistent settings: one INI file per user and program,
// $XDG_CONFIG_HOME/Quorix Software Solutions/<executable name>.conf (with
// ~/.config when XDG_CONFIG_HOME is unset), every value in the section
// "Settings". A value that is missing, or that does not read as its type,
// reads as its default; nothing is written until a value's writer runs.
// Values are read from the file at every call, never cached, so a changed
// value takes effect at its next read.

inline constexpr const char* SETTINGS_ORGANISATION = "Quorix Software Solutions";
inline constexpr const char* SETTINGS_SECTION = "Settings";

inline constexpr const char* SETTINGS_PORT = "Port";
inline constexpr const char* SETTINGS_MAX_USERS = "MaxUsers";
inline constexpr const char* SETTINGS_TIMEOUT = "Timeout";
inline constexpr const char* SETTINGS_WELCOME_MSG = "WelcomeMsg";
inline constexpr const char* SETTINGS_GOODBYE_MSG = "GoodbyeMsg";
inline constexpr const char* SETTINGS_LAUNCH_ON_STARTUP = "LaunchOnStartup";
inline constexpr const char* SETTINGS_START_IN_TRAY = "StartInTray";
inline constexpr const char* SETTINGS_AUTO_ACTIVATE = "AutoActivate";
inline constexpr const char* SETTINGS_LOG_LEVEL = "LogLevel";
inline constexpr const char* SETTINGS_APP_NAME = "AppName";
inline constexpr const char* SETTINGS_BLOCK_ALL = "BlockAll";
inline constexpr const char* SETTINGS_SAVE_POSITION = "SavePosition";
inline constexpr const char* SETTINGS_FRAME_STATUS = "FrameStatus";
inline constexpr const char* SETTINGS_FRAME_TOP = "FrameTop";
inline constexpr const char* SETTINGS_FRAME_LEFT = "FrameLeft";
inline constexpr const char* SETTINGS_FRAME_BOTTOM = "FrameBottom";
inline constexpr const char* SETTINGS_FRAME_RIGHT = "FrameRight";
inline constexpr const char* SETTINGS_FAILED_LOGIN_DELAY = "FailedLoginDelay";

// All seventeen values, and the pause before a refused login is answered
// (FailedLoginDelay, which the program reads but never writes), each holding
// its default until loaded. The 0/1 switches are stored as the integers 0
// and 1; any non-zero value reads true.
struct CAppSettings
{
    int32_t m_nPort = static_cast<int32_t>(DEFAULT_PORT);
    int32_t m_nMaxUsers = DEFAULT_MAX_USERS;
    int32_t m_nTimeout = DEFAULT_TIMEOUT_MINUTES; // minutes
    std::string m_strWelcomeMsg = DEFAULT_WELCOME_MSG;
    std::string m_strGoodbyeMsg = DEFAULT_GOODBYE_MSG;
    bool m_bLaunchOnStartup = false;
    bool m_bStartInTray = false;
    bool m_bAutoActivate = false;
    int32_t m_nLogLevel = 1; // LOG_ERROR
    std::string m_strAppName = "Quorix FTP Server";
    bool m_bBlockAll = false;
    int32_t m_nSavePosition = 1; // non-zero: the main window's placement is kept
    // The saved placement; -1 where none was saved.
    int32_t m_nFrameStatus = -1;
    int32_t m_nFrameTop = -1;
    int32_t m_nFrameLeft = -1;
    int32_t m_nFrameBottom = -1;
    int32_t m_nFrameRight = -1;
    int32_t m_nFailedLoginDelay = DEFAULT_FAILED_LOGIN_DELAY_MS; // milliseconds

    bool operator==(const CAppSettings&) const = default;
};

// The statistics tick the window and the headless program ask of the engine
// (the headless one has no statistics view, but the engine's counters
// behave the same with or without one).
inline constexpr uint32_t STATISTICS_INTERVAL_MS = 5000;

// The engine's part of the settings, with that tick.
ServerSettings ToServerSettings(const CAppSettings& settings);

// The settings file of this user and this program, worked out from the
// environment and the running executable's name (no QCoreApplication needed).
std::string GetSettingsFilePath();

// Access to one settings file. Meant for one thread (the GUI thread, or the
// headless program's main thread).
class CSettingsStore
{
public:
    // The program's own file, GetSettingsFilePath().
    CSettingsStore();
    explicit CSettingsStore(std::string strFilePath);

    const std::string& GetFilePath() const { return m_strFilePath; }

    int32_t GetProfileInt(std::string_view strSection, std::string_view strEntry, int32_t nDefault) const;
    std::string GetProfileString(std::string_view strSection, std::string_view strEntry,
                                 const std::string& strDefault) const;
    // FALSE when the file could not be written.
    bool WriteProfileInt(std::string_view strSection, std::string_view strEntry, int32_t nValue);
    bool WriteProfileString(std::string_view strSection, std::string_view strEntry, const std::string& strValue);

    // Every value, missing ones as their defaults.
    CAppSettings Load() const;
    // The values of secure and modern FTP (shell/ExtensionSettings.h), the
    // same way.
    CExtensionSettings LoadExtensions() const;
    // The configuration page's ten values, in the order it writes them: Port,
    // MaxUsers, Timeout, WelcomeMsg, GoodbyeMsg, LaunchOnStartup,
    // StartInTray, AutoActivate, LogLevel, AppName.
    bool SaveConfiguration(const CAppSettings& settings);
    // The main window's placement: FrameStatus, FrameTop, FrameLeft,
    // FrameBottom, FrameRight. SavePosition is never written by the program.
    bool SavePlacement(const CAppSettings& settings);
    // The security page's address filter mode.
    bool SaveBlockAll(bool bBlockAll);

private:
    std::string m_strFilePath;
};
