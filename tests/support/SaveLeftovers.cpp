#include "tests/support/SaveLeftovers.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

CSaveLeftovers::CSaveLeftovers(const CTempDir& folder, const std::string& strFileName)
    : m_Folder(folder), m_strFileName(strFileName)
{
    const std::string strTemp = strFileName + ".tmp-";
    m_Abandoned = {strTemp + "Ab3xYz", strTemp + "000000", strTemp + "zzzzzz"};
    for (const std::string& strName : m_Abandoned)
        folder.WriteFile(strName, "a save cut off half-way");

    const std::vector<std::string> lookAlikes = {
        strTemp + "Ab3xY",        strTemp + "Ab3xYz7",     strTemp + "Ab3x-z",
        strFileName + ".Ab3xYz",  strFileName + ".backup", strFileName + ".tmp-",
        "x" + strTemp + "Ab3xYz", "other.dat.tmp-Ab3xYz",  "link target",
    };
    for (const std::string& strName : lookAlikes)
        folder.WriteFile(strName, "not a leftover");
    folder.MakeDir(strTemp + "Folder");
    fs::create_symlink(folder / "link target", folder / (strTemp + "Link12"));
    const std::string strInProgress = strTemp + "Busy12";
    folder.WriteFile(strInProgress, "being written");
    m_hInProgress = ::open((folder / strInProgress).c_str(), O_RDONLY | O_CLOEXEC);
    ::flock(m_hInProgress, LOCK_EX);

    m_Kept = lookAlikes;
    m_Kept.insert(m_Kept.end(), {strTemp + "Folder", strTemp + "Link12", strInProgress});
    std::sort(m_Kept.begin(), m_Kept.end());
}

CSaveLeftovers::~CSaveLeftovers()
{
    if (m_hInProgress >= 0)
        ::close(m_hInProgress);
}

std::vector<std::string> CSaveLeftovers::Present() const
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder.Path())) {
        std::string strName = entry.path().filename().string();
        if (strName != m_strFileName)
            names.push_back(strName);
    }
    std::sort(names.begin(), names.end());
    return names;
}
