// What a hostile client sends: control bytes in names and arguments, option
// words where a path is expected.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/TextLines.h"

#include <algorithm>
#include <filesystem>

using namespace Expected;

namespace fs = std::filesystem;

namespace {

const std::string MKD_DENIED = "550 Can't create directory. Permission denied.";

// The names a control byte would turn into a forged listing line or reply.
const std::vector<std::string> CONTROL_NAMES = {
    "x\n-rw-r--r-- 1 user group 666 Jan 01 00:00 FAKE-ENTRY.exe", "x\rFAKE", "x\x1b]0;owned\x07", "x\ty", "x\x7fy",
};

std::vector<std::string> FolderNames(const std::string& strFolder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(strFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class HostileInputTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        m_Root.WriteFile("file.txt", "hello");
        m_Root.MakeDir("sub");
    }
};

// A name with a control byte never reaches the file system: whatever would
// make it gets the command's own refusal, and the folder stays as it was.
TEST_F(HostileInputTest, NamesWithControlBytesAreRefused)
{
    auto pClient = LogIn();
    for (const std::string& strName : CONTROL_NAMES) {
        SCOPED_TRACE(PrintableText(strName));
        ASSERT_TRUE(Pasv(*pClient));
        ExpectReplies(*pClient, {
                                    {"STOR " + strName, FILENAME_INVALID},
                                    {"MKD " + strName, MKD_DENIED},
                                    {"MKD sub/" + strName + "/deeper", MKD_DENIED},
                                    {"RNFR file.txt", FILE_RENAME_READY},
                                    {"RNTO " + strName, PERMISSION_DENIED},
                                    {"RNFR sub", DIRECTORY_RENAME_READY},
                                    {"RNTO " + strName, PERMISSION_DENIED},
                                    {"RETR " + strName, FILE_NOT_FOUND},
                                    {"SIZE " + strName, FILE_NOT_FOUND},
                                    {"DELE " + strName, FILE_NOT_FOUND},
                                    {"RMD " + strName, DIRECTORY_NOT_FOUND},
                                    {"NOOP", NOOP_OK},
                                });
    }
    EXPECT_EQ(FolderNames(m_Root.Path()), (std::vector<std::string>{"file.txt", "sub"}));
    EXPECT_TRUE(fs::is_empty(Local("sub")));
}

// An argument echoed in a reply cannot split it: each control byte shows as
// '?', so every command still gets one reply of one line.
TEST_F(HostileInputTest, EchoedArgumentsStayOnTheReplyLine)
{
    auto pClient = LogIn();
    ExpectReplies(
        *pClient,
        {
            {"CWD nonexist\n550 fake", "550 CWD command failed. \"/nonexist?550 fake\": Directory not found."},
            {"NOOP", NOOP_OK},
            {"CWD sub\r550 fake", "550 CWD command failed. \"/sub?550 fake\": Directory not found."},
            {"HELP x\ny", "501 Unknown command x?y"},
            {"TYPE I\n200 fake", "200 Type set to I?200 fake"},
            {"TYPE \x1b[2J", "200 Type set to ?[2J"},
            {"PWD", "257 \"/\" is current directory."},
        });
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
}

// A name with a control byte made on the server's own disk shows in a
// listing as one line, the byte as '?'.
TEST_F(HostileInputTest, ListingsShowControlBytesInNamesAsQuestionMarks)
{
    m_Root.WriteFile("evil\n-rw-r--r-- 1 user group 1 Jan 01 00:00 FAKE.exe", "x");
    auto pClient = LogIn();
    const std::vector<std::string> lines = SplitLines(PassiveDownload(*pClient, "LIST").strData);
    ASSERT_EQ(lines.size(), 3u);
    int nEvil = 0;
    for (const std::string& strLine : lines) {
        EXPECT_FALSE(HasControlBytes(strLine)) << PrintableText(strLine);
        nEvil += strLine.find("evil?-rw-r--r-- 1 user group 1 Jan 01 00:00 FAKE.exe") != std::string::npos;
    }
    EXPECT_EQ(nEvil, 1);
}

// ls's option words before a path, as GNOME Files and ncftp send them, are
// skipped unless they name an entry.
TEST_F(HostileInputTest, ListSkipsOptionWordsThatNameNothing)
{
    m_Root.WriteFile("sub/inner.txt", "in sub");
    m_Root.WriteFile("-", "a file named like an option");
    struct SCase
    {
        std::string strCommand;
        std::vector<std::string> names; // the names the listing shows, sorted
    };
    const std::vector<SCase> cases = {
        {"LIST -a", {"-", "file.txt", "sub"}},
        {"LIST -la", {"-", "file.txt", "sub"}},
        {"LIST -l -a", {"-", "file.txt", "sub"}},
        {"LIST -la sub", {"inner.txt"}},
        {"DIR -l  sub", {"inner.txt"}},
        {"LIST -la file.txt", {"file.txt"}},
        {"LIST -la -", {"-"}},
        {"LIST -", {"-"}},
    };
    auto pClient = LogIn();
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.strCommand);
        STransfer transfer = PassiveDownload(*pClient, test.strCommand);
        ASSERT_EQ(transfer.replies.size(), 2u) << transfer.replies[0];
        std::vector<std::string> names;
        for (const std::string& strLine : SplitLines(transfer.strData))
            names.push_back(strLine.substr(strLine.rfind(' ') + 1));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, test.names);
    }
    // What names nothing after the options is still not found.
    ASSERT_TRUE(Pasv(*pClient));
    EXPECT_EQ(pClient->Command("LIST -la missing").value_or(""), DIRECTORY_NOT_FOUND);
}

// One line cannot buy minutes of work: a folder path with thousands of "."
// segments, or one longer than any the system takes, is answered at once
// (before, MKD of "./" 2,200 times and a name took 15 s of CPU for a
// download-only account), and nothing of a refused folder is left behind.
TEST_F(HostileInputTest, DeepFolderPathsAreAnsweredAtOnceAndLeaveNothing)
{
    auto repeated = [](const std::string& strPart, size_t nTimes) {
        std::string strText;
        for (size_t n = 0; n < nTimes; ++n)
            strText += strPart;
        return strText;
    };
    auto pReader = LogIn("reader");
    ExpectReplies(*pReader, {
                                {"MKD " + repeated("./", 2200) + "x", MKD_DENIED},
                                {"MKD " + repeated("./", 32000) + "x", MKD_DENIED},
                                {"NOOP", NOOP_OK},
                            });
    auto pClient = LogIn();
    ExpectReplies(*pClient,
                  {
                      {"MKD " + repeated("d/", 2100), MKD_DENIED},
                      {"SIZE " + repeated("a/", 30000) + "file.txt", FILE_NOT_FOUND},
                      {"CWD " + repeated("./", 30000), "250 CWD command successful. \"/\" is current directory."},
                      {"MKD " + repeated("./", 30000) + "made", DIRECTORY_CREATED},
                      {"NOOP", NOOP_OK},
                  });
    EXPECT_EQ(FolderNames(m_Root.Path()), (std::vector<std::string>{"file.txt", "made", "sub"}));
}
