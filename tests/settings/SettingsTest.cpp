/*
 * Checks the way of a setting from the INI file into CAppSettings and back, and on into the
 * ServerSettings the engine takes. Most tests give a CSettingsStore a file in a temporary folder,
 * either written by hand or by the store itself, and compare the values read with the list of
 * problems found. Reading is done for one program, the window or the headless one, and that choice
 * decides which values are taken and which are only noted. The last tests go straight to the
 * settings table, whose rows supply the keys, ranges and defaults that the store's messages quote.
 */
#include "settings/Places.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTable.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

namespace {
// Opens the file with a plain QSettings rather than the store, so a test sees what is really in
// it. The result is sorted, so expected lists have to be alphabetical; a file that does not exist
// gives an empty list.
QStringList Keys(const std::string& strFile)
{
    QSettings raw(QString::fromStdString(strFile), QSettings::IniFormat);
    raw.beginGroup("Settings");
    QStringList keys = raw.childKeys();
    keys.sort();
    return keys;
}

// The texts are chosen to strain the INI format: umlauts, quotes, a semicolon, a backslash, spaces
// at both ends and an empty text. Fields not set here, such as the failed login delay, keep their
// defaults. AllValuesRoundTrip depends on that: a field set here must also be saved by one of the
// writers it calls, or its comparison fails.
CAppSettings NonDefaults()
{
    CAppSettings s;
    s.m_nPort = 2121;
    s.m_nMaxUsers = 0;
    s.m_nTimeout = 60;
    s.m_strWelcomeMsg = "Grüße, \"friend\"; a=b \\ #not a comment";
    s.m_strGoodbyeMsg = "  see you  ";
    s.m_bLaunchOnStartup = true;
    s.m_bStartInTray = true;
    s.m_bAutoActivate = true;
    s.m_nLogLevel = 3;
    s.m_strAppName = "";
    s.m_bBlockAll = true;
    s.m_bSavePosition = false;
    s.m_nFrameStatus = 3;
    s.m_nFrameTop = -20;
    s.m_nFrameLeft = 0;
    s.m_nFrameBottom = 2147483647;
    // The smallest int32_t has to be written as a subtraction, because 2147483648 does not fit an
    // int before the minus sign is applied.
    s.m_nFrameRight = -2147483647 - 1;
    return s;
}

// The problems of reading a file, as "<line>: <text>" (notes marked).
std::vector<std::string> ProblemsOf(const SSettingsRead& read)
{
    // The line number is 0 for a problem of the file as a whole, as in "0: no [Settings] group:
    // ...".
    std::vector<std::string> problems;
    for (const SSettingProblem& problem : read.m_Problems)
        problems.push_back(std::to_string(problem.m_nLine) + ": " + (problem.m_bError ? "" : "note: ") +
                           problem.m_strText);
    return problems;
}
} // namespace

TEST(SettingsTest, AnEmptyStoreReadsEveryDefaultAndStaysUnwritten)
{
    CTempDir dir;
    CSettingsStore store(dir / "Quorix Software Solutions/quorix.conf");
    const SSettingsRead read = store.Read(SETTING_HEADLESS);
    // A missing file is a normal first start: it is reported as not found, but it is no problem.
    EXPECT_FALSE(read.m_bFileFound);
    EXPECT_TRUE(read.m_Problems.empty());
    // The defaults are spelled out as literals, so that changing one in the program has to be
    // repeated here. The comparison with CAppSettings() further down adds the fields not listed
    // and ties the table's defaults to those of the struct.
    const CAppSettings& s = read.m_Values;
    EXPECT_EQ(s.m_nPort, 21);
    EXPECT_EQ(s.m_nMaxUsers, 10);
    EXPECT_EQ(s.m_nTimeout, 5);
    EXPECT_EQ(s.m_strWelcomeMsg, "Welcome to Quorix FTP Server");
    EXPECT_EQ(s.m_strGoodbyeMsg, "Bye");
    EXPECT_FALSE(s.m_bLaunchOnStartup);
    EXPECT_FALSE(s.m_bStartInTray);
    EXPECT_FALSE(s.m_bAutoActivate);
    EXPECT_EQ(s.m_nLogLevel, 1);
    EXPECT_EQ(s.m_strAppName, "Quorix FTP Server");
    EXPECT_FALSE(s.m_bBlockAll);
    EXPECT_TRUE(s.m_bSavePosition);
    EXPECT_EQ(s.m_nFrameStatus, -1);
    EXPECT_EQ(s.m_nFrameTop, -1);
    EXPECT_EQ(s.m_nFrameLeft, -1);
    EXPECT_EQ(s.m_nFrameBottom, -1);
    EXPECT_EQ(s.m_nFrameRight, -1);
    EXPECT_EQ(s.m_nFailedLoginDelay, 1000);
    EXPECT_EQ(s.m_nLoginTimeout, 60);
    EXPECT_EQ(s.m_strRunAsUser, "");
    EXPECT_EQ(s, CAppSettings());
    // Reading must leave no trace: neither the file nor the folder it would lie in may have been
    // created.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// What the window and the headless program hand the engine: the stored
// values and the statistics tick, and with an empty store the engine's own
// defaults.
TEST(SettingsTest, TheEnginesPartCarriesEveryServerValue)
{
    // The statistics interval is the one value in which the converted defaults may differ from a
    // freshly made ServerSettings.
    ServerSettings expected;
    expected.m_nStatisticsInterval = 5000;
    EXPECT_EQ(ToServerSettings(CAppSettings()), expected);

    CAppSettings stored = NonDefaults();
    stored.m_nFailedLoginDelay = 250;
    stored.m_nLoginTimeout = 30;
    stored.m_nAutoBanFailures = 3;
    stored.m_nAutoBanWindow = 60;
    stored.m_nAutoBanDuration = 120;
    stored.m_nMaxUsersPerAddress = 4;
    // The numbers 4 to 8 are all different, so a download rate that lands in an upload field, or a
    // total in a per-connection field, shows up below.
    stored.m_nMaxDownloadKBps = 5;
    stored.m_nMaxUploadKBps = 6;
    stored.m_nTotalDownloadKBps = 7;
    stored.m_nTotalUploadKBps = 8;
    const ServerSettings server = ToServerSettings(stored);
    EXPECT_EQ(server.m_nPort, 2121u);
    EXPECT_EQ(server.m_nMaxUsers, 0);
    EXPECT_EQ(server.m_nTimeout, 60);
    EXPECT_EQ(server.m_strWelcomeMsg, stored.m_strWelcomeMsg);
    EXPECT_EQ(server.m_strGoodbyeMsg, "  see you  ");
    EXPECT_TRUE(server.m_bBlockAll);
    EXPECT_EQ(server.m_nStatisticsInterval, 5000u);
    EXPECT_EQ(server.m_nFailedLoginDelay, 250);
    EXPECT_EQ(server.m_nLoginTimeout, 30);
    const SServerLimits& limits = server.m_Limits;
    EXPECT_EQ(limits.m_nAutoBanFailures, 3);
    EXPECT_EQ(limits.m_nAutoBanWindow, 60);
    EXPECT_EQ(limits.m_nAutoBanDuration, 120);
    EXPECT_EQ(limits.m_nMaxUsersPerAddress, 4);
    EXPECT_EQ(limits.m_nMaxDownloadKBps, 5);
    EXPECT_EQ(limits.m_nMaxUploadKBps, 6);
    EXPECT_EQ(limits.m_nTotalDownloadKBps, 7);
    EXPECT_EQ(limits.m_nTotalUploadKBps, 8);
    // LimitsOf is a second way to the same limits, and the two must agree.
    EXPECT_EQ(LimitsOf(stored), limits);
}

TEST(SettingsTest, TheFileIsNamedAfterTheUserConfigFolderAndTheExecutable)
{
    CTempDir dir;
    const std::string strHome = dir / "home";
    // HOME points into the temporary folder, so the expected fallback does not depend on the
    // account that runs the test.
    CScopedEnvironment home("HOME", strHome);
    struct Case
    {
        std::optional<std::string> xdgConfigHome;
        std::string strFolder;
    };
    // Only an absolute XDG_CONFIG_HOME is used. Unset, empty and relative all fall back to .config
    // in the home folder.
    const Case cases[] = {
        {dir / "xdg", dir / "xdg"},
        {std::nullopt, strHome + "/.config"},
        {"", strHome + "/.config"},
        {"relative/config", strHome + "/.config"},
    };
    for (const Case& c : cases) {
        CScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        // The file name comes from the executable, so renaming the test program breaks this and
        // the other tests that spell out quorix_settings_test.conf.
        EXPECT_EQ(GetSettingsFilePath(), c.strFolder + "/Quorix Software Solutions/quorix_settings_test.conf");
        EXPECT_EQ(CSettingsStore().GetFilePath(), GetSettingsFilePath());
    }
}

// Option, then environment, then the program's own folder (this test is no
// installed program: its folder is not named bin).
TEST(SettingsTest, TheHeadlessPlacesComeFromTheOptionsTheEnvironmentOrTheDefaults)
{
    CTempDir dir;
    CScopedEnvironment xdg("XDG_CONFIG_HOME", dir / "xdg");
    // Symbolic links are resolved and a slash is added, because the data folder is given with one
    // at its end.
    const std::string strOwnFolder = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    struct Case
    {
        const char* szName;
        std::string strConfigOption, strDataOption;
        std::optional<std::string> configVariable, dataVariable;
        std::string strSettings, strSettingsOrigin, strData, strDataOrigin;
    };
    // An origin names the option or variable that decided, and is empty for a default. Folders
    // gain a final slash, so "/var/x" becomes "/var/x/", and a relative option is completed with
    // the current folder. In the third case all four sources are set, and both options win.
    const Case cases[] = {
        {"defaults", "", "", std::nullopt, std::nullopt,
         dir / "xdg/Quorix Software Solutions/quorix_settings_test.conf", "", strOwnFolder, ""},
        {"environment", "", "", "/etc/x.conf", "/var/x", "/etc/x.conf", "QUORIX_FTPD_CONFIG", "/var/x/",
         "QUORIX_FTPD_DATA"},
        {"options before the environment", "/o/a.conf", "/o/data/", "/etc/x.conf", "/var/x", "/o/a.conf", "--config",
         "/o/data/", "--data-dir"},
        {"relative options", "a.conf", "data", std::nullopt, std::nullopt,
         std::filesystem::current_path().string() + "/a.conf", "--config",
         std::filesystem::current_path().string() + "/data/", "--data-dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // A case without a value must see the variable as unset, even when the shell that started
        // the test has it set.
        CScopedEnvironment config(CONFIG_VARIABLE, c.configVariable);
        CScopedEnvironment data(DATA_VARIABLE, c.dataVariable);
        const SPlaces places = GetHeadlessPlaces(c.strConfigOption, c.strDataOption);
        EXPECT_FALSE(places.m_bInstalled);
        EXPECT_EQ(places.m_strSettingsFile, c.strSettings);
        EXPECT_EQ(places.m_strSettingsOrigin, c.strSettingsOrigin);
        EXPECT_EQ(places.m_strDataFolder, c.strData);
        EXPECT_EQ(places.m_strDataOrigin, c.strDataOrigin);
        // The trace file lies with the data files.
        EXPECT_EQ(places.m_strTraceFile, c.strData + "ftptrace.txt");
        // An empty trace file setting means the file beside the data; a path that is set is taken
        // as it is.
        EXPECT_EQ(TraceFileOf(places, ""), c.strData + "ftptrace.txt");
        EXPECT_EQ(TraceFileOf(places, "/var/log/x.txt"), "/var/log/x.txt");
    }
}

TEST(SettingsTest, AllValuesRoundTrip)
{
    CTempDir dir;
    CScopedEnvironment xdg("XDG_CONFIG_HOME", dir / "config");
    const CAppSettings written = NonDefaults();
    {
        // The store is gone before the file is read, so the values must come from the disk and not
        // from anything it holds in memory.
        CSettingsStore store;
        EXPECT_TRUE(store.SaveConfiguration(written));
        EXPECT_TRUE(store.SavePlacement(written));
        EXPECT_TRUE(store.SaveBlockAll(written.m_bBlockAll));
        // None of the three writers above saves SavePosition, so it is written by its key; the 0
        // matches the false in NonDefaults.
        EXPECT_TRUE(store.WriteValue("SavePosition", 0));
    }
    const std::string strFile = dir / "config/Quorix Software Solutions/quorix_settings_test.conf";
    ASSERT_TRUE(std::filesystem::exists(strFile));
    // Read as the window does: for the headless program the window's own keys would come back as
    // notes, and the list of problems would not be empty.
    const SSettingsRead read = CSettingsStore(strFile).Read(SETTING_WINDOW);
    EXPECT_EQ(ProblemsOf(read), std::vector<std::string>());
    EXPECT_EQ(read.m_Values, written);

    // What another reader of the INI file sees.
    QSettings raw(QString::fromStdString(strFile), QSettings::IniFormat);
    raw.beginGroup("Settings");
    // Ten values of the configuration, five of the placement, BlockAll and SavePosition.
    EXPECT_EQ(raw.childKeys().size(), 17);
    EXPECT_EQ(raw.value("Port").toInt(), 2121);
    // Switches are stored as 1 or 0, not as the words "true" and "false".
    EXPECT_EQ(raw.value("LaunchOnStartup").toInt(), 1);
    EXPECT_EQ(raw.value("FrameRight").toInt(), -2147483647 - 1);
    EXPECT_EQ(raw.value("WelcomeMsg").toString().toStdString(), written.m_strWelcomeMsg);
    // A missing key would read as an empty text here too; the count of 17 is what shows that the
    // empty name was stored. It matters because the default name is not empty.
    EXPECT_EQ(raw.value("AppName").toString().toStdString(), "");
}

TEST(SettingsTest, EachWriterWritesOnlyItsOwnValues)
{
    struct Case
    {
        const char* szWriter;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        bool (*write)(CSettingsStore&);
        QStringList keys;
    };
    const Case cases[] = {
        {"configuration",
         [](CSettingsStore& s) { return s.SaveConfiguration(NonDefaults()); },
         {"AppName", "AutoActivate", "GoodbyeMsg", "LaunchOnStartup", "LogLevel", "MaxUsers", "Port", "StartInTray",
          "Timeout", "WelcomeMsg"}},
        {"placement",
         [](CSettingsStore& s) { return s.SavePlacement(NonDefaults()); },
         {"FrameBottom", "FrameLeft", "FrameRight", "FrameStatus", "FrameTop"}},
        {"block all", [](CSettingsStore& s) { return s.SaveBlockAll(false); }, {"BlockAll"}},
        {"one text", [](CSettingsStore& s) { return s.WriteValue("GoodbyeMsg", std::string("Ciao")); }, {"GoodbyeMsg"}},
        {"chosen keys",
         [](CSettingsStore& s) {
             // NonDefaults leaves these three at their defaults, so the case also shows that a
             // chosen key is written even when its value is the default. The order given here does
             // not matter, as Keys sorts.
             const std::string_view keys[] = {"TlsKey", "PassivePortMin", "FailedLoginDelay"};
             return s.SaveSettings(NonDefaults(), keys);
         },
         {"FailedLoginDelay", "PassivePortMin", "TlsKey"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWriter);
        // Each case gets a new folder, otherwise the keys of the earlier writers would still be in
        // the file. The subfolder in the path does not exist yet; the store has to make it.
        CTempDir dir;
        const std::string strFile = dir / "Quorix Software Solutions/x.conf";
        CSettingsStore store(strFile);
        EXPECT_TRUE(c.write(store));
        EXPECT_EQ(Keys(strFile), c.keys);
    }
}

// A key that is no row of the table writes nothing, not even the others.
TEST(SettingsTest, SavingChosenKeysRefusesAnUnknownOneWhole)
{
    CTempDir dir;
    CSettingsStore store(dir / "s.conf");
    // The unknown key comes second on purpose: a store that checked each key only when its turn
    // came would already have written TlsKey.
    const std::string_view keys[] = {"TlsKey", "TlsKeys"};
    EXPECT_FALSE(store.SaveSettings(NonDefaults(), keys));
    EXPECT_EQ(Keys(dir / "s.conf"), QStringList());
}

// Every mistake is named with its line, and the value it spoils keeps its
// default; the good values around it are read.
TEST(SettingsTest, MistakesAreNamedWhereTheyAreAndKeepTheirDefaults)
{
    struct Case
    {
        const char* szText;
        std::vector<std::string> problems;
        // The port after reading: 21 where the line was refused or never reached, another value
        // where the port line itself was good in spite of mistakes around it.
        int32_t nPort;
    };
    const Case cases[] = {
        {"[Settings]\nPort=abc\n", {"2: Port=abc is not a whole number (Port: 0 to 65535)"}, 21},
        {"[Settings]\nPort=99999\n", {"2: Port=99999 is out of range (Port: 0 to 65535)"}, 21},
        {"[Settings]\nPort=-5\n", {"2: Port=-5 is out of range (Port: 0 to 65535)"}, 21},
        {"[Settings]\nPort=99999999999999999999\n",
         {"2: Port=99999999999999999999 is out of range (Port: 0 to 65535)"},
         21},
        {"[Settings]\nPort=\n", {"2: Port has no value (Port: 0 to 65535)"}, 21},
        {"[Settings]\nPort=2121, 2122\n", {"2: Port=2121, 2122 is not a whole number (Port: 0 to 65535)"}, 21},
        {"[Settings]\nPort= 2121 \n", {}, 2121},
        {"[Settings]\nPort=0\n", {}, 0},
        {"[Settings]\nProt=2121\n", {"2: unknown setting Prot (did you mean Port?)"}, 21},
        {"[Settings]\nport=2121\n", {"2: unknown setting port (did you mean Port?)"}, 21},
        {"[Settings]\nWelcome=Hi\n", {"2: unknown setting Welcome (did you mean WelcomeMsg?)"}, 21},
        {"[Settings]\nFrobnicate=1\n", {"2: unknown setting Frobnicate"}, 21},
        {"[settings]\nPort=2121\n",
         {"1: [settings] is not the group of the settings (did you mean [Settings]?): the 1 value under it is not "
          "read"},
         21},
        {"Port=2121\nMaxUsers=3\n",
         {"0: no [Settings] group: nothing in this file is read (put a line [Settings] above line 1)"},
         21},
        {"", {"0: no [Settings] group: nothing in this file is read"}, 21},
        {"Port=2121\n[Settings]\nMaxUsers=3\n", {"1: Port is outside the [Settings] group: it is not read"}, 21},
        {"[Settings]\nPort=2121\n[Other]\nA=1\nB=2\n",
         {"3: [Other] is not the group of the settings ([Settings]): the 2 values under it are not read"},
         2121},
        {"[Settings]\nPort=2121\n\n; a comment\n# another\nPort=2122\n",
         {"6: Port is set again (first on line 2): only the last one would count"},
         2122},
        {"[Settings]\nthis line\nPort=2121\n",
         {"2: 'this line' is neither a setting (Name=value) nor a group ([Settings])"},
         2121},
        {"[Settings]\nWelcomeMsg=\"one\\ntwo\"\n",
         {"2: WelcomeMsg is not usable: it holds a control character (a tab or a line break, say): it goes out as "
          "one line of text"},
         21},
        {"[Settings]\nTraceFile=ftptrace.txt\n",
         {"2: TraceFile is not usable: it is not an absolute path (one that starts with /)"},
         21},
        {"[Settings]\nControlSocket=/tmp/node1.sock\n", {}, 21},
        {"[Settings]\nControlSocket=/tmp/quorix-ftpd-a-socket-path-so-long-that-no-local-socket-can-be-bound-at-"
         "it-whatever-the-folder-it-is-put-in.sock\n",
         {"2: ControlSocket is not usable: it is longer than the 107 characters a local socket's path can have"},
         21},
        {"[Settings]\nLoginTimeout=-1\n", {"2: LoginTimeout=-1 is out of range (LoginTimeout: 0 or more)"}, 21},
        {"[Settings]\nLoginTimeout=0\nRunAsUser=root\n", {}, 21},
        {"[Settings]\nRunAsUser=no-such-quorix-user\n",
         {"2: RunAsUser is not usable: no local user is named no-such-quorix-user (adduser --system "
          "no-such-quorix-user makes one)"},
         21},
        {"[Settings]\nProxyProtocolFrom=10.0.0.5, 10.0.1.*\n", {}, 21},
        {"[Settings]\nProxyProtocolFrom=10.0.0.5 lb.example.test\n",
         {"2: ProxyProtocolFrom is not usable: 'lb.example.test' is not an address pattern (an address, or its "
          "start followed by '*')"},
         21},
        {"[Settings]\r\nPort=2121\r\n", {}, 2121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szText);
        CTempDir dir;
        dir.WriteFile("s.conf", c.szText);
        const SSettingsRead read = CSettingsStore(dir / "s.conf").Read(SETTING_HEADLESS);
        // Even the empty file counts as found; that it has no group is a separate problem.
        EXPECT_TRUE(read.m_bFileFound);
        EXPECT_EQ(ProblemsOf(read), c.problems);
        // Each problem in this table is an error, so any entry must set HasErrors. Notes, which do
        // not, have their own test below.
        EXPECT_EQ(read.HasErrors(), !c.problems.empty());
        EXPECT_EQ(read.m_Values.m_nPort, c.nPort);
    }
}

TEST(SettingsTest, AProblemNamesTheFileAndTheLine)
{
    CTempDir dir;
    dir.WriteFile("s.conf", "[Settings]\nMaxUsers=many\n");
    const SSettingsRead read = CSettingsStore(dir / "s.conf").Read(SETTING_HEADLESS);
    // An assertion rather than an expectation, because the next line reads the first element.
    ASSERT_EQ(read.m_Problems.size(), 1u);
    EXPECT_EQ(read.m_Problems[0].Describe(),
              dir / "s.conf" + ":2: MaxUsers=many is not a whole number (MaxUsers: 0 or more)");
    // The line is known even though its value was refused; 0 stands for a key the file does not
    // have.
    EXPECT_EQ(read.LineOf("MaxUsers"), 2);
    EXPECT_EQ(read.LineOf("Port"), 0);

    // A folder under the file's name exists but cannot be read as a file. The problem then has no
    // line, and Describe leaves the number out instead of printing 0.
    std::filesystem::create_directory(dir / "folder.conf");
    const SSettingsRead unreadable = CSettingsStore(dir / "folder.conf").Read(SETTING_HEADLESS);
    ASSERT_EQ(unreadable.m_Problems.size(), 1u);
    EXPECT_EQ(unreadable.m_Problems[0].Describe(), dir / "folder.conf" + ": cannot read the settings: Is a directory");
}

TEST(SettingsTest, SwitchesTakeOneOrZeroAndTheirWords)
{
    struct Case
    {
        const char* szValue;
        std::optional<bool> read; // nullopt: refused
    };
    // The words are taken in upper or lower case and with spaces around them. A number other than
    // 0 and 1 is refused, and so are other words that might seem to mean the same.
    const Case cases[] = {
        {"1", true},        {"0", false},        {"true", true},      {"FALSE", false},
        {"Yes", true},      {"no", false},       {"on", true},        {"OFF", false},
        {" on ", true},     {"2", std::nullopt}, {"y", std::nullopt}, {"enabled", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szValue);
        CTempDir dir;
        dir.WriteFile("s.conf", std::string("[Settings]\nExtensions=") + c.szValue + "\n");
        const SSettingsRead read = CSettingsStore(dir / "s.conf").Read(SETTING_HEADLESS);
        EXPECT_EQ(read.HasErrors(), !c.read.has_value());
        // A refused value leaves the default, which is false for Extensions.
        EXPECT_EQ(read.m_Values.m_bExtensions, c.read.value_or(false));
        // An empty value is refused with another message ("has no value"), so this wording is
        // compared only for the others.
        if (!c.read && *c.szValue) {
            EXPECT_EQ(ProblemsOf(read),
                      std::vector<std::string>{std::string("2: Extensions=") + c.szValue +
                                               " is not a switch (Extensions: 0 or 1; true/false, yes/no and on/off "
                                               "are read too)"});
        }
    }
}

// A value only the other program reads is said, and stops nothing.
TEST(SettingsTest, ValuesOfTheOtherProgramAreNotes)
{
    CTempDir dir;
    dir.WriteFile("s.conf", "[Settings]\nAppName=Mine\nTraceFile=/var/log/q.txt\nPort=2121\n");
    const SSettingsRead headless = CSettingsStore(dir / "s.conf").Read(SETTING_HEADLESS);
    EXPECT_EQ(ProblemsOf(headless),
              std::vector<std::string>{
                  "2: note: AppName is a setting of the window (quorix-ftp-server): quorix-ftpd does not read it"});
    EXPECT_FALSE(headless.HasErrors());
    EXPECT_EQ(headless.m_Values.m_strTraceFile, "/var/log/q.txt");
    // The noted value is not taken over: "Mine" stands in the file, but this reading keeps the
    // default.
    EXPECT_EQ(headless.m_Values.m_strAppName, "Quorix FTP Server");
    const SSettingsRead window = CSettingsStore(dir / "s.conf").Read(SETTING_WINDOW);
    EXPECT_EQ(ProblemsOf(window),
              std::vector<std::string>{"3: note: TraceFile is a setting of quorix-ftpd: the window does not read it"});
    EXPECT_EQ(window.m_Values.m_strAppName, "Mine");
    EXPECT_EQ(window.m_Values.m_nPort, 2121);
}

TEST(SettingsTest, AChangedFileIsSeenAtTheNextRead)
{
    CTempDir dir;
    const std::string strFile = dir / "s.conf";
    // The same store is used to the end, so values it or QSettings kept from the first file would
    // show up in the later reads.
    CSettingsStore store(strFile);
    EXPECT_TRUE(store.WriteValue("Port", 2100));
    EXPECT_EQ(store.Load().m_nPort, 2100);
    // The file is replaced behind the store's back, as an administrator with an editor might do.
    // MaxUsers is new in the second file, so a new key has to be noticed as well as a changed one.
    std::filesystem::remove(strFile);
    dir.WriteFile("s.conf", "[Settings]\nPort=2200\nMaxUsers=3\n");
    EXPECT_EQ(store.Load().m_nPort, 2200);
    EXPECT_EQ(store.Load().m_nMaxUsers, 3);
}

TEST(SettingsTest, SecureAndModernFtpValuesReadAsAnAdministratorWritesThem)
{
    CTempDir dir;
    const std::string strFile = dir / "quorix-ftpd.conf";
    // One path with a space is written bare and the other in quotes; both must come back whole and
    // without the quotes.
    dir.WriteFile("quorix-ftpd.conf", "[Settings]\n"
                                      "Extensions=1\n"
                                      "TlsCertificate=/etc/quorix ftp/server.pem\n"
                                      "TlsKey=\"/etc/quorix ftp/server.key\"\n"
                                      "TlsRequireSessionReuse=1\n"
                                      "RequireTls=yes\n"
                                      "PassivePortMin=50000\n"
                                      "PassivePortMax=50100\n"
                                      "PassiveAddress=203.0.113.9\n"
                                      "ListenAddresses=127.0.0.1, ::1\n");
    const SSettingsRead read = CSettingsStore(strFile).Read(SETTING_HEADLESS);
    EXPECT_EQ(ProblemsOf(read), std::vector<std::string>());
    const CAppSettings& s = read.m_Values;
    EXPECT_TRUE(s.m_bExtensions);
    EXPECT_EQ(s.m_strTlsCertificate, "/etc/quorix ftp/server.pem");
    EXPECT_EQ(s.m_strTlsKey, "/etc/quorix ftp/server.key");
    EXPECT_TRUE(s.m_bTlsRequireSessionReuse);
    EXPECT_TRUE(s.m_bRequireTls);
    EXPECT_EQ(s.m_nPassivePortMin, 50000);
    EXPECT_EQ(s.m_nPassivePortMax, 50100);
    EXPECT_EQ(s.m_strPassiveAddress, "203.0.113.9");
    // An unquoted list comes back as the same list.
    EXPECT_EQ(s.m_strListenAddresses, "127.0.0.1, ::1");
    // The other values are untouched by these.
    EXPECT_EQ(s.m_nPort, 21);
    EXPECT_EQ(s.m_strWelcomeMsg, "Welcome to Quorix FTP Server");
}

// Each row has a key of its own and a field of its own, its default is one
// of its own values, and what a row writes it reads back.
TEST(SettingsTableTest, EveryRowIsItsOwnAndReadsWhatItWrites)
{
    std::set<std::string> keys;
    for (const SSetting& setting : SettingsTable()) {
        SCOPED_TRACE(setting.m_szKey);
        // insert reports false in second when the key is already in the set, so a key used twice
        // fails at its second row.
        EXPECT_TRUE(keys.insert(setting.m_szKey).second);
        // The addresses are compared, not the contents: looking up by field and by key must lead
        // to this very row. If two rows shared a field, the lookup could return only one of them
        // and the other would fail.
        EXPECT_EQ(&SettingOf(setting.m_Field), &setting);
        EXPECT_EQ(FindSetting(setting.m_szKey), &setting);
        EXPECT_TRUE(IsSettingDefault(setting, CAppSettings()));
        std::string strReason;
        EXPECT_TRUE(CheckSettingText(setting.m_szKey, FormatSettingValue(setting, CAppSettings()), strReason))
            << strReason;
        EXPECT_NE(std::string(setting.m_szHelp), "");

        // Another value than the default changes this row's field only.
        std::string strOther =
            setting.Kind() == ESettingKind::SWITCH ? (setting.m_nDefault ? "0" : "1")
            : setting.Kind() == ESettingKind::TEXT
                ? "/other"
                : std::to_string(setting.m_nDefault == setting.m_nMax ? setting.m_nMin : setting.m_nMax);
        // A text whose check wants a local user (RunAsUser) takes one there
        // is; one that wants addresses (ProxyProtocolFrom), an address.
        for (const char* pOther : {"root", "192.0.2.10"}) {
            // Each candidate is tried only while the present text is refused. RunAsUser refuses
            // "/other", takes "root" and keeps it; ProxyProtocolFrom refuses both and ends with
            // the address. The last candidate is not checked here but by the ASSERT_TRUE below.
            if (setting.Kind() == ESettingKind::TEXT && !CheckSettingText(setting.m_szKey, strOther, strReason))
                strOther = pOther;
        }
        // For a number the other value is the largest one allowed, or the smallest if the default
        // is already the largest: LogLevel, with default 1 and range 0 to 3, is read as 3.
        CAppSettings changed;
        ASSERT_TRUE(ReadSettingValue(setting, strOther, changed, strReason)) << strReason;
        // The text must come back exactly, so strOther has to be in the form the formatter writes,
        // such as 1 for a switch and not "on".
        EXPECT_EQ(FormatSettingValue(setting, changed), strOther);
        // Every other row must still be at its default, which catches a row that reads into its
        // neighbour's field.
        for (const SSetting& other : SettingsTable()) {
            if (&other != &setting) {
                EXPECT_TRUE(IsSettingDefault(other, changed)) << other.m_szKey;
            }
        }
    }
    // The configuration page's ten come first, in the order it writes them.
    const char* const page[] = {"Port",       "MaxUsers",        "Timeout",     "WelcomeMsg",
                                "GoodbyeMsg", "LaunchOnStartup", "StartInTray", "AutoActivate",
                                "LogLevel",   "AppName"};
    for (size_t n = 0; n < std::size(page); ++n) {
        EXPECT_STREQ(SettingsTable()[n].m_szKey, page[n]);
        // m_nUse is a set of flags, so the page's bit is tested by itself; a row can carry others.
        EXPECT_TRUE(SettingsTable()[n].m_nUse & SETTING_PAGE);
    }
}

// The check a dialog shows beside a field.
TEST(SettingsTableTest, OneValueIsCheckedWithItsReason)
{
    struct Case
    {
        const char* szKey;
        const char* szText;
        const char* szReason; // "" when it is a value of the key
    };
    // Several numbers lie one step outside their range, as 65536 for the port or 60001 for the
    // delay, so a limit moved by one would be noticed. The lowest FrameTop shows that the full
    // range of a 32-bit integer is allowed there.
    const Case cases[] = {
        {"Port", "2121", ""},
        {"Port", "65536", "Port=65536 is out of range (Port: 0 to 65535)"},
        {"LogLevel", "4", "LogLevel=4 is out of range (LogLevel: 0 to 3)"},
        {"Timeout", "1.5", "Timeout=1.5 is not a whole number (Timeout: 0 or more)"},
        {"FailedLoginDelay", "60001", "FailedLoginDelay=60001 is out of range (FailedLoginDelay: 0 to 60000)"},
        {"AutoBanFailures", "1001", "AutoBanFailures=1001 is out of range (AutoBanFailures: 0 to 1000)"},
        {"AutoBanWindow", "0", "AutoBanWindow=0 is out of range (AutoBanWindow: 1 to 86400)"},
        {"MaxDownloadKBps", "-1", "MaxDownloadKBps=-1 is out of range (MaxDownloadKBps: 0 or more)"},
        {"FrameTop", "-2147483648", ""},
        {"RequireTls", "On", ""},
        {"GoodbyeMsg", "tab\there",
         "GoodbyeMsg is not usable: it holds a control character (a tab or a line break, say): it goes out as one "
         "line of text"},
        {"Nothing", "1", "there is no setting Nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szKey) + "=" + c.szText);
        std::string strReason;
        // An empty expected reason means that the text must be accepted, and the reason then has
        // to stay empty.
        EXPECT_EQ(CheckSettingText(c.szKey, c.szText, strReason), *c.szReason == '\0');
        EXPECT_EQ(strReason, c.szReason);
    }
}

TEST(SettingsTableTest, TheStartLineNamesWhatTheProgramReads)
{
    CAppSettings settings;
    settings.m_nPort = 2121;
    // Long and with spaces, to show that the line quotes a text and gives it in full instead of
    // cutting it short.
    settings.m_strTlsKey = "/etc/quorix-ftpd/a rather long path to the key of this server.pem";
    const std::string strLine = DescribeSettingsInForce(settings, SETTING_HEADLESS);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // beginning of the line, with the order of the table's first rows.
    EXPECT_EQ(strLine.rfind("Port=2121, MaxUsers=10, Timeout=5, WelcomeMsg=\"Welcome to Quorix FTP Server\", ", 0), 0u)
        << strLine;
    EXPECT_NE(strLine.find("TlsKey=\"" + settings.m_strTlsKey + "\""), std::string::npos) << strLine;
    // AppName and FrameTop are values of the window and must not appear in the headless program's
    // line; the last check shows that AppName does appear when the window asks.
    EXPECT_EQ(strLine.find("AppName"), std::string::npos);
    EXPECT_EQ(strLine.find("FrameTop"), std::string::npos);
    EXPECT_NE(DescribeSettingsInForce(settings, SETTING_WINDOW).find("AppName="), std::string::npos);
}
