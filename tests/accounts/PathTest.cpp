#include "accounts/AccountStore.h"
#include "tests/accounts/AccountBuilders.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// The home folder with download only, an "incoming" grant below it, and an
// aliased folder outside it; a second home that holds a real "pub".
class PathResolution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir.WriteFile("ftp/readme.txt", "r");
        m_Dir.WriteFile("ftp/incoming/sub/a.txt", "a");
        m_Dir.MakeDir("ftp/Incoming");
        m_Dir.MakeDir("ftp/docs");
        m_Dir.WriteFile("pub/p.txt", "p");
        m_Dir.WriteFile("ftp2/pub/real.txt", "x");
        const std::string T = m_Dir.Path();
        m_Store.SetFileName(T + "users.dat");
        m_Store.ReplaceUsers({
            Account("alice", {Grant(T + "ftp", "", "D", true), Grant(T + "ftp/incoming", "", "DUXM"),
                              Grant(T + "pub", "pub", "D")}),
            Account("hider", {Grant(T + "ftp2/", "", "D", true), Grant(T + "pub", "pub", "D")}),
            Account("nohome", {Grant(T + "pub", "pub", "DUXM")}),
            Account("bare", {}),
            Account("twice", {Grant(T + "ftp", "", "D", true), Grant(T + "ftp/", "", "DU")}),
        });
    }

    // "@" stands for the temp folder in expected physical paths.
    std::string Expand(const std::string& str) const
    {
        return !str.empty() && str[0] == '@' ? m_Dir.Path() + str.substr(1) : str;
    }

    CTempDir m_Dir;
    CAccountStore m_Store;
};

TEST(NormalizePath, ClientPathsBecomeAbsoluteVirtualPaths)
{
    const struct
    {
        const char* cur;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/", "", "/"},
        {"/a/b", "", "/a/b"},
        {"/a", "b", "/a/b"},
        {"/a/b", "..", "/a"},
        {"/", "..", "/"},
        {"/a", "../../..", "/"},
        {"/", "//x///y//", "/x/y"},
        {"/a", "\\b\\c", "/b/c"},
        {"/a", "x\\..\\y", "/a/y"},
        {"/a", "b..", "/a/b.."},
        // "." names the folder it is in, as on disk: it is dropped.
        {"/a", "./x", "/a/x"},
        {"/a", "x/./././.", "/a/x"},
        {"/a", ".", "/a"},
        {"/a", ".../x", "/a/.../x"},
        {"/a", "/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAccountStore::NormalizePath(c.cur, c.path), c.expected) << c.cur << " + " << c.path;
}

enum Call
{
    CWD,
    FILE_NAME,
    DIRECTORY,
    CONVERT
};

struct PathCase
{
    Call call;
    const char* user;
    const char* cur;
    const char* path;
    int32_t op;       // for CONVERT: 1 = should resolve, 0 = should not
    int32_t expected; // PATH_* (unused for CONVERT)
    const char* out;  // new current directory, result path, or physical path
};

TEST_F(PathResolution, CommandsResolveThroughHomeAndAliasesAndAreJudgedByTheGoverningGrant)
{
    const PathCase cases[] = {
        // Changing directory; a failed change leaves the current directory alone.
        {CWD, "alice", "/", "pub", 0, PATH_OK, "/pub"},
        {CWD, "alice", "/", "/PUB", 0, PATH_OK, "/PUB"},
        {CWD, "ALICE", "/pub", "..", 0, PATH_OK, "/"},
        {CWD, "alice", "/", "..", 0, PATH_OK, "/"},
        {CWD, "alice", "/", "/../incoming", 0, PATH_OK, "/incoming"},
        {CWD, "alice", "/", "\\incoming\\sub\\", 0, PATH_OK, "/incoming/sub"},
        {CWD, "alice", "/", "docs/../pub", 0, PATH_OK, "/pub"},
        {CWD, "alice", "/", "readme.txt", 0, PATH_NOT_FOUND, "/"},
        {CWD, "alice", "/docs", "nothere", 0, PATH_NOT_FOUND, "/docs"},
        {CWD, "alice", "/", "incoming/pub", 0, PATH_NOT_FOUND, "/"},
        {CWD, "nohome", "/", "/pub", 0, PATH_NOT_FOUND, "/"},
        {CWD, "bare", "/", "/", 0, PATH_NOT_FOUND, "/"},
        {CWD, "ghost", "/", "/", 0, PATH_NOT_FOUND, "/"},
        // Mapping onto physical paths: no path climbs above a grant's folder.
        {CONVERT, "alice", "", "/../../..", 1, 0, "@ftp"},
        {CONVERT, "alice", "", "/../incoming", 1, 0, "@ftp/incoming"},
        {CONVERT, "alice", "", "/Pub/p.txt", 1, 0, "@pub/p.txt"},
        {CONVERT, "alice", "", "/readme.txt/x", 0, 0, ""},
        {CONVERT, "hider", "", "/pub/real.txt", 1, 0, "@ftp2/pub/real.txt"},
        {CONVERT, "hider", "", "/pub/p.txt", 0, 0, ""},
        {CONVERT, "nohome", "", "/", 0, 0, ""},
        {CONVERT, "bare", "", "/", 0, 0, ""},
        // Files: rights are those of the folder that holds the file.
        {FILE_NAME, "alice", "/incoming", "sub/a.txt", FTP_DOWNLOAD, PATH_OK, "@ftp/incoming/sub/a.txt"},
        {FILE_NAME, "alice", "/", "/incoming/sub/a.txt", FTP_DELETE, PATH_OK, "@ftp/incoming/sub/a.txt"},
        {FILE_NAME, "alice", "/", "/incoming/new.bin", FTP_UPLOAD, PATH_OK, "@ftp/incoming/new.bin"},
        {FILE_NAME, "alice", "/", "/new.bin", FTP_UPLOAD, PATH_DENIED, "@ftp/new.bin"},
        {FILE_NAME, "alice", "/", "/Incoming/new.bin", FTP_UPLOAD, PATH_DENIED, "@ftp/Incoming/new.bin"},
        {FILE_NAME, "alice", "/", "readme.txt", FTP_DOWNLOAD, PATH_OK, "@ftp/readme.txt"},
        {FILE_NAME, "alice", "/", "readme.txt", FTP_DELETE, PATH_DENIED, "@ftp/readme.txt"},
        {FILE_NAME, "alice", "/", "missing.txt", FTP_DOWNLOAD, PATH_NOT_FOUND, "@ftp/missing.txt"},
        {FILE_NAME, "alice", "/", "incoming", FTP_DOWNLOAD, PATH_NOT_FOUND, "@ftp/incoming"},
        {FILE_NAME, "alice", "/", "/pub/new.txt", FTP_RENAME, PATH_DENIED, "@pub/new.txt"},
        {FILE_NAME, "alice", "/", "/incoming/sub/free.txt", FTP_RENAME, PATH_DENIED, "@ftp/incoming/sub/free.txt"},
        {FILE_NAME, "alice", "/", "/PUB/p.txt", FTP_DOWNLOAD, PATH_OK, "@pub/p.txt"},
        {FILE_NAME, "alice", "/", "/", FTP_DOWNLOAD, PATH_NOT_FOUND, "(untouched)"},
        {FILE_NAME, "alice", "/", "/nothere/x", FTP_UPLOAD, PATH_NOT_FOUND, "(untouched)"},
        {FILE_NAME, "alice", "/incoming", "sub/a.txt", FTP_LIST, PATH_OK, "/incoming/sub/a.txt"},
        {FILE_NAME, "alice", "/", "-la", FTP_LIST, PATH_NOT_FOUND, "@ftp/-la"},
        {FILE_NAME, "twice", "/", "/new.bin", FTP_UPLOAD, PATH_DENIED, "@ftp/new.bin"},
        {FILE_NAME, "nohome", "/", "/pub/p.txt", FTP_DOWNLOAD, PATH_NOT_FOUND, "(untouched)"},
        // Folders: MKD finds the deepest folder that exists.
        {DIRECTORY, "alice", "/", "/incoming/a/b/c", FTP_CREATE_DIR, PATH_NOT_FOUND, "@ftp/incoming/a/b/c"},
        {DIRECTORY, "alice", "/incoming", "sub", FTP_CREATE_DIR, PATH_OK, "@ftp/incoming/sub"},
        {DIRECTORY, "alice", "/", "/a", FTP_CREATE_DIR, PATH_DENIED, "(untouched)"},
        {DIRECTORY, "alice", "/", "/a/b/c", FTP_CREATE_DIR, PATH_DENIED, "(untouched)"},
        {DIRECTORY, "alice", "/", "/", FTP_CREATE_DIR, PATH_NOT_FOUND, "(untouched)"},
        {DIRECTORY, "alice", "/", "/nothere/x", FTP_DELETE, PATH_DENIED, "(untouched)"},
        {DIRECTORY, "alice", "/", "/incoming/x", FTP_DELETE, PATH_NOT_FOUND, "@ftp/incoming/x"},
        {DIRECTORY, "alice", "/", "/incoming/sub", FTP_DELETE, PATH_OK, "@ftp/incoming/sub"},
        {DIRECTORY, "alice", "/", "/pub", FTP_RENAME, PATH_DENIED, "(untouched)"},
        {DIRECTORY, "nohome", "/", "/pub/x", FTP_DELETE, PATH_DENIED, "(untouched)"},
        {DIRECTORY, "nohome", "/", "/pub/x", FTP_CREATE_DIR, PATH_NOT_FOUND, "(untouched)"},
        {DIRECTORY, "ghost", "/", "/x", FTP_DELETE, PATH_DENIED, "(untouched)"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.cur + " " + c.path + " op " + std::to_string(c.op));
        std::string strOut = "(untouched)";
        switch (c.call) {
        case CWD:
            strOut = c.cur;
            EXPECT_EQ(m_Store.ChangeDirectory(c.user, strOut, c.path), c.expected);
            break;
        case FILE_NAME:
            EXPECT_EQ(m_Store.CheckFileName(c.user, c.path, c.cur, c.op, strOut), c.expected);
            break;
        case DIRECTORY:
            EXPECT_EQ(m_Store.CheckDirectory(c.user, c.path, c.cur, c.op, strOut), c.expected);
            break;
        case CONVERT:
            EXPECT_EQ(m_Store.ConvertPath(c.user, c.path, strOut), c.op == 1);
            if (c.op != 1)
                continue;
            break;
        }
        EXPECT_EQ(strOut, Expand(c.out));
    }
}

TEST_F(PathResolution, AccessRightsComeFromTheNearestEnclosingGrant)
{
    const struct
    {
        const char* user;
        const char* path;
        int32_t op;
        bool allowed;
    } cases[] = {
        {"alice", "@ftp/incoming/sub/deeper/x", FTP_UPLOAD, true},
        {"alice", "@ftp/incoming/", FTP_CREATE_DIR, true},
        {"alice", "@ftp/incomingx", FTP_UPLOAD, false},
        {"alice", "@ftp", FTP_UPLOAD, false},
        {"alice", "@ftp", FTP_DOWNLOAD, true},
        {"alice", "@ftp", FTP_LIST, true},
        {"alice", "@pub/x", FTP_RENAME, false},
        {"alice", "@", FTP_DOWNLOAD, false},
        {"alice", "/", FTP_DOWNLOAD, false},
        {"alice", "", FTP_DOWNLOAD, false},
        {"hider", "@ftp2", FTP_DOWNLOAD, true},
        {"twice", "@ftp/x", FTP_UPLOAD, false},
        {"bare", "@ftp", FTP_DOWNLOAD, false},
        {"ghost", "@ftp", FTP_DOWNLOAD, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Store.CheckAccessRights(c.user, Expand(c.path), c.op), c.allowed) << c.user << " " << c.path;
}

TEST_F(PathResolution, ExistenceTestsTellFilesFromFolders)
{
    EXPECT_TRUE(CAccountStore::FileExists(m_Dir / "ftp/readme.txt", false));
    EXPECT_FALSE(CAccountStore::FileExists(m_Dir / "ftp/readme.txt", true));
    EXPECT_TRUE(CAccountStore::FileExists(m_Dir / "ftp/docs", true));
    EXPECT_FALSE(CAccountStore::FileExists(m_Dir / "ftp/docs", false));
    EXPECT_FALSE(CAccountStore::FileExists(m_Dir / "ftp/none", false));
    EXPECT_FALSE(CAccountStore::FileExists(m_Dir / "ftp/none", true));
}

TEST(PathResolutionRoot, AGrantOnTheFileSystemRootGovernsBelowIt)
{
    CAccountStore store;
    CTempDir dir;
    store.SetFileName(dir / "users.dat");
    store.ReplaceUsers({Account("root", {Grant("/", "", "D", true)})});
    EXPECT_TRUE(store.CheckAccessRights("root", dir / "x", FTP_DOWNLOAD));
    EXPECT_FALSE(store.CheckAccessRights("root", dir / "x", FTP_UPLOAD));
    std::string strPhysical;
    ASSERT_TRUE(store.ConvertPath("root", "/tmp", strPhysical));
    EXPECT_EQ(strPhysical, "/tmp");
}

// What resolving one path costs: the lookups by name the file system is
// asked for, and the bytes of the names and paths given to it (the system's
// work grows with both).
struct SPathWork
{
    int32_t nResult = 0;
    std::string strResult;
    SNameLookups lookups;
};

// 2,000 nested folders "d" below an account's home, with a file at the
// bottom, and every right granted there; a second account downloads only.
class DeepPaths : public ::testing::Test
{
protected:
    static constexpr int DEPTH = 2000;

    void SetUp() override
    {
        m_strHome = m_Dir / "h";
        std::string strDeep = m_strHome;
        for (int n = 0; n < DEPTH; ++n)
            strDeep += "/d";
        // Made the ordinary way, one level after the other.
        ASSERT_TRUE(CreateFolderPath(strDeep));
        m_strDeep = strDeep;
        std::ofstream(strDeep + "/file.txt") << "at the bottom";
        m_Store.SetFileName(m_Dir / "users.dat");
        m_Store.ReplaceUsers({Account("all", {Grant(m_strHome, "", "DURXM", true)}),
                              Account("reader", {Grant(m_strHome, "", "D", true)})});
    }

    static std::string Repeated(const std::string& strPart, size_t nTimes)
    {
        std::string strText;
        for (size_t n = 0; n < nTimes; ++n)
            strText += strPart;
        return strText;
    }

    enum EOperation
    {
        CWD,
        FILE_NAME,
        FOLDER
    };

    SPathWork Resolve(EOperation eOperation, const std::string& strUser, const std::string& strPath, int32_t nRight = 0)
    {
        SPathWork work;
        const SNameLookups before = NameLookupsOfThisThread();
        if (eOperation == CWD) {
            work.strResult = "/";
            work.nResult = m_Store.ChangeDirectory(strUser, work.strResult, strPath);
        } else if (eOperation == FILE_NAME) {
            work.nResult = m_Store.CheckFileName(strUser, strPath, "/", nRight, work.strResult);
        } else {
            work.nResult = m_Store.CheckDirectory(strUser, strPath, "/", nRight, work.strResult);
        }
        const SNameLookups after = NameLookupsOfThisThread();
        work.lookups = {after.nCalls - before.nCalls, after.nBytes - before.nBytes};
        return work;
    }

    CTempDir m_Dir;
    CAccountStore m_Store;
    std::string m_strHome;
    std::string m_strDeep;
};

// However long or deep the argument, resolving it costs a few lookups of at
// most a few times its length: one look at the whole path (the system walks
// it once), or for a new folder one walk down to the deepest that exists.
// A path that cannot exist here (a name or the whole longer than the
// system takes) is refused without any.
TEST_F(DeepPaths, ResolvingCostsWorkInProportionToThePath)
{
    const std::string strDeep = Repeated("d/", DEPTH);
    const std::string strVirtualDeep = "/" + strDeep.substr(0, strDeep.size() - 1);
    const std::string strDots = Repeated("./", 32768); // a 64 KiB argument
    const size_t nDeepLength = m_strDeep.size();
    struct SCase
    {
        const char* pName;
        EOperation eOperation;
        std::string strUser;
        std::string strPath;
        int32_t nRight;
        int32_t nResult;
        std::string strResult;
        uint64_t nMaxCalls;
        uint64_t nMaxBytes;
    };
    const std::vector<SCase> cases = {
        {"CWD into the deepest folder", CWD, "all", strDeep, 0, PATH_OK, strVirtualDeep, 4, 4 * nDeepLength},
        {"SIZE of the file at the bottom", FILE_NAME, "all", strDeep + "file.txt", FTP_DOWNLOAD, PATH_OK,
         m_strDeep + "/file.txt", 4, 4 * nDeepLength},
        {"a missing file at the bottom", FILE_NAME, "all", strDeep + "none", FTP_DOWNLOAD, PATH_NOT_FOUND,
         m_strDeep + "/none", 4, 4 * nDeepLength},
        {"MKD of 64 KiB of ./ and a name", FOLDER, "all", strDots + "x", FTP_CREATE_DIR, PATH_NOT_FOUND,
         m_strHome + "/x", 4, 256},
        {"the same for a reader", FOLDER, "reader", strDots + "x", FTP_CREATE_DIR, PATH_DENIED, "", 4, 256},
        {"MKD two levels below the deepest", FOLDER, "all", strDeep + "new/newer", FTP_CREATE_DIR, PATH_NOT_FOUND,
         m_strDeep + "/new/newer", DEPTH + 8, 3 * nDeepLength},
        {"the same for a reader", FOLDER, "reader", strDeep + "new/newer", FTP_CREATE_DIR, PATH_DENIED, "", 4,
         4 * nDeepLength},
        {"MKD of d/ 2,100 times", FOLDER, "all", Repeated("d/", 2100) + "x", FTP_CREATE_DIR, PATH_DENIED, "", 0, 0},
        {"64 KiB of a/", FILE_NAME, "all", Repeated("a/", 32768), FTP_DOWNLOAD, PATH_NOT_FOUND, "", 0, 0},
        {"CWD into 64 KiB of a/", CWD, "all", Repeated("a/", 32768), 0, PATH_NOT_FOUND, "/", 0, 0},
        {"a name longer than any", FILE_NAME, "all", std::string(256, 'n'), FTP_UPLOAD, PATH_NOT_FOUND, "", 0, 0},
        {"a new folder named so", FOLDER, "all", std::string(256, 'n'), FTP_CREATE_DIR, PATH_DENIED, "", 0, 0},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.pName);
        SPathWork work = Resolve(test.eOperation, test.strUser, test.strPath, test.nRight);
        EXPECT_EQ(work.nResult, test.nResult);
        if (!test.strResult.empty()) {
            EXPECT_EQ(work.strResult, test.strResult);
        }
        EXPECT_LE(work.lookups.nCalls, test.nMaxCalls);
        EXPECT_LE(work.lookups.nBytes, test.nMaxBytes);
    }
}

// A new folder whose making fails half-way leaves nothing of what it made.
TEST(CreateFolderPath, AFailureRemovesWhatWasMade)
{
    CTempDir dir;
    dir.MakeDir("there");
    EXPECT_FALSE(CreateFolderPath(dir / "there/a/b/" + std::string(MAX_LOCAL_NAME + 1, 'n')));
    EXPECT_FALSE(std::filesystem::exists(dir / "there/a"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "there"));
    EXPECT_TRUE(CreateFolderPath(dir / "there/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "there/a/b/c"));
    EXPECT_FALSE(CreateFolderPath(dir / "there/a/b/c")) << "it exists already";
}

} // namespace
