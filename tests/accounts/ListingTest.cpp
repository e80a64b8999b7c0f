#include "accounts/AccountStore.h"
#include "accounts/ListingText.h"
#include "tests/accounts/AccountBuilders.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const time_t DEC_24_2005 = 1135418400; // 2005-12-24 10:00:00 UTC
const time_t JUL_01_2006 = 1151746200; // 2006-07-01 09:30:00 UTC

void SetModified(const std::string& strPath, time_t tWhen)
{
    struct timespec times[2] = {{tWhen, 0}, {tWhen, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, strPath.c_str(), times, 0), 0) << strPath;
}

// The date fields computed independently, through the C library's formatter.
std::string DateField(time_t tWhen, const char* pszFormat)
{
    struct tm local;
    ::localtime_r(&tWhen, &local);
    char sz[32];
    std::strftime(sz, sizeof sz, pszFormat, &local);
    return sz;
}

std::string TimeForm(time_t tWhen)
{
    return DateField(tWhen, " %b %d %H:%M ");
}
std::string YearForm(time_t tWhen)
{
    return DateField(tWhen, " %b %d %Y ");
}

std::vector<std::string> Lines(const std::string& strText)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find("\r\n", nStart);
        EXPECT_NE(nEnd, std::string::npos) << "every line ends with CR LF";
        if (nEnd == std::string::npos)
            break;
        lines.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 2;
    }
    return lines;
}

class Listing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::tzset();
        m_tNow = ::time(nullptr);
        const std::string T = m_Dir.Path();
        m_Dir.WriteFile("home/readme.txt", std::string(123, 'r'));
        m_Dir.MakeDir("home/old");
        m_Dir.MakeDir("home/emptydir");
        m_Dir.MakeDir("home/locked");
        m_Dir.WriteFile("home/edge356", "");
        m_Dir.WriteFile("home/edge357", "");
        m_Dir.WriteFile("home/recent", "12345");
        m_Dir.WriteFile("pub/inside.txt", "");
        SetModified(T + "home/readme.txt", DEC_24_2005);
        SetModified(T + "home/old", DEC_24_2005);
        SetModified(T + "home/emptydir", DEC_24_2005);
        SetModified(T + "home/locked", DEC_24_2005);
        SetModified(T + "home/edge356", m_tNow - (356 * 86400 + 23 * 3600));
        SetModified(T + "home/edge357", m_tNow - time_t{357} * 86400);
        SetModified(T + "home/recent", m_tNow - 3600);
        SetModified(T + "pub/inside.txt", JUL_01_2006);
        SetModified(T + "pub", m_tNow - 60);
        m_Dir.MakeDir("olddir");
        SetModified(T + "olddir", JUL_01_2006);

        CUser user;
        user.m_strName = "lister";
        // The home is stored with a trailing separator on purpose.
        user.m_DirectoryArray = {
            Grant(T + "home/", "homealias", "D", true),
            Grant(T + "pub", "pub", "D"),
            Grant(T + "missing", "gone", "D"),
            Grant(T + "olddir", "", "D"),
            Grant(T + "olddir", "old", "D"),
            Grant(T + "home/locked", "", ""),
        };
        m_Store.SetFileName(T + "users.dat");
        m_Store.ReplaceUsers({user});
    }

    int32_t List(const std::string& strCurrent, const std::string& strPath, std::string& strText)
    {
        return m_Store.GetDirectoryList("lister", strCurrent, strPath, strText);
    }

    // The fixed dates below are written for UTC.
    CScopedEnvironment m_TimeZone{"TZ", std::string("UTC")};
    CTempDir m_Dir;
    CAccountStore m_Store;
    time_t m_tNow = 0;
};

TEST_F(Listing, RootListsEveryEntryThenTheAliases)
{
    std::string strText;
    ASSERT_EQ(List("/", "", strText), PATH_OK);
    std::vector<std::string> lines = Lines(strText);
    ASSERT_EQ(lines.size(), 9u);

    // Aliases come last, in grant order; one whose folder is missing is left out.
    EXPECT_EQ(lines[7], "drwx------ 1 user group              0" + TimeForm(m_tNow - 60) + "pub");
    EXPECT_EQ(lines[8], "drwx------ 1 user group              0 Jul 01 2006 old");

    std::vector<std::string> entries(lines.begin(), lines.begin() + 7);
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind(' ') + 1) < b.substr(b.rfind(' ') + 1);
    });
    const std::vector<std::string> expected = {
        "-rwx------ 1 user group              0" + TimeForm(m_tNow - (356 * 86400 + 23 * 3600)) + "edge356",
        "-rwx------ 1 user group              0" + YearForm(m_tNow - time_t{357} * 86400) + "edge357",
        "drwx------ 1 user group              0 Dec 24 2005 emptydir",
        "drwx------ 1 user group              0 Dec 24 2005 locked",
        "drwx------ 1 user group              0 Dec 24 2005 old",
        "-rwx------ 1 user group            123 Dec 24 2005 readme.txt",
        "-rwx------ 1 user group              5" + TimeForm(m_tNow - 3600) + "recent",
    };
    EXPECT_EQ(entries, expected);
}

TEST_F(Listing, ArgumentsSelectAFolderOrOneFile)
{
    const struct
    {
        const char* cur;
        const char* path;
        int32_t result;
        std::vector<std::string> lines;
    } cases[] = {
        {"/", "pub", PATH_OK, {"-rwx------ 1 user group              0 Jul 01 2006 inside.txt"}},
        {"/pub", "", PATH_OK, {"-rwx------ 1 user group              0 Jul 01 2006 inside.txt"}},
        {"/", "readme.txt", PATH_OK, {"-rwx------ 1 user group            123 Dec 24 2005 readme.txt"}},
        {"/old", "../readme.txt", PATH_OK, {"-rwx------ 1 user group            123 Dec 24 2005 readme.txt"}},
        {"/", "emptydir", PATH_OK, {}},
        {"/", "-la", PATH_NOT_FOUND, {}},
        {"/", "gone", PATH_OK, {}}, // an alias folder is not tested for existence
        {"/", "nothing", PATH_NOT_FOUND, {}},
        {"/", "locked", PATH_DENIED, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cur) + " " + c.path);
        std::string strText = "stale";
        EXPECT_EQ(List(c.cur, c.path, strText), c.result);
        EXPECT_EQ(Lines(strText), c.lines);
        if (c.lines.empty()) {
            EXPECT_EQ(strText, "");
        }
    }
    std::string strText = "stale";
    EXPECT_EQ(m_Store.GetDirectoryList("nobody", "/", "", strText), PATH_DENIED);
    EXPECT_EQ(strText, "");
}

TEST_F(Listing, SizesFillFourteenColumnsAndLargerOnesPushTheLineRight)
{
    const std::string T = m_Dir.Path();
    const struct
    {
        const char* name;
        off_t size;
        const char* field;
    } cases[] = {
        {"big5g", 5368709120LL, "     5368709120"},
        {"digits14", 10000000000000LL, " 10000000000000"},
    };
    for (const auto& c : cases) {
        std::string strPath = T + "pub/" + c.name;
        int hFile = ::open(strPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(hFile, 0);
        if (::ftruncate(hFile, c.size) != 0) {
            ::close(hFile);
            GTEST_SKIP() << "this file system cannot hold a sparse file of " << c.size << " bytes";
        }
        ::close(hFile);
        SetModified(strPath, DEC_24_2005);
        std::string strText;
        ASSERT_EQ(List("/pub", c.name, strText), PATH_OK);
        EXPECT_EQ(strText, std::string("-rwx------ 1 user group") + c.field + " Dec 24 2005 " + c.name + "\r\n");
    }

    // No file system here holds 10^14 bytes, so the line is built directly.
    std::string strLine;
    AppendListLine(strLine, false, 123456789012345ULL, DEC_24_2005, m_tNow, "huge");
    EXPECT_EQ(strLine, "-rwx------ 1 user group 123456789012345 Dec 24 2005 huge\r\n");
}

TEST_F(Listing, LargeFoldersKeepTheFolderOrderAndEveryEntry)
{
    const std::string strFolder = m_Dir / "pub/many";
    m_Dir.MakeDir("pub/many");
    for (int i = 0; i < 5000; ++i) {
        std::string strPath = strFolder + "/f" + std::to_string(i);
        int hFile = ::open(strPath.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(hFile, 0);
        ASSERT_EQ(::write(hFile, "abc", i % 4), i % 4);
        ::close(hFile);
        SetModified(strPath, DEC_24_2005);
    }
    std::vector<std::string> expected;
    DIR* pDir = ::opendir(strFolder.c_str());
    ASSERT_NE(pDir, nullptr);
    while (struct dirent* pEntry = ::readdir(pDir)) {
        std::string strName = pEntry->d_name;
        if (strName == "." || strName == "..")
            continue;
        int nSize = std::stoi(strName.substr(1)) % 4;
        expected.push_back("-rwx------ 1 user group              " + std::to_string(nSize) + " Dec 24 2005 " + strName);
    }
    ::closedir(pDir);

    std::string strText;
    ASSERT_EQ(List("/pub", "many", strText), PATH_OK);
    EXPECT_EQ(Lines(strText), expected);
}

TEST_F(Listing, FutureDatesShowTheTimeOfDay)
{
    std::string strLine;
    AppendListLine(strLine, true, 0, m_tNow + time_t{400} * 86400, m_tNow, "future");
    EXPECT_EQ(strLine,
              "drwx------ 1 user group              0" + TimeForm(m_tNow + time_t{400} * 86400) + "future\r\n");
}

} // namespace
