// The file commands: every reply of their failure table and the effect of
// each success on the real folder.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"

#include <filesystem>

using namespace Expected;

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
                                {"SIZE missing.txt", FILE_NOT_FOUND},
                                {"SIZE sub", FILE_NOT_FOUND},
                                {"SIZE", PARAMETER_COUNT},
                            });
}

TEST_F(FileCommandTest, Delete)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"DELE sub", FILE_NOT_FOUND},
                                {"DELE missing.txt", FILE_NOT_FOUND},
                                {"DELE with space.txt", "250 File \"with space.txt\" was deleted successfully."},
                                {"DELE with space.txt", FILE_NOT_FOUND},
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
                                {"MKD sub", DIRECTORY_EXISTS},
                                {"MKD two/levels", DIRECTORY_CREATED},
                                {"MKD new folder", DIRECTORY_CREATED},
                                {"MKD file.txt/below", DIRECTORY_CREATE_FAILED},
                                {"RMD sub", "550 Directory not empty."},
                                {"RMD missing", DIRECTORY_NOT_FOUND},
                                {"RMD file.txt", DIRECTORY_NOT_FOUND},
                                {"RMD empty", DIRECTORY_DELETED},
                                {"RMD new folder", DIRECTORY_DELETED},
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
    ExpectReplies(*pClient,
                  {
                      {"RNTO anything", BAD_SEQUENCE},
                      {"RNFR missing", RENAME_SOURCE_NOT_FOUND},
                      {"RNTO anything", BAD_SEQUENCE},
                      {"RNFR file.txt", FILE_RENAME_READY},
                      {"RNTO with space.txt", "550 File already exists."},
                      {"RNTO sub/moved.txt", "250 File \"" + strFile + "\" renamed successfully."},
                      // The source stays pending and is gone now.
                      {"RNTO again.txt", "450 Internal error renaming the file: \"" + strFile + "\"."},
                      // A failed RNFR keeps the earlier source.
                      {"RNFR missing", RENAME_SOURCE_NOT_FOUND},
                      {"RNTO again.txt", "450 Internal error renaming the file: \"" + strFile + "\"."},
                      {"RNFR sub", DIRECTORY_RENAME_READY},
                      {"RNTO dir with space", DIRECTORY_EXISTS},
                      {"RNTO moved sub", "250 Directory \"" + strSub + "\" renamed successfully."},
                      {"RNFR with space.txt", FILE_RENAME_READY},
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
    ExpectReplies(*pClient,
                  {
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
                                {"DELE file.txt", PERMISSION_DENIED},
                                {"MKD newdir", "550 Can't create directory. Permission denied."},
                                {"RMD empty", PERMISSION_DENIED},
                                {"RNFR file.txt", PERMISSION_DENIED},
                                {"SIZE file.txt", "213 5"},
                            });
    std::optional<SPassiveAddress> address = Pasv(*pClient);
    ASSERT_TRUE(address);
    EXPECT_EQ(pClient->Command("STOR file.txt").value_or(""), PERMISSION_DENIED);
    EXPECT_EQ(m_Root.ReadFile("file.txt"), "hello");
    EXPECT_TRUE(fs::exists(Local("empty")));
    EXPECT_FALSE(fs::exists(Local("newdir")));
}

// Transfers need a PORT or PASV first; the names are checked after that.
TEST_F(FileCommandTest, TransferCommandsWithoutDataSetUp)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"RETR file.txt", BAD_SEQUENCE},
                                {"STOR file.txt", BAD_SEQUENCE},
                                {"LIST", BAD_SEQUENCE},
                                {"DIR", BAD_SEQUENCE},
                                {"RETR missing.txt", BAD_SEQUENCE},
                            });
    const std::vector<SReplyCase> refusals = {
        {"RETR missing.txt", FILE_NOT_FOUND},       {"RETR sub", FILE_NOT_FOUND},
        {"LIST missing", DIRECTORY_NOT_FOUND},      {"DIR missing", DIRECTORY_NOT_FOUND},
        {"STOR missing/new.txt", FILENAME_INVALID},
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
        EXPECT_EQ(transfer.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
        EXPECT_EQ(std::count(transfer.strData.begin(), transfer.strData.end(), '\n'), 1) << transfer.strData;
        EXPECT_TRUE(transfer.strData.ends_with(" " + strName + "\r\n")) << transfer.strData;
        EXPECT_EQ(transfer.strData.front(), '-');
    }
    STransfer folder = PassiveDownload(*pClient, "DIR dir with space");
    EXPECT_EQ(folder.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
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
    ExpectReplies(*pClient,
                  {
                      {"DELE frozen/file.txt", "450 Internal error deleting the file: \"frozen/file.txt\"."},
                      {"RMD frozen/inner", "450 Internal error deleting the directory."},
                      {"MKD frozen/new", DIRECTORY_CREATE_FAILED},
                      {"RNFR frozen/file.txt", FILE_RENAME_READY},
                      {"RNTO out.txt", "450 Internal error renaming the file: \"" + Local("frozen/file.txt") + "\"."},
                      {"RNFR frozen/inner", DIRECTORY_RENAME_READY},
                      {"RNTO out", "450 Internal error renaming the directory: \"" + Local("frozen/inner") + "\"."},
                  });
    EXPECT_EQ(m_Root.ReadFile("frozen/file.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(Local("frozen/inner")));
    EXPECT_FALSE(fs::exists(Local("out.txt")));
}
