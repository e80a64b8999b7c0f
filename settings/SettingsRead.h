#pragma once
#include "settings/AppSettings.h"

#include <map>
#include <string>
#include <vector>

// One mistake in a settings file, where it is.
struct SSettingProblem
{
    std::string m_strFile;
    int m_nLine = 0; // 0: the file as a whole
    std::string m_strText;
    // FALSE: a note (a value this program does not read); it stops nothing.
    bool m_bError = true;

    // "<file>:<line>: <text>", or "<file>: <text>".
    std::string Describe() const;
};

// What reading a settings file found: every value (a missing or wrong one
// as its default) and every mistake.
struct SSettingsRead
{
    std::string m_strFile;
    bool m_bFileFound = false;
    CAppSettings m_Values;
    std::vector<SSettingProblem> m_Problems;
    // The line of each key in the [Settings] group.
    std::map<std::string, int> m_Lines;

    bool HasErrors() const;
    // The line a key is set on; 0 when it is not set.
    int LineOf(const std::string& strKey) const;
};
