#pragma once
#include <string>
#include <string_view>
#include <vector>

// The lines of an INI settings file as the settings store reads them, with
// their line numbers, so that a mistake can be named where it is. Only the
// layout is taken apart here; values are read by the store itself.
//
// A line is blank, a comment (";" or "#" first), a group ("[Name]") or an
// entry ("Key=value", blanks around the key ignored). A value whose line ends
// in an odd number of backslashes goes on over the next line.
struct SIniScan
{
    struct SGroup
    {
        int m_nLine = 0;
        std::string m_strName;
    };
    struct SEntry
    {
        int m_nLine = 0;
        std::string m_strKey;
        // The group the entry is in; -1 before the first group.
        int m_nGroup = -1;
    };
    struct SBadLine
    {
        int m_nLine = 0;
        std::string m_strText;
    };
    std::vector<SGroup> m_Groups;
    std::vector<SEntry> m_Entries;
    std::vector<SBadLine> m_BadLines;
};

SIniScan ScanIni(std::string_view strText);
