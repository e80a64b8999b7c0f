#pragma once
#include <string>

// The shortcut that starts the program when the user logs on.
//
// Here a shortcut is a desktop entry file. The subfolder "Startup" is the
// user's autostart folder, $XDG_CONFIG_HOME/autostart (~/.config/autostart
// when XDG_CONFIG_HOME is unset or not absolute), which desktop sessions
// read at log-on. The file is "<name>.desktop", an application entry with
// Name and Comment set to the name and Exec to the target path; so the
// configuration page's call with "FTP Server" and "Startup" makes
// ~/.config/autostart/FTP Server.desktop. No other subfolder has a
// counterpart on this system: for those nothing is done.
//
// Both are conveniences and fail silently.

// Writes (or overwrites) the entry, creating the folder if needed. TRUE when
// the file was written.
bool CreateStartupShortcut(const std::string& strTarget, const std::string& strName, const std::string& strSubfolder);

// Deletes the entry; a missing file is no error.
void RemoveStartupShortcut(const std::string& strName, const std::string& strSubfolder);

// The path of the entry, or "" for a subfolder without a counterpart.
std::string GetStartupShortcutPath(const std::string& strName, const std::string& strSubfolder);
