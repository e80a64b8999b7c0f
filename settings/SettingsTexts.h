#pragma once

// The lines both programs trace about their settings.
namespace SettingsText {
// New settings are in force.
inline constexpr char CONFIGURATION_UPDATED[] = "FTP Server configuration updated.";
// A reload found problems (traced before it): the running settings, accounts
// and lists stay as they were.
inline constexpr char CONFIGURATION_NOT_CHANGED[] = "FTP Server configuration not changed.";
// Traced at start by either program when it serves as root.
inline constexpr char SERVED_AS_ROOT[] =
    "Warning: files are served as root, with every right on this machine; set RunAsUser to a local user "
    "for quorix-ftpd to serve them as that user.";
} // namespace SettingsText
