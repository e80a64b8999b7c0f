/*
 * Answers questions about a finished reading of a settings file: how a problem reads as a line of
 * text, whether one of them is an error, and where a key was set.
 */
#include "settings/SettingsRead.h"

std::string SSettingProblem::Describe() const
{
    std::string strWhere = m_strFile;
    if (m_nLine > 0)
        strWhere += ":" + std::to_string(m_nLine);
    return strWhere + ": " + (m_bError ? "" : "note: ") + m_strText;
}

bool SSettingsRead::HasErrors() const
{
    for (const SSettingProblem& problem : m_Problems)
        if (problem.m_bError)
            return true;
    return false;
}

int SSettingsRead::LineOf(const std::string& strKey) const
{
    auto it = m_Lines.find(strKey);
    return it == m_Lines.end() ? 0 : it->second;
}
