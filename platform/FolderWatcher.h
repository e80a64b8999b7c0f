#pragma once
#include "platform/ChangeSettler.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

// Tells when named files of one folder change: written in place, replaced
// by a rename over them (as atomic saves do), created, removed or given
// other permissions. A change is told once the file has been quiet for the
// settle time (CChangeSettler), so a burst of writes gives one notice.
//
// The folder, not each file, is watched with inotify: a watch on a file
// would stay with the old file when a save renames a new one over it.
// inotify sees only what this machine does; a file on a network file system
// (NFS, CephFS) changed by another machine is noticed by comparing each
// file's identity (device, inode, size, modification and change times) at
// every poll interval, which is also all the watcher does when inotify
// cannot be had (the system's limit of watchers reached) or is not wanted.
class CFolderWatcher
{
public:
    enum class ESource
    {
        NotifyAndPoll, // inotify, and the identities at every poll interval
        PollOnly,      // the identities only
    };

    CFolderWatcher(std::string strFolder, std::vector<std::string> names, std::chrono::milliseconds settle,
                   std::chrono::milliseconds pollInterval = std::chrono::seconds(1),
                   ESource eSource = ESource::NotifyAndPoll);
    ~CFolderWatcher();
    CFolderWatcher(const CFolderWatcher&) = delete;
    CFolderWatcher& operator=(const CFolderWatcher&) = delete;

    // TRUE while inotify watches the folder (not when only polling, nor
    // while the folder is gone).
    bool IsNotifying() const { return m_nWatch >= 0; }
    // Readable when inotify has something to say (for poll or a socket
    // notifier); -1 when only polling.
    int Handle() const { return m_hNotify; }

    // Reads what inotify reported and compares the identities, then gives
    // the names whose changes have settled, each once per burst.
    std::vector<std::string> TakeChanges();
    // How long the caller may wait, at most, before TakeChanges is due
    // again (the next settling or poll), when Handle() stays quiet.
    std::chrono::milliseconds TimeToNextCheck() const;
    // Waits until a change has settled or the timeout has passed; gives the
    // settled names (none after the timeout).
    std::vector<std::string> WaitForChanges(std::chrono::milliseconds timeout);

private:
    using Clock = CChangeSettler::Clock;

    // What stat tells of a file; all zero when it is missing.
    struct Identity
    {
        unsigned long long nDevice = 0, nInode = 0, nMode = 0;
        long long nSize = 0, nModified = 0, nChanged = 0;
        bool operator==(const Identity&) const = default;
    };
    Identity IdentityOf(const std::string& strName) const;

    void StartWatching();
    void ReadNotifications(Clock::time_point now);
    void NoteAll(Clock::time_point now);
    void CompareIdentities(Clock::time_point now);

    std::string m_strFolder;
    std::vector<std::string> m_Names;
    std::chrono::milliseconds m_PollInterval;
    int m_hNotify = -1;
    int m_nWatch = -1;
    CChangeSettler m_Settler;
    std::map<std::string, Identity> m_Identities;
    Clock::time_point m_NextPoll;
};
