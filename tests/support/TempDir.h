#pragma once
#include <string>

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes. Path() ends with "/".
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& strName) const { return m_strPath + strName; }

    // Writes a file below the folder (parent folders are created).
    void WriteFile(const std::string& strRelative, const std::string& strContent) const;
    std::string ReadFile(const std::string& strRelative) const;
    void MakeDir(const std::string& strRelative) const;

private:
    std::string m_strPath;
};
