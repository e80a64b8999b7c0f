#pragma once

// The lines both programs trace about their settings.
namespace SettingsText
{
// New settings are in force.
inline constexpr char CONFIGURATION_UPDATED[] = "FTP Server configuration updated.";
// A reload found problems (traced before it): the running settings, accounts
// and lists stay as they were.
inline constexpr char CONFIGURATION_NOT_CHANGED[] = "FTP Server configuration not changed.";
} // namespace SettingsText
