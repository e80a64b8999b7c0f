#include "log/LogFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sstream>
#include <thread>
#include <vector>

namespace {
const char* const START = "*** START OF APPLICATION ***";
const char* const END = "*** END OF APPLICATION ***";
const char* const CLEARED = "*** CLEARED LOGFILE ***";

const std::regex STAMP(R"(^\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3} )");

std::string ReadAll(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The file's lines without their CR LF; a last line without CR LF fails.
std::vector<std::string> Lines(const std::string& strPath)
{
    const std::string strContent = ReadAll(strPath);
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < strContent.size()) {
        const size_t nEnd = strContent.find("\r\n", nStart);
        if (nEnd == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << strContent.substr(nStart);
            break;
        }
        lines.push_back(strContent.substr(nStart, nEnd - nStart));
        nStart = nEnd + 2;
    }
    return lines;
}

// The text of each line after its date and time stamps.
std::vector<std::string> Texts(const std::string& strPath)
{
    std::vector<std::string> texts;
    for (const std::string& strLine : Lines(strPath)) {
        EXPECT_TRUE(std::regex_search(strLine, STAMP)) << strLine;
        texts.push_back(strLine.size() >= 24 ? strLine.substr(24) : strLine);
    }
    return texts;
}

// Local time is UTC inside this test program, so fixed instants give fixed stamps.
class LogFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }

    void SetUp() override
    {
        m_log.SetErrorReporter([this](const std::string& strCaption, const std::string& strText) {
            m_reports.push_back(strCaption + "|" + strText);
        });
    }

    CTempDir m_dir;
    std::string m_strPath = m_dir / "ftptrace.txt";
    CLogFile m_log;
    std::vector<std::string> m_reports;
};

std::chrono::system_clock::time_point Utc(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                          int nMillisecond)
{
    using namespace std::chrono;
    const sys_days day = year(nYear) / month(static_cast<unsigned>(nMonth)) / nDay;
    return day + hours(nHour) + minutes(nMinute) + seconds(nSecond) + milliseconds(nMillisecond);
}
} // namespace

TEST_F(LogFileTest, EachLevelWritesItsKindsOfLine)
{
    enum EKind
    {
        SERVER_TRACE,
        COMMAND_TRACE,
        REPLY_TRACE,
        ERROR_TRACE,
        BANNER
    };
    struct Case
    {
        int32_t nLevel;
        EKind eKind;
        bool bWritten;
    };
    const Case cases[] = {
        {LOG_NONE, SERVER_TRACE, false},   {LOG_NONE, COMMAND_TRACE, false},   {LOG_NONE, REPLY_TRACE, false},
        {LOG_NONE, ERROR_TRACE, false},    {LOG_NONE, BANNER, false},          {LOG_ERROR, SERVER_TRACE, false},
        {LOG_ERROR, COMMAND_TRACE, false}, {LOG_ERROR, REPLY_TRACE, false},    {LOG_ERROR, ERROR_TRACE, true},
        {LOG_ERROR, BANNER, true},         {LOG_WARNING, SERVER_TRACE, false}, {LOG_WARNING, COMMAND_TRACE, false},
        {LOG_WARNING, REPLY_TRACE, false}, {LOG_WARNING, ERROR_TRACE, true},   {LOG_WARNING, BANNER, true},
        {LOG_TRACE, SERVER_TRACE, true},   {LOG_TRACE, COMMAND_TRACE, true},   {LOG_TRACE, REPLY_TRACE, true},
        {LOG_TRACE, ERROR_TRACE, true},    {LOG_TRACE, BANNER, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.nLevel << " kind " << c.eKind);
        std::filesystem::remove(m_strPath);
        m_log.SetLevel(LOG_TRACE);
        m_log.Open(m_strPath);
        // Set after the open, so level 0 is an open file that lets nothing through.
        m_log.SetLevel(c.nLevel);
        if (c.eKind == BANNER)
            m_log.Log("the line");
        else
            m_log.TraceLine(static_cast<int32_t>(c.eKind), "the line");
        m_log.Close();

        std::vector<std::string> expected = {START};
        if (c.bWritten)
            expected.emplace_back("the line");
        EXPECT_EQ(Texts(m_strPath), expected);
    }
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(LogFileTest, StampsPadDayMonthAndMillisecondsAndShowTheFullYear)
{
    struct Case
    {
        std::vector<std::chrono::system_clock::time_point> clockReadings; // date first, then time
        const char* szLine;
    };
    const Case cases[] = {
        {{Utc(2005, 3, 5, 9, 7, 2, 15), Utc(2005, 3, 5, 9, 7, 2, 15)},
         "05/03/2005 09:07:02.015 FTP Server started on port 21."},
        {{Utc(2031, 11, 23, 23, 59, 59, 999), Utc(2031, 11, 23, 23, 59, 59, 999)},
         "23/11/2031 23:59:59.999 FTP Server started on port 21."},
        {{Utc(1999, 1, 1, 0, 0, 0, 0), Utc(1999, 1, 1, 0, 0, 0, 0)},
         "01/01/1999 00:00:00.000 FTP Server started on port 21."},
        // The two stamps read the clock one after the other.
        {{Utc(2030, 12, 31, 23, 59, 59, 999), Utc(2031, 1, 1, 0, 0, 0, 1)},
         "31/12/2030 00:00:00.001 FTP Server started on port 21."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szLine);
        std::filesystem::remove(m_strPath);
        m_log.SetLevel(LOG_TRACE);
        m_log.Open(m_strPath);
        std::deque<std::chrono::system_clock::time_point> readings(c.clockReadings.begin(), c.clockReadings.end());
        m_log.SetClock([&readings] {
            const auto now = readings.front();
            if (readings.size() > 1)
                readings.pop_front();
            return now;
        });
        m_log.TraceLine(0, "FTP Server started on port 21.");
        m_log.SetClock([] { return std::chrono::system_clock::now(); });
        m_log.Close();
        const std::vector<std::string> lines = Lines(m_strPath);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.szLine);
    }
}

TEST_F(LogFileTest, StampsFollowTheSystemClock)
{
    m_log.SetLevel(LOG_TRACE);
    const std::time_t before = std::time(nullptr);
    m_log.Open(m_strPath);
    const std::time_t after = std::time(nullptr);

    auto dateOf = [](std::time_t nTime) {
        std::tm local{};
        localtime_r(&nTime, &local);
        char buffer[16];
        std::strftime(buffer, sizeof buffer, "%d/%m/%Y ", &local);
        return std::string(buffer);
    };
    const std::vector<std::string> lines = Lines(m_strPath);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_search(lines[0], STAMP)) << lines[0];
    const std::string strDate = lines[0].substr(0, 11);
    EXPECT_TRUE(strDate == dateOf(before) || strDate == dateOf(after)) << lines[0];
}

TEST_F(LogFileTest, TraceTextIsWrittenUnchanged)
{
    m_log.SetLevel(LOG_TRACE);
    m_log.Open(m_strPath);
    const std::string strText = "[42] RETR 100%%d %s %n %ld %.% done%";
    m_log.TraceLine(1, strText);
    m_log << TraceLevel << DateStamp << TimeStamp << strText << EndLine;
    EXPECT_EQ(Texts(m_strPath), (std::vector<std::string>{START, strText, strText}));
}

TEST_F(LogFileTest, LogWalksItsFormat)
{
    struct Case
    {
        const char* szFormat;
        const char* szText;
    };
    // Every row gets the same arguments: -5, 7u, -9L, 10UL, 2.5, "txt".
    const Case cases[] = {
        {"%d|%u|%ld|%lu|%f|%s", "-5|7|-9|10|2.5|txt"},
        {"%u", "4294967291"},
        {"%ld %ld %lu", "-5 7 18446744073709551607"},
        {"port %d.", "port -5."},
        {"%%d", "%-5"},
        {"100%%", "100%%"},
        {"%q%d", "%q-5"},
        {"ends with %", "ends with %"},
        {"%", "%"},
        {"%lx%d", "x-5"},
        {"%l", ""},
        {"%ll%d", "l-5"},
        {"%d %d %d %d %f", "-5 7 -9 10 2.5"},
        // A text directive before the text argument writes nothing; so does
        // a number directive on the text, and a directive with no argument left.
        {"[%s]", "[]"},
        {"%d%d%d%d%d[%d][%d]", "-57-9102[][]"},
        {"no directives", "no directives"},
        {"", ""},
    };
    m_log.SetLevel(LOG_ERROR);
    m_log.Open(m_strPath);
    std::vector<std::string> expected = {START};
    for (const Case& c : cases) {
        m_log.Log(c.szFormat, -5, 7u, -9L, 10UL, 2.5, "txt");
        expected.emplace_back(c.szText);
    }
    m_log.Log("[%s]", static_cast<const char*>(nullptr));
    expected.emplace_back("[]");
    m_log.Log("%s and %s", std::string("string"), std::string_view("view"));
    expected.emplace_back("string and view");
    m_log.Log("%f %f", 1234567.0, 0.1f);
    expected.emplace_back("1.23457e+06 0.1");
    EXPECT_EQ(Texts(m_strPath), expected);
}

TEST_F(LogFileTest, InsertionsWriteValuesInPlainDecimal)
{
    m_log.SetLevel(LOG_ERROR);
    m_log.Open(m_strPath);
    m_log << ErrorLevel << 'c' << ' ' << -1 << ' ' << 4294967295u << ' ' << -2L << ' ' << 3UL << ' ' << 0.1 << ' '
          << 1234567.0 << ' ' << static_cast<const char*>(nullptr) << std::string("s") << EndLine;
    m_log.Write("raw");
    m_log.Write("\r\n");
    // A trace line at level Error writes nothing, and its level stays for the
    // following writes until a line sets another.
    m_log << TraceLevel << "hidden" << EndLine;
    m_log.Write("still hidden\r\n");
    const std::string strContent = ReadAll(m_strPath);
    EXPECT_EQ(strContent.substr(strContent.find("\r\n") + 2), "c -1 4294967295 -2 3 0.1 1.23457e+06 s\r\nraw\r\n");
}

TEST_F(LogFileTest, ClearWhileOpenLeavesExactlyTheTwoBanners)
{
    m_log.SetLevel(LOG_TRACE);
    m_log.Open(m_strPath);
    for (int i = 0; i < 5; ++i)
        m_log.TraceLine(i % 4, "line " + std::to_string(i));
    m_log.Clear();
    EXPECT_EQ(Texts(m_strPath), (std::vector<std::string>{START, CLEARED}));
    EXPECT_TRUE(m_log.IsOpen());
    m_log.TraceLine(0, "after");
    EXPECT_EQ(Texts(m_strPath), (std::vector<std::string>{START, CLEARED, "after"}));
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(LogFileTest, ClearWithNoFileEverOpenedReportsAnEmptyPath)
{
    m_log.SetLevel(LOG_ERROR);
    EXPECT_EQ(m_log.GetFileName(), "");
    m_log.Clear();
    EXPECT_EQ(m_reports, (std::vector<std::string>{"Error in CLogFile::Open()|Cannot create or open file: ''"}));
    EXPECT_FALSE(m_log.IsOpen());
}

TEST_F(LogFileTest, FailedOpenNamesThePathOnStandardErrorAndAClearRetriesIt)
{
    CLogFile log; // the default reporter
    log.SetLevel(LOG_TRACE);
    const std::string strPath = m_dir / "missing/ftptrace.txt";
    ::testing::internal::CaptureStderr();
    log.Open(strPath);
    const std::string strError = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(strError, "Error in CLogFile::Open(): Cannot create or open file: '" + strPath + "'\n");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.GetFileName(), strPath);
    log.TraceLine(3, "skipped");

    m_dir.MakeDir("missing");
    log.Clear();
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(Texts(strPath), (std::vector<std::string>{START, CLEARED}));
}

TEST_F(LogFileTest, StartUpAtLevelZeroTouchesNoFile)
{
    StartTraceLog(m_log, LOG_NONE, m_dir / LOG_FILE_NAME);
    m_log.SetLevel(LOG_TRACE);
    m_log.TraceLine(3, "error");
    m_log.Log("banner");
    EndTraceLog(m_log);
    EXPECT_FALSE(std::filesystem::exists(m_strPath));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(LogFileTest, EachRunAppendsBetweenItsBanners)
{
    StartTraceLog(m_log, LOG_TRACE, m_dir / LOG_FILE_NAME);
    EXPECT_EQ(m_log.GetLevel(), LOG_TRACE);
    EXPECT_EQ(m_log.GetFileName(), m_strPath);
    m_log.TraceLine(0, "first run");
    EndTraceLog(m_log);
    EXPECT_FALSE(m_log.IsOpen());

    CLogFile secondRun;
    StartTraceLog(secondRun, LOG_ERROR, m_dir / LOG_FILE_NAME);
    secondRun.TraceLine(0, "not at level Error");
    secondRun.TraceLine(3, "second run");
    EndTraceLog(secondRun);
    EXPECT_EQ(Texts(m_strPath), (std::vector<std::string>{START, "first run", END, START, "second run", END}));
}

TEST_F(LogFileTest, LinesFromManyThreadsNeverInterleaveOrTakeEachOthersLevel)
{
    m_log.SetLevel(LOG_ERROR);
    m_log.Open(m_strPath);
    constexpr int THREADS = 8;
    constexpr int LINES = 400;
    {
        std::vector<std::jthread> threads;
        threads.reserve(THREADS);
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([this, t] {
                for (int n = 0; n < LINES; ++n) {
                    if (n % 2 == 0)
                        m_log << ErrorLevel << DateStamp << TimeStamp << "thread " << t << " line " << n << EndLine;
                    else if (n % 3 == 0)
                        m_log.Log("thread %d line %d", t, n);
                    else
                        m_log.TraceLine(n % 3, "trace " + std::to_string(t));
                }
            });
    }
    const std::vector<std::string> texts = Texts(m_strPath);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], START);
    std::set<std::string> seen(texts.begin() + 1, texts.end());
    EXPECT_EQ(seen.size(), texts.size() - 1) << "a line was written twice";
    std::set<std::string> expected;
    for (int t = 0; t < THREADS; ++t)
        for (int n = 0; n < LINES; ++n)
            if (n % 2 == 0 || n % 3 == 0)
                expected.insert("thread " + std::to_string(t) + " line " + std::to_string(n));
    EXPECT_EQ(seen, expected);
}

// The trace records user names, addresses and file names: whatever the
// umask, a file the log creates (at open, and again after a clear) is the
// owner's alone.
TEST_F(LogFileTest, CreatedFileIsReadableByItsOwnerOnly)
{
    for (mode_t nUmask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(nUmask));
        std::filesystem::remove(m_strPath);
        const mode_t nOld = ::umask(nUmask);
        CLogFile log;
        log.SetLevel(LOG_TRACE);
        log.Open(m_strPath);
        const auto opened = std::filesystem::status(m_strPath).permissions();
        log.Clear();
        const auto cleared = std::filesystem::status(m_strPath).permissions();
        log.Close();
        ::umask(nOld);
        const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
        EXPECT_EQ(opened, ownerOnly);
        EXPECT_EQ(cleared, ownerOnly);
    }
}
