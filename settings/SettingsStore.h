#pragma once
#include "engine/ServerSettings.h"
#include "settings/AppSettings.h"
#include "settings/Places.h"
#include "settings/SettingsRead.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The program's persistent settings: an INI file, every value in the group
// [Settings], keyed, typed and defaulted by the settings table. The window's
// file is $XDG_CONFIG_HOME/Quorix Software Solutions/<executable name>.conf
// (with ~/.config when XDG_CONFIG_HOME is unset). Nothing is written until a
// value's writer runs, and values are read from the file at every call,
// never cached, so a changed value takes effect at its next read.

inline constexpr const char* SETTINGS_SECTION = "Settings";

// The statistics tick the window and the headless program ask of the engine
// (the headless one has no statistics view, but the engine's counters
// behave the same with or without one).
inline constexpr uint32_t STATISTICS_INTERVAL_MS = 5000;

// The engine's part of the settings, with that tick.
ServerSettings ToServerSettings(const CAppSettings& settings);
// The limits of one address and the rate caps, as the engine takes them.
SServerLimits LimitsOf(const CAppSettings& settings);

// Access to one settings file. Meant for one thread (the GUI thread, or the
// headless program's main thread).
class CSettingsStore
{
public:
    // The program's own file, GetSettingsFilePath() (settings/Places.h).
    CSettingsStore();
    explicit CSettingsStore(std::string strFilePath);

    const std::string& GetFilePath() const { return m_strFilePath; }

    // Reads and checks every value: a value that is not one of its row (a
    // number that is no number or out of range, a switch other than 0/1 and
    // its words, a text the row refuses) keeps its default and is a problem;
    // so are unknown keys (with a "did you mean"), groups other than
    // [Settings], values outside it, a file without it, and lines that are
    // neither. Keys of the other program (nProgram is SETTING_WINDOW or
    // SETTING_HEADLESS) are notes. A missing file holds every default.
    SSettingsRead Read(uint8_t nProgram) const;
    // Read's values, problems aside.
    CAppSettings Load() const;

    // The configuration page's ten values, in the order it writes them: Port,
    // MaxUsers, Timeout, WelcomeMsg, GoodbyeMsg, LaunchOnStartup,
    // StartInTray, AutoActivate, LogLevel, AppName.
    bool SaveConfiguration(const CAppSettings& settings);
    // The main window's placement: FrameStatus, FrameTop, FrameLeft,
    // FrameBottom, FrameRight. SavePosition is never written by the program.
    bool SavePlacement(const CAppSettings& settings);
    // The security page's address filter mode.
    bool SaveBlockAll(bool bBlockAll);
    // The values of these keys (rows of the settings table), as the window's
    // settings dialog writes them. FALSE when a key is no row (nothing is
    // written then) or the file could not be written.
    bool SaveSettings(const CAppSettings& settings, std::span<const std::string_view> keys);

    // One value written as it is, for values set by hand (and tests). FALSE
    // when the file could not be written.
    bool WriteValue(std::string_view strKey, int32_t nValue);
    bool WriteValue(std::string_view strKey, const std::string& strValue);

private:
    bool SaveRows(const CAppSettings& settings, uint8_t nUse);

    std::string m_strFilePath;
};
