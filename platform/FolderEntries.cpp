#include "platform/FolderEntries.h"

#include "platform/StatInfo.h"
#include "platform/UsableCores.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <thread>

namespace {

struct SFoundEntry
{
    std::string strName;
    struct stat status;
    bool bPresent = false;
};

// One entry: its own metadata, or that of a dangling link itself.
void StatEntry(int hDir, SFoundEntry& entry)
{
    entry.bPresent = ::fstatat(hDir, entry.strName.c_str(), &entry.status, 0) == 0 ||
                     ::fstatat(hDir, entry.strName.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Looking at each entry is one system call and dominates a large listing,
// so big folders spread it over a few threads.
void StatEntries(int hDir, std::vector<SFoundEntry>& entries)
{
    const size_t nPerThread = 2048;
    const size_t nMaxThreads = 4;
    size_t nThreads = std::min(nMaxThreads, std::max<size_t>(1, entries.size() / nPerThread));
    nThreads = std::min<size_t>(nThreads, UsableCores());
    size_t nChunk = (entries.size() + nThreads - 1) / std::max<size_t>(nThreads, 1);
    auto StatRange = [hDir, &entries](size_t nBegin, size_t nEnd) {
        for (size_t i = nBegin; i < nEnd; ++i)
            StatEntry(hDir, entries[i]);
    };
    std::vector<std::thread> helpers;
    size_t nNext = nChunk;
    for (size_t t = 1; t < nThreads; ++t, nNext += nChunk) {
        size_t nBegin = std::min(nNext, entries.size());
        size_t nEnd = std::min(nNext + nChunk, entries.size());
        try {
            helpers.emplace_back(StatRange, nBegin, nEnd);
        } catch (const std::system_error&) {
            StatRange(nBegin, nEnd); // no thread to spare: do the share here
        }
    }
    StatRange(0, std::min(nChunk, entries.size()));
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

std::vector<SFolderEntry> ReadFolderEntries(const std::string& strFolder)
{
    DIR* pDir = ::opendir(strFolder.c_str());
    if (!pDir)
        return {};
    std::vector<SFoundEntry> found;
    while (struct dirent* pEntry = ::readdir(pDir)) {
        std::string_view name(pEntry->d_name);
        if (name == "." || name == "..")
            continue;
        found.emplace_back().strName = name;
    }
    StatEntries(::dirfd(pDir), found);
    ::closedir(pDir);

    std::vector<SFolderEntry> entries;
    entries.reserve(found.size());
    for (SFoundEntry& entry : found) {
        if (!entry.bPresent)
            continue;
        SFolderEntry& described = entries.emplace_back();
        described.strName = std::move(entry.strName);
        DescribeStat(entry.status, described.info);
    }
    return entries;
}
