#pragma once
#include <string>

// The organisation's folder of the users' settings and data.
inline constexpr const char* SETTINGS_ORGANISATION = "Quorix Software Solutions";

// The environment variables that name the headless program's places, as
// --config and --data-dir do.
inline constexpr const char* CONFIG_VARIABLE = "QUORIX_FTPD_CONFIG";
inline constexpr const char* DATA_VARIABLE = "QUORIX_FTPD_DATA";

// Where a program keeps its settings file, its data files (users.dat,
// security.dat) and its trace file, and why there.
//
// A program whose executable lies in a folder named "bin" is installed:
// PREFIX/bin/quorix-ftpd reads PREFIX/etc/quorix-ftpd/quorix-ftpd.conf and
// keeps its data in PREFIX/var/lib/quorix-ftpd/ and its trace in
// PREFIX/var/log/quorix-ftpd/ (for the prefix /usr: /etc and /var); the
// installed window keeps its data and trace in the user's data folder
// ($XDG_DATA_HOME/Quorix Software Solutions/quorix-ftp-server/) and finds
// its help page in PREFIX/share/quorix-ftp-server/. Anywhere else (the
// checkout's build folder, a copy in a folder of its own) a program reads
// the user's settings file ($XDG_CONFIG_HOME/Quorix Software
// Solutions/<executable name>.conf) and keeps everything else beside itself.
struct SPlaces
{
    std::string m_strSettingsFile;
    // What chose it: "--config", CONFIG_VARIABLE, or "" (the default).
    std::string m_strSettingsOrigin;
    // Ends with "/".
    std::string m_strDataFolder;
    std::string m_strDataOrigin;
    // Unless the settings name another (TraceFile).
    std::string m_strTraceFile;
    // The window's help page's folder, ending with "/".
    std::string m_strHelpFolder;
    bool m_bInstalled = false;
};

// The settings file of this user and this program, worked out from the
// environment and the running executable's name: the checkout's default.
std::string GetSettingsFilePath();

// The headless program's places: --config and --data-dir (empty when not
// given), else the environment, else the layout's. Relative paths are taken
// from the current folder.
SPlaces GetHeadlessPlaces(const std::string& strConfigOption, const std::string& strDataOption);
SPlaces GetWindowPlaces();

// The trace file in force: strTraceSetting (TraceFile) when set, otherwise
// the place's own.
std::string TraceFileOf(const SPlaces& places, const std::string& strTraceSetting);
