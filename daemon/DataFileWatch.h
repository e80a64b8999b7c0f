#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Watches the data files (users.dat, security.dat) for changes made by
// anyone else: the administration commands of this machine, or another
// server that shares them on a network file system. Each burst of changes
// is told once, on a thread of its own, when it has settled, so that an
// account added on one server serves on every server within about a second
// (the poll of a network file system's files comes every second).
class CDataFileWatch
{
public:
    // The files' full paths; told with the paths that changed.
    CDataFileWatch(const std::vector<std::string>& files, std::function<void(const std::vector<std::string>&)> changed);
    ~CDataFileWatch();
    CDataFileWatch(const CDataFileWatch&) = delete;
    CDataFileWatch& operator=(const CDataFileWatch&) = delete;

private:
    void Run(const std::string& strFolder, const std::vector<std::string>& names);

    std::function<void(const std::vector<std::string>&)> m_Changed;
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_Threads;
};
