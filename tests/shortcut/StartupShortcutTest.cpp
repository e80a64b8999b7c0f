/*
 * Tests the autostart entry that the startup shortcut functions write, find and remove. The
 * fixture points XDG_CONFIG_HOME into a temporary folder, so the tests work on files there and not
 * on the user's own autostart folder. Written entries are compared as whole files with the text
 * from Entry, and ArgumentOf decodes an Exec value independently of the code that wrote it.
 */
#include "platform/StartupShortcut.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {
// The complete expected file, so a missing, added or reordered line fails the comparison. The Exec
// value is inserted as given; the caller supplies its quotes and escapes.
std::string Entry(const std::string& strExec)
{
    return "[Desktop Entry]\nType=Application\nName=FTP Server\nComment=FTP Server\nExec=" + strExec + "\n";
}

// Reads an Exec value back the way a desktop session does: string escapes
// first, then the quoting of the one argument, then the doubled percent.
std::string ArgumentOf(const std::string& strExec)
{
    std::string strValue;
    for (size_t i = 0; i < strExec.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (strExec[i] != '\\' || i + 1 == strExec.size()) {
            strValue += strExec[i];
            continue;
        }
        const char c = strExec[++i];
        strValue += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    EXPECT_GE(strValue.size(), 2u);
    EXPECT_EQ(strValue.front(), '"');
    EXPECT_EQ(strValue.back(), '"');
    std::string strArgument;
    // The bounds leave out the enclosing quotes. For a dollar sign the file holds two backslashes
    // and the sign; the first loop leaves one backslash, and this one drops it and keeps the sign.
    for (size_t i = 1; i + 1 < strValue.size(); ++i) {
        const char c = strValue[i];
        if (c == '\\' || c == '%') // each escapes the character after it
            strArgument += strValue[++i];
        else {
            // Inside double quotes these characters must carry a backslash, so meeting one bare
            // means the writer missed an escape.
            EXPECT_TRUE(c != '"' && c != '`' && c != '$') << "unescaped " << c << " in " << strValue;
            strArgument += c;
        }
    }
    return strArgument;
}
} // namespace

// The members are initialised in the order they are declared, and m_dir must stay first because
// the other two build their paths from it.
class StartupShortcutTest : public ::testing::Test
{
protected:
    CTempDir m_dir;
    CScopedEnvironment m_xdg{"XDG_CONFIG_HOME", m_dir / "config"};
    std::string m_strEntry = m_dir / "config/autostart/FTP Server.desktop";
};

TEST_F(StartupShortcutTest, CreatesTheEntryAndItsMissingFolders)
{
    // Shows that the folders asserted below are made by the call and were not there before.
    ASSERT_FALSE(fs::exists(m_dir / "config"));
    EXPECT_EQ(GetStartupShortcutPath("FTP Server", "Startup"), m_strEntry);
    EXPECT_TRUE(CreateStartupShortcut("/opt/quorix/quorix-ftpd", "FTP Server", "Startup"));
    EXPECT_EQ(m_dir.ReadFile("config/autostart/FTP Server.desktop"), Entry("\"/opt/quorix/quorix-ftpd\""));
}

TEST_F(StartupShortcutTest, OverwritesAnEarlierEntry)
{
    // The old entry has lines the new one lacks. Hidden=true must go too, as a desktop session
    // treats such an entry as deleted.
    m_dir.WriteFile("config/autostart/FTP Server.desktop",
                    "[Desktop Entry]\nExec=/old/path --with-args\nHidden=true\n");
    m_dir.WriteFile("config/autostart/other.desktop", "keep");
    EXPECT_TRUE(CreateStartupShortcut("/new/quorix-ftpd", "FTP Server", "Startup"));
    EXPECT_EQ(m_dir.ReadFile("config/autostart/FTP Server.desktop"), Entry("\"/new/quorix-ftpd\""));
    EXPECT_EQ(m_dir.ReadFile("config/autostart/other.desktop"), "keep");
    // Two files, the entry and its neighbour, so no temporary or backup file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "config/autostart"), fs::directory_iterator()), 2);
}

TEST_F(StartupShortcutTest, RemovesTheEntryAndOnlyIt)
{
    EXPECT_TRUE(CreateStartupShortcut("/opt/quorix/quorix-ftpd", "FTP Server", "Startup"));
    m_dir.WriteFile("config/autostart/other.desktop", "keep");
    RemoveStartupShortcut("FTP Server", "Startup");
    EXPECT_FALSE(fs::exists(m_strEntry));
    EXPECT_TRUE(fs::exists(m_dir / "config/autostart/other.desktop"));
    // Removing again, or with no folder at all, is no error.
    RemoveStartupShortcut("FTP Server", "Startup");
    fs::remove_all(m_dir / "config");
    RemoveStartupShortcut("FTP Server", "Startup");
    // Removing must not make the folder it looks in.
    EXPECT_FALSE(fs::exists(m_dir / "config"));
}

TEST_F(StartupShortcutTest, WithoutXdgConfigHomeTheEntryGoesUnderHome)
{
    // Either no value or a relative path: the XDG rules accept only absolute paths, so both rounds
    // must fall back to .config under HOME.
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(), std::optional<std::string>("rel/dir")}) {
        CScopedEnvironment unset("XDG_CONFIG_HOME", xdg);
        CScopedEnvironment home("HOME", m_dir / "home");
        EXPECT_TRUE(CreateStartupShortcut("/bin/q", "FTP Server", "Startup"));
        EXPECT_TRUE(fs::exists(m_dir / "home/.config/autostart/FTP Server.desktop"));
        RemoveStartupShortcut("FTP Server", "Startup");
        EXPECT_FALSE(fs::exists(m_dir / "home/.config/autostart/FTP Server.desktop"));
    }
}

TEST_F(StartupShortcutTest, FailuresAndUnknownFoldersChangeNothingSilently)
{
    // The autostart folder cannot be made: a file is in its place.
    m_dir.WriteFile("config/autostart", "not a folder");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CreateStartupShortcut("/bin/q", "FTP Server", "Startup"));
    RemoveStartupShortcut("FTP Server", "Startup");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m_dir.ReadFile("config/autostart"), "not a folder");

    // With the blocking file gone the config folder is empty, so the last check shows that an
    // unknown folder name made nothing in it.
    fs::remove(m_dir / "config/autostart");
    EXPECT_EQ(GetStartupShortcutPath("FTP Server", "Programs"), "");
    EXPECT_FALSE(CreateStartupShortcut("/bin/q", "FTP Server", "Programs"));
    RemoveStartupShortcut("FTP Server", "Programs");
    EXPECT_TRUE(fs::is_empty(m_dir / "config"));
}

TEST_F(StartupShortcutTest, ExecQuotesThePathAsOneArgument)
{
    struct Case
    {
        const char* szTarget;
        const char* szExec; // as it stands in the file
    };
    // Two layers of escaping add up: the one backslash in the target becomes two by the quoting
    // and four by the string escapes. A tab needs only the string escape, a percent sign is
    // doubled, and a space or semicolon is covered by the quotes alone.
    const Case cases[] = {
        {"/usr/bin/quorix-ftpd", R"("/usr/bin/quorix-ftpd")"},
        {"/opt/my server/quorix-ftpd", R"("/opt/my server/quorix-ftpd")"},
        {"/opt/$HOME/q", R"("/opt/\\$HOME/q")"},
        {"/opt/\"a\"/q", R"("/opt/\\"a\\"/q")"},
        {"/opt/`id`/q", R"("/opt/\\`id\\`/q")"},
        {"/opt/back\\slash/q", R"("/opt/back\\\\slash/q")"},
        {"/opt/100%/q%f", R"("/opt/100%%/q%%f")"},
        {"/opt/tab\there/q", R"("/opt/tab\there/q")"},
        {"/opt/it's;&|<>*?#~=()[]{}/q", R"("/opt/it's;&|<>*?#~=()[]{}/q")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szTarget);
        ASSERT_TRUE(CreateStartupShortcut(c.szTarget, "FTP Server", "Startup"));
        EXPECT_EQ(m_dir.ReadFile("config/autostart/FTP Server.desktop"), Entry(c.szExec));
        // Decodes the expected text from the table, which proves that the table itself means the
        // target and not just that it agrees with the writer.
        EXPECT_EQ(ArgumentOf(c.szExec), c.szTarget);
    }
}
