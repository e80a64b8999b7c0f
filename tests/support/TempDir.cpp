#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

CTempDir::CTempDir()
{
    std::string strTemplate = (fs::temp_directory_path() / "quorix-test-XXXXXX").string();
    if (!mkdtemp(strTemplate.data()))
        throw std::runtime_error("mkdtemp failed");
    m_strPath = strTemplate + "/";
}

CTempDir::~CTempDir()
{
    std::error_code error;
    fs::remove_all(m_strPath, error);
}

void CTempDir::WriteFile(const std::string& strRelative, const std::string& strContent) const
{
    fs::path path = fs::path(m_strPath) / strRelative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << strContent;
}

std::string CTempDir::ReadFile(const std::string& strRelative) const
{
    std::ifstream in(fs::path(m_strPath) / strRelative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void CTempDir::MakeDir(const std::string& strRelative) const
{
    fs::create_directories(fs::path(m_strPath) / strRelative);
}
