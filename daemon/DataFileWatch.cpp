#include "daemon/DataFileWatch.h"

#include "platform/FolderWatcher.h"

#include <chrono>
#include <map>

namespace {

// A save renames a whole new file over the old one; the settle time only
// joins the events of one save (and of a burst of them) into one.
constexpr auto SETTLE_TIME = std::chrono::milliseconds(200);
// How often a stop is noticed.
constexpr auto STOP_CHECK = std::chrono::milliseconds(250);

} // namespace

// One watcher (and thread) per folder: the files may lie apart.
CDataFileWatch::CDataFileWatch(const std::vector<std::string>& files,
                               std::function<void(const std::vector<std::string>&)> changed)
    : m_Changed(std::move(changed))
{
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const std::string& strFile : files) {
        const size_t nSlash = strFile.rfind('/');
        const std::string strFolder = nSlash == std::string::npos ? "./" : strFile.substr(0, nSlash + 1);
        byFolder[strFolder].push_back(strFile.substr(nSlash == std::string::npos ? 0 : nSlash + 1));
    }
    // The thread keeps its own copies of the folder and names.
    for (const auto& [strFolder, names] : byFolder)
        m_Threads.emplace_back(&CDataFileWatch::Run, this, strFolder, names);
}

CDataFileWatch::~CDataFileWatch()
{
    m_bStop = true;
    for (std::thread& thread : m_Threads)
        thread.join();
}

void CDataFileWatch::Run(const std::string& strFolder, const std::vector<std::string>& names)
{
    CFolderWatcher watcher(strFolder, names, SETTLE_TIME);
    while (!m_bStop) {
        std::vector<std::string> changes = watcher.WaitForChanges(STOP_CHECK);
        if (changes.empty() || m_bStop)
            continue;
        for (std::string& strName : changes)
            strName.insert(0, strFolder);
        m_Changed(changes);
    }
}
