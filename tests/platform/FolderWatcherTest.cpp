// The watch on the data folder with real files: every way a data file is
// changed gives one notice, through inotify and through the poll of the
// files' identities that network file systems need, and nothing else in
// the folder does.
#include "platform/AtomicFile.h"
#include "platform/FolderWatcher.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using std::chrono::milliseconds;
using ESource = CFolderWatcher::ESource;
using Names = std::vector<std::string>;

const milliseconds SETTLE(50);
// Far longer than any test: with it, only inotify can tell a change.
const milliseconds NO_POLL = std::chrono::hours(1);
const milliseconds QUICK_POLL(50);
// Bounds every wait for a notice that must come.
const milliseconds NOTICE_DEADLINE(10000);
// How long a notice that must not come is waited for: several settle
// times and poll intervals.
const milliseconds QUIET(500);

const Names DATA_FILES = {"security.dat", "users.dat"};

void WriteInPlace(const std::string& strPath, const std::string& strContent)
{
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(strContent.data(), 1, strContent.size(), pFile);
    std::fclose(pFile);
}

struct Change
{
    const char* pName;
    bool bFileExistsBefore;
    std::function<void(const CTempDir&)> make;
};

const std::vector<Change>& KindsOfChange()
{
    static const std::vector<Change> changes = {
        {"written in place", true, [](const CTempDir& dir) { WriteInPlace(dir / "users.dat", "new accounts"); }},
        {"replaced by the program's atomic save", true,
         [](const CTempDir& dir) { ASSERT_TRUE(ReplaceFileAtomically(dir / "users.dat", "new accounts")); }},
        {"renamed over by another program", true,
         [](const CTempDir& dir) {
             WriteInPlace(dir / "users.dat.new", "new accounts");
             ASSERT_EQ(std::rename((dir / "users.dat.new").c_str(), (dir / "users.dat").c_str()), 0);
         }},
        {"created", false, [](const CTempDir& dir) { WriteInPlace(dir / "users.dat", "first accounts"); }},
        {"removed", true, [](const CTempDir& dir) { ASSERT_EQ(std::remove((dir / "users.dat").c_str()), 0); }},
        {"made unreadable", true, [](const CTempDir& dir) { ASSERT_EQ(::chmod((dir / "users.dat").c_str(), 0), 0); }},
    };
    return changes;
}

void ExpectEachKindOfChangeToldOnce(ESource eSource, milliseconds pollInterval)
{
    for (const Change& change : KindsOfChange()) {
        SCOPED_TRACE(change.pName);
        CTempDir dir;
        if (change.bFileExistsBefore)
            dir.WriteFile("users.dat", "old accounts");
        dir.WriteFile("security.dat", "lists");
        CFolderWatcher watcher(dir.Path(), DATA_FILES, SETTLE, pollInterval, eSource);
        change.make(dir);
        EXPECT_EQ(watcher.WaitForChanges(NOTICE_DEADLINE), Names{"users.dat"});
        EXPECT_EQ(watcher.WaitForChanges(QUIET), Names{});
    }
}

TEST(FolderWatcher, TellsEachKindOfChangeOnceThroughInotify)
{
    ExpectEachKindOfChangeToldOnce(ESource::NotifyAndPoll, NO_POLL);
}

// What a file on NFS or CephFS changed by another machine relies on.
TEST(FolderWatcher, TellsEachKindOfChangeOnceByPollingAlone)
{
    ExpectEachKindOfChangeToldOnce(ESource::PollOnly, QUICK_POLL);
}

TEST(FolderWatcher, AChangeToldByInotifyIsNotToldAgainByThePoll)
{
    CTempDir dir;
    dir.WriteFile("users.dat", "old accounts");
    CFolderWatcher watcher(dir.Path(), DATA_FILES, SETTLE, milliseconds(200), ESource::NotifyAndPoll);
    ASSERT_TRUE(ReplaceFileAtomically(dir / "users.dat", "new accounts"));
    EXPECT_EQ(watcher.WaitForChanges(NOTICE_DEADLINE), Names{"users.dat"});
    EXPECT_EQ(watcher.WaitForChanges(QUIET), Names{});
}

// A burst made before the watcher looks (the notifications queue up) is
// one notice per file, whatever time the writes took.
TEST(FolderWatcher, ABurstOfChangesIsOneNoticePerFile)
{
    for (ESource eSource : {ESource::NotifyAndPoll, ESource::PollOnly}) {
        SCOPED_TRACE(static_cast<int>(eSource));
        CTempDir dir;
        dir.WriteFile("users.dat", "0");
        CFolderWatcher watcher(dir.Path(), DATA_FILES, SETTLE, eSource == ESource::PollOnly ? QUICK_POLL : NO_POLL,
                               eSource);
        for (int n = 1; n <= 20; ++n)
            WriteInPlace(dir / "users.dat", std::to_string(n));
        ASSERT_TRUE(ReplaceFileAtomically(dir / "security.dat", "lists"));
        EXPECT_EQ(watcher.WaitForChanges(NOTICE_DEADLINE), DATA_FILES);
        EXPECT_EQ(watcher.WaitForChanges(QUIET), Names{});
    }
}

TEST(FolderWatcher, KeepsWatchingAcrossSaveAfterSave)
{
    CTempDir dir;
    CFolderWatcher watcher(dir.Path(), DATA_FILES, SETTLE, NO_POLL);
    for (int nSave = 1; nSave <= 3; ++nSave) {
        SCOPED_TRACE(nSave);
        ASSERT_TRUE(ReplaceFileAtomically(dir / "users.dat", "accounts " + std::to_string(nSave)));
        EXPECT_EQ(watcher.WaitForChanges(NOTICE_DEADLINE), Names{"users.dat"});
        EXPECT_TRUE(watcher.IsNotifying());
    }
}

TEST(FolderWatcher, LeavesOtherFilesOfTheFolderAlone)
{
    CTempDir dir;
    dir.WriteFile("users.dat", "accounts");
    CFolderWatcher watcher(dir.Path(), {"users.dat"}, SETTLE, QUICK_POLL);
    ASSERT_TRUE(ReplaceFileAtomically(dir / "security.dat", "lists")); // its temporary file too
    WriteInPlace(dir / "ftptrace.txt", "a trace line");
    WriteInPlace(dir / "users.dat.tmp-abc123", "a leftover");
    WriteInPlace(dir / "users.dat2", "a look-alike");
    dir.MakeDir("users.dat.d");
    EXPECT_EQ(watcher.WaitForChanges(QUIET), Names{});
}

TEST(FolderWatcher, WatchesAFolderAgainOnceItIsBack)
{
    CTempDir dir;
    dir.WriteFile("data/users.dat", "accounts");
    CFolderWatcher watcher(dir / "data", {"users.dat"}, SETTLE, QUICK_POLL);
    ASSERT_TRUE(watcher.IsNotifying());
    std::filesystem::remove_all(dir / "data");
    EXPECT_EQ(watcher.WaitForChanges(NOTICE_DEADLINE), Names{"users.dat"});
    EXPECT_FALSE(watcher.IsNotifying());
    dir.WriteFile("data/users.dat", "accounts again");
    EXPECT_EQ(watcher.WaitForChanges(NOTICE_DEADLINE), Names{"users.dat"});
    EXPECT_TRUE(watcher.IsNotifying());
    ASSERT_TRUE(ReplaceFileAtomically(dir / "data/users.dat", "accounts once more"));
    EXPECT_EQ(watcher.WaitForChanges(NOTICE_DEADLINE), Names{"users.dat"});
}

} // namespace
