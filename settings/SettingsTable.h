#pragma once
#include "settings/AppSettings.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The settings table: one row per value of the settings file (section
// "Settings"), with its key, its type, its default, its allowed range and a
// line of help. Reading with validation, --check-config, the start-up trace,
// the documentation tables and the window's fields all go by it.

// Who reads a value, and which of the window's writers stores it.
enum ESettingUse : uint8_t
{
    SETTING_WINDOW = 1,   // the window (quorix-ftp-server) reads it
    SETTING_HEADLESS = 2, // the headless program (quorix-ftpd) reads it
    SETTING_BOTH = SETTING_WINDOW | SETTING_HEADLESS,
    SETTING_PAGE = 4,      // one of the configuration page's ten values
    SETTING_PLACEMENT = 8, // the window's saved placement
};

enum class ESettingKind : uint8_t
{
    NUMBER, // a whole number within a range
    SWITCH, // 0 or 1 (true/false, yes/no and on/off read too)
    TEXT,
};

// Where a row's value lives in the record; the kind follows from the type.
using SettingField = std::variant<int32_t CAppSettings::*, bool CAppSettings::*, std::string CAppSettings::*>;

// A test of a text beyond its type: FALSE with the reason.
using TextCheck = bool (*)(std::string_view strValue, std::string& strReason);

struct SSetting
{
    const char* m_szKey;
    SettingField m_Field;
    int64_t m_nDefault;      // numbers and switches
    const char* m_szDefault; // texts
    int64_t m_nMin;          // numbers
    int64_t m_nMax;
    uint8_t m_nUse;
    const char* m_szHelp;
    TextCheck m_pCheck;

    ESettingKind Kind() const;
    bool IsUsedBy(uint8_t nProgram) const { return (m_nUse & nProgram) != 0; }
};

// Every row; the configuration page's ten come first, in the order the page
// writes them.
std::span<const SSetting> SettingsTable();
// The row of a key (exact spelling), or null.
const SSetting* FindSetting(std::string_view strKey);
// The row of a field of the record.
const SSetting& SettingOf(SettingField field);

// Reads one value as the settings file holds it into the record: FALSE with
// the reason (naming the key, the value and what is allowed) when it is not
// a value of the row, and the record untouched.
bool ReadSettingValue(const SSetting& setting, std::string_view strText, CAppSettings& settings,
                      std::string& strReason);
// The same test for a value typed into a field: TRUE when strText is a value
// of that key, otherwise FALSE with the reason to show beside the field.
bool CheckSettingText(std::string_view strKey, std::string_view strText, std::string& strReason);

// The value as the file stores it: numbers in decimal, switches 0 or 1.
std::string FormatSettingValue(const SSetting& setting, const CAppSettings& settings);
void SetSettingDefault(const SSetting& setting, CAppSettings& settings);
bool IsSettingDefault(const SSetting& setting, const CAppSettings& settings);

// For the documentation: "0 to 65535", "0 or 1", "text"; and the default as
// shown ("21", "empty").
std::string DescribeSettingType(const SSetting& setting);
std::string DescribeSettingDefault(const SSetting& setting);

// The values a program reads, as one line for its start-up trace:
// Port=21, MaxUsers=10, WelcomeMsg="Welcome to Quorix FTP Server", ...
std::string DescribeSettingsInForce(const CAppSettings& settings, uint8_t nProgram);
