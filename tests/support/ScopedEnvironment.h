#pragma once
#include <cstdlib>
#include <optional>
#include <string>

// Sets (or, with nullopt, unsets) one environment variable for the life of
// the object and puts back what was there before.
class CScopedEnvironment
{
public:
    CScopedEnvironment(const char* szName, std::optional<std::string> value) : m_strName(szName)
    {
        if (const char* szOld = std::getenv(szName))
            m_old = szOld;
        Set(value);
    }
    ~CScopedEnvironment() { Set(m_old); }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            setenv(m_strName.c_str(), value->c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }

    std::string m_strName;
    std::optional<std::string> m_old;
};
