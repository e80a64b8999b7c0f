// The file commands: every reply of their failure table and the effect of
// each success on the real folder.
#include "tests/protocol/ProtocolFixture.h"

#include <filesystem>

namespace fs = std::filesystem;

class FileCommandTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        m_Root.WriteFile("file.txt", "hello");
        m_Root.WriteFile("sub/inner.txt", "inner");
        m_Root.MakeDir("empty");
        m_Root.WriteFile("with space.txt", "spaced");
        m_Root.MakeDir("dir with space");
    }
};

TEST_F(FileCommandTest, SizeReportsFilesOnly)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                           {"SIZE file.txt", "213 5"},
                           {"SIZE /sub/inner.txt", "213 5"},
                           {"SIZE with space.txt", "213 6"},
                           {"SIZE missing.txt", "550 File not found."},
                           {"SIZE sub", "550 File not found."},
                           {"SIZE", "501 Syntax error: Invalid number of parameters."},
                       });
}

TEST_F(FileCommandTest, Delete)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                           {"DELE sub", "550 File not found."},
                           {"DELE missing.txt", "550 File not found."},
                           {"DELE with space.txt", "250 File \"with space.txt\" was deleted successfully."},
                           {"DELE with space.txt", "550 File not found."},
                           {"DELE /sub/inner.txt", "250 File \"/sub/inner.txt\" was deleted successfully."},
                       });
    EXPECT_FALSE(fs::exists(Local("with space.txt")));
    EXPECT_FALSE(fs::exists(Local("sub/inner.txt")));
    EXPECT_TRUE(fs::is_directory(Local("sub")));
}

TEST_F(FileCommandTest, MakeAndRemoveFolders)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                           {"MKD sub", "550 Directory already exists."},
                           {"MKD two/levels", "250 Directory created successfully."},
                           {"MKD new folder", "250 Directory created successfully."},
                           {"MKD file.txt/below", "450 Internal error creating the directory."},
                           {"RMD sub", "550 Directory not empty."},
                           {"RMD missing", "550 Directory not found."},
                           {"RMD file.txt", "550 Directory not found."},
                           {"RMD empty", "250 Directory deleted successfully."},
                           {"RMD new folder", "250 Directory deleted successfully."},
                       });
    EXPECT_TRUE(fs::is_directory(Local("two/levels")));
    EXPECT_FALSE(fs::exists(Local("empty")));
    EXPECT_FALSE(fs::exists(Local("new folder")));
    EXPECT_TRUE(fs::exists(Local("sub/inner.txt")));
}

TEST_F(FileCommandTest, RenameSequences)
{
    auto pClient = LogIn();
    std::string strFile = Local("file.txt");
    std::string strSub = Local("sub");
    ExpectReplies(*pClient, {
                           {"RNTO anything", "503 Bad sequence of commands."},
                           {"RNFR missing", "550 File/directory not found."},
                           {"RNTO anything", "503 Bad sequence of commands."},
                           {"RNFR file.txt", "350 File exists, ready for destination name."},
                           {"RNTO with space.txt", "550 File already exists."},
                           {"RNTO sub/moved.txt", "250 File \"" + strFile + "\" renamed successfully."},
                           // The source stays pending and is gone now.
                           {"RNTO again.txt", "450 Internal error renaming the file: \"" + strFile + "\"."},
                           // A failed RNFR keeps the earlier source.
                           {"RNFR missing", "550 File/directory not found."},
                           {"RNTO again.txt", "450 Internal error renaming the file: \"" + strFile + "\"."},
                           {"RNFR sub", "350 Directory exists, ready for destination name."},
                           {"RNTO dir with space", "550 Directory already exists."},
                           {"RNTO moved sub", "250 Directory \"" + strSub + "\" renamed successfully."},
                           {"RNFR with space.txt", "350 File exists, ready for destination name."},
                           {"RNTO still spaced.txt", "250 File \"" + Local("with space.txt") + "\" renamed successfully."},
                       });
    EXPECT_EQ(m_Root.ReadFile("moved sub/moved.txt"), "hello");
    EXPECT_EQ(m_Root.ReadFile("moved sub/inner.txt"), "inner");
    EXPECT_EQ(m_Root.ReadFile("still spaced.txt"), "spaced");
    EXPECT_FALSE(fs::exists(Local("sub")));
}

TEST_F(FileCommandTest, WorkingDirectory)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                           {"CWD dir with space", "250 CWD command successful. \"/dir with space\" is current directory."},
                           {"PWD", "257 \"/dir with space\" is current directory."},
                           {"CDUP", "250 CWD command successful. \"/\" is current directory."},
                           {"CDUP", "250 CWD command successful. \"/\" is current directory."},
                           {"CWD /sub", "250 CWD command successful. \"/sub\" is current directory."},
                           {"CWD missing", "550 CWD command failed. \"/sub/missing\": Directory not found."},
                           {"CWD inner.txt", "550 CWD command failed. \"/sub/inner.txt\": Directory not found."},
                           {"PWD", "257 \"/sub\" is current directory."},
                           {"SIZE inner.txt", "213 5"},
                       });
}

// Every refusal of an account that may only download.
TEST_F(FileCommandTest, ReadOnlyAccountIsRefused)
{
    auto pClient = LogIn("reader");
    ExpectReplies(*pClient, {
                           {"DELE file.txt", "550 Permission denied."},
                           {"MKD newdir", "550 Can't create directory. Permission denied."},
                           {"RMD empty", "550 Permission denied."},
                           {"RNFR file.txt", "550 Permission denied."},
                           {"SIZE file.txt", "213 5"},
                       });
    std::optional<SPassiveAddress> address = Pasv(*pClient);
    ASSERT_TRUE(address);
    EXPECT_EQ(pClient->Command("STOR file.txt").value_or(""), "550 Permission denied.");
    EXPECT_EQ(m_Root.ReadFile("file.txt"), "hello");
    EXPECT_TRUE(fs::exists(Local("empty")));
    EXPECT_FALSE(fs::exists(Local("newdir")));
}

// Transfers need a PORT or PASV first; the names are checked after that.
TEST_F(FileCommandTest, TransferCommandsWithoutDataSetUp)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                           {"RETR file.txt", "503 Bad sequence of commands."},
                           {"STOR file.txt", "503 Bad sequence of commands."},
                           {"LIST", "503 Bad sequence of commands."},
                           {"DIR", "503 Bad sequence of commands."},
                           {"RETR missing.txt", "503 Bad sequence of commands."},
                       });
    const std::vector<SReplyCase> refusals = {
        {"RETR missing.txt", "550 File not found."},
        {"RETR sub", "550 File not found."},
        {"LIST missing", "550 Directory not found."},
        {"DIR missing", "550 Directory not found."},
        {"STOR missing/new.txt", "550 Filename invalid."},
    };
    for (const SReplyCase& step : refusals) {
        SCOPED_TRACE(step.strLine);
        ASSERT_TRUE(Pasv(*pClient));
        EXPECT_EQ(pClient->Command(step.strLine).value_or("<none>"), step.strReply);
    }
}

TEST_F(FileCommandTest, ListOfAFileListsThatFileOnly)
{
    auto pClient = LogIn();
    for (const std::string strName : {"file.txt", "with space.txt"}) {
        SCOPED_TRACE(strName);
        STransfer transfer = PassiveDownload(*pClient, "LIST " + strName);
        EXPECT_EQ(transfer.replies, (std::vector<std::string>{"150 Connection accepted", "226 Transfer complete"}));
        EXPECT_EQ(std::count(transfer.strData.begin(), transfer.strData.end(), '\n'), 1) << transfer.strData;
        EXPECT_TRUE(transfer.strData.ends_with(" " + strName + "\r\n")) << transfer.strData;
        EXPECT_EQ(transfer.strData.front(), '-');
    }
    STransfer folder = PassiveDownload(*pClient, "DIR dir with space");
    EXPECT_EQ(folder.replies, (std::vector<std::string>{"150 Connection accepted", "226 Transfer complete"}));
    EXPECT_EQ(folder.strData, "");
    STransfer root = PassiveDownload(*pClient, "LIST");
    for (const std::string strName : {"file.txt", "sub", "empty", "with space.txt", "dir with space"})
        EXPECT_NE(root.strData.find(" " + strName + "\r\n"), std::string::npos) << strName;
}

// The file system refuses (an immutable folder, which even root cannot
// change): each command answers with its internal-error reply.
TEST_F(FileCommandTest, FileSystemFailures)
{
    m_Root.WriteFile("frozen/file.txt", "kept");
    m_Root.MakeDir("frozen/inner");
    CImmutable frozen(Local("frozen"));
    if (!frozen.IsSet())
        GTEST_SKIP() << "this file system cannot make folders immutable";
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"DELE frozen/file.txt", "450 Internal error deleting the file: \"frozen/file.txt\"."},
                                {"RMD frozen/inner", "450 Internal error deleting the directory."},
                                {"MKD frozen/new", "450 Internal error creating the directory."},
                                {"RNFR frozen/file.txt", "350 File exists, ready for destination name."},
                                {"RNTO out.txt", "450 Internal error renaming the file: \"" + Local("frozen/file.txt") + "\"."},
                                {"RNFR frozen/inner", "350 Directory exists, ready for destination name."},
                                {"RNTO out", "450 Internal error renaming the directory: \"" + Local("frozen/inner") + "\"."},
                            });
    EXPECT_EQ(m_Root.ReadFile("frozen/file.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(Local("frozen/inner")));
    EXPECT_FALSE(fs::exists(Local("out.txt")));
}
