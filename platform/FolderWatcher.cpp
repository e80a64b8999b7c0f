#include "platform/FolderWatcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Everything that can change what a file holds or whether it can be read.
constexpr uint32_t FOLDER_EVENTS = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

long long Nanoseconds(const timespec& time)
{
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

} // namespace

CFolderWatcher::CFolderWatcher(std::string strFolder, std::vector<std::string> names, std::chrono::milliseconds settle,
                               std::chrono::milliseconds pollInterval, ESource eSource)
    : m_strFolder(std::move(strFolder)), m_Names(std::move(names)), m_PollInterval(pollInterval), m_Settler(settle)
{
    if (!m_strFolder.empty() && m_strFolder.back() != '/')
        m_strFolder += '/';
    if (eSource == ESource::NotifyAndPoll) {
        m_hNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        StartWatching();
    }
    for (const std::string& strName : m_Names)
        m_Identities[strName] = IdentityOf(strName);
    m_NextPoll = Clock::now() + m_PollInterval;
}

CFolderWatcher::~CFolderWatcher()
{
    if (m_hNotify >= 0)
        ::close(m_hNotify);
}

void CFolderWatcher::StartWatching()
{
    if (m_hNotify >= 0)
        m_nWatch = ::inotify_add_watch(m_hNotify, m_strFolder.c_str(), FOLDER_EVENTS);
}

std::vector<std::string> CFolderWatcher::TakeChanges()
{
    const Clock::time_point now = Clock::now();
    ReadNotifications(now);
    if (now >= m_NextPoll) {
        // A folder that went and came back is watched again; what happened
        // to the files meanwhile is unknown, so each counts as changed.
        if (m_hNotify >= 0 && m_nWatch < 0) {
            StartWatching();
            if (m_nWatch >= 0)
                NoteAll(now);
        }
        CompareIdentities(now);
        m_NextPoll = now + m_PollInterval;
    }
    std::vector<std::string> settled = m_Settler.TakeSettled(now);
    // The poll compares against the files as they are when told, so that a
    // change inotify told is not told a second time by the next poll.
    for (const std::string& strName : settled)
        m_Identities[strName] = IdentityOf(strName);
    return settled;
}

void CFolderWatcher::ReadNotifications(Clock::time_point now)
{
    if (m_hNotify < 0)
        return;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        ssize_t nRead = ::read(m_hNotify, buffer, sizeof buffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            return;
        for (ssize_t nAt = 0; nAt < nRead;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer + nAt);
            nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
            if (pEvent->mask & IN_Q_OVERFLOW) {
                NoteAll(now);
            } else if (pEvent->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder itself went (or was moved away): watched again
                // at a later check, once it is back. (The end of an earlier
                // watch, reported late, concerns nobody.)
                if (pEvent->wd != m_nWatch)
                    continue;
                ::inotify_rm_watch(m_hNotify, m_nWatch);
                m_nWatch = -1;
                NoteAll(now);
            } else if (pEvent->len > 0) {
                const std::string strName(pEvent->name);
                if (std::find(m_Names.begin(), m_Names.end(), strName) != m_Names.end())
                    m_Settler.Note(strName, now);
            }
        }
    }
}

void CFolderWatcher::NoteAll(Clock::time_point now)
{
    for (const std::string& strName : m_Names)
        m_Settler.Note(strName, now);
}

void CFolderWatcher::CompareIdentities(Clock::time_point now)
{
    for (const std::string& strName : m_Names) {
        Identity identity = IdentityOf(strName);
        if (!(identity == m_Identities[strName])) {
            m_Identities[strName] = identity;
            m_Settler.Note(strName, now);
        }
    }
}

CFolderWatcher::Identity CFolderWatcher::IdentityOf(const std::string& strName) const
{
    struct stat info = {};
    if (::stat((m_strFolder + strName).c_str(), &info) != 0)
        return {};
    return {static_cast<unsigned long long>(info.st_dev),
            static_cast<unsigned long long>(info.st_ino),
            static_cast<unsigned long long>(info.st_mode),
            static_cast<long long>(info.st_size),
            Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

std::chrono::milliseconds CFolderWatcher::TimeToNextCheck() const
{
    Clock::time_point next = m_NextPoll;
    if (auto settling = m_Settler.NextSettling())
        next = std::min(next, *settling);
    // Rounded up, so that the check does not come a moment too early.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return std::max(wait, std::chrono::milliseconds(0));
}

std::vector<std::string> CFolderWatcher::WaitForChanges(std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        std::vector<std::string> changes = TakeChanges();
        const Clock::time_point now = Clock::now();
        if (!changes.empty() || now >= deadline)
            return changes;
        auto wait = std::min(TimeToNextCheck(), std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        pollfd notify = {m_hNotify, POLLIN, 0};
        ::poll(&notify, m_hNotify >= 0 ? 1 : 0, static_cast<int>(wait.count()));
    }
}
