#include "shell/Settings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace
{
QStringList Keys(const std::string& strFile)
{
    QSettings raw(QString::fromStdString(strFile), QSettings::IniFormat);
    raw.beginGroup("Settings");
    QStringList keys = raw.childKeys();
    keys.sort();
    return keys;
}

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
    s.m_nSavePosition = 0;
    s.m_nFrameStatus = 3;
    s.m_nFrameTop = -20;
    s.m_nFrameLeft = 0;
    s.m_nFrameBottom = 2147483647;
    s.m_nFrameRight = -2147483647 - 1;
    return s;
}
} // namespace

TEST(SettingsTest, AnEmptyStoreReadsEveryDefaultAndStaysUnwritten)
{
    CTempDir dir;
    CSettingsStore store(dir / "Quorix Software Solutions/quorix.conf");
    const CAppSettings s = store.Load();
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
    EXPECT_EQ(s.m_nSavePosition, 1);
    EXPECT_EQ(s.m_nFrameStatus, -1);
    EXPECT_EQ(s.m_nFrameTop, -1);
    EXPECT_EQ(s.m_nFrameLeft, -1);
    EXPECT_EQ(s.m_nFrameBottom, -1);
    EXPECT_EQ(s.m_nFrameRight, -1);
    EXPECT_EQ(s.m_nFailedLoginDelay, 1000);
    EXPECT_EQ(s.m_nLoginTimeout, 60);
    EXPECT_EQ(store.GetProfileInt("Settings", "Port", 77), 77);
    EXPECT_EQ(store.GetProfileString("Settings", "WelcomeMsg", "x"), "x");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// What the window and the headless program hand the engine: the stored
// values and the statistics tick, and with an empty store the engine's own
// defaults.
TEST(SettingsTest, TheEnginesPartCarriesEveryServerValue)
{
    ServerSettings expected;
    expected.m_nStatisticsInterval = 5000;
    EXPECT_EQ(ToServerSettings(CAppSettings()), expected);

    CAppSettings stored = NonDefaults();
    stored.m_nFailedLoginDelay = 250;
    stored.m_nLoginTimeout = 30;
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
}

TEST(SettingsTest, TheFileIsNamedAfterTheUserConfigFolderAndTheExecutable)
{
    CTempDir dir;
    const std::string strHome = dir / "home";
    CScopedEnvironment home("HOME", strHome);
    struct Case
    {
        std::optional<std::string> xdgConfigHome;
        std::string strFolder;
    };
    const Case cases[] = {
        {dir / "xdg", dir / "xdg"},
        {std::nullopt, strHome + "/.config"},
        {"", strHome + "/.config"},
        {"relative/config", strHome + "/.config"},
    };
    for (const Case& c : cases)
    {
        CScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(GetSettingsFilePath(), c.strFolder + "/Quorix Software Solutions/quorix_settings_test.conf");
        EXPECT_EQ(CSettingsStore().GetFilePath(), GetSettingsFilePath());
    }
}

TEST(SettingsTest, AllSeventeenValuesRoundTrip)
{
    CTempDir dir;
    CScopedEnvironment xdg("XDG_CONFIG_HOME", dir / "config");
    const CAppSettings written = NonDefaults();
    {
        CSettingsStore store;
        EXPECT_TRUE(store.SaveConfiguration(written));
        EXPECT_TRUE(store.SavePlacement(written));
        EXPECT_TRUE(store.SaveBlockAll(written.m_bBlockAll));
        EXPECT_TRUE(store.WriteProfileInt("Settings", "SavePosition", written.m_nSavePosition));
    }
    const std::string strFile = dir / "config/Quorix Software Solutions/quorix_settings_test.conf";
    ASSERT_TRUE(std::filesystem::exists(strFile));
    EXPECT_EQ(CSettingsStore(strFile).Load(), written);

    // What another reader of the INI file sees.
    QSettings raw(QString::fromStdString(strFile), QSettings::IniFormat);
    raw.beginGroup("Settings");
    EXPECT_EQ(raw.childKeys().size(), 17);
    EXPECT_EQ(raw.value("Port").toInt(), 2121);
    EXPECT_EQ(raw.value("LaunchOnStartup").toInt(), 1);
    EXPECT_EQ(raw.value("FrameRight").toInt(), -2147483647 - 1);
    EXPECT_EQ(raw.value("WelcomeMsg").toString().toStdString(), written.m_strWelcomeMsg);
    EXPECT_EQ(raw.value("AppName").toString().toStdString(), "");
}

TEST(SettingsTest, EachWriterWritesOnlyItsOwnValues)
{
    struct Case
    {
        const char* szWriter;
        bool (*write)(CSettingsStore&);
        QStringList keys;
    };
    const Case cases[] = {
        {"configuration", [](CSettingsStore& s) { return s.SaveConfiguration(NonDefaults()); },
         {"AppName", "AutoActivate", "GoodbyeMsg", "LaunchOnStartup", "LogLevel", "MaxUsers", "Port", "StartInTray",
          "Timeout", "WelcomeMsg"}},
        {"placement", [](CSettingsStore& s) { return s.SavePlacement(NonDefaults()); },
         {"FrameBottom", "FrameLeft", "FrameRight", "FrameStatus", "FrameTop"}},
        {"block all", [](CSettingsStore& s) { return s.SaveBlockAll(false); }, {"BlockAll"}},
        {"one text", [](CSettingsStore& s) { return s.WriteProfileString("Settings", "GoodbyeMsg", "Ciao"); },
         {"GoodbyeMsg"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szWriter);
        CTempDir dir;
        const std::string strFile = dir / "Quorix Software Solutions/x.conf";
        CSettingsStore store(strFile);
        EXPECT_TRUE(c.write(store));
        EXPECT_EQ(Keys(strFile), c.keys);
    }
}

TEST(SettingsTest, HandEditedValuesReadAsTheirTypeOrTheirDefault)
{
    CTempDir dir;
    dir.WriteFile("s.conf", "[Settings]\n"
                            "Port=abc\n"
                            "MaxUsers=25\n"
                            "Timeout=\n"
                            "BlockAll=2\n"
                            "StartInTray=0\n"
                            "LogLevel=-1\n"
                            "WelcomeMsg=Hello, world\n"
                            "GoodbyeMsg=Grüße\n"
                            "FailedLoginDelay=250\n"
                            "LoginTimeout=0\n"
                            "[Other]\n"
                            "AppName=elsewhere\n");
    const CAppSettings s = CSettingsStore(dir / "s.conf").Load();
    EXPECT_EQ(s.m_nPort, 21);
    EXPECT_EQ(s.m_nMaxUsers, 25);
    EXPECT_EQ(s.m_nTimeout, 5);
    EXPECT_TRUE(s.m_bBlockAll);
    EXPECT_FALSE(s.m_bStartInTray);
    EXPECT_EQ(s.m_nLogLevel, -1);
    EXPECT_EQ(s.m_strWelcomeMsg, "Hello, world");
    EXPECT_EQ(s.m_strGoodbyeMsg, "Grüße");
    EXPECT_EQ(s.m_strAppName, "Quorix FTP Server");
    EXPECT_EQ(s.m_nFailedLoginDelay, 250);
    EXPECT_EQ(s.m_nLoginTimeout, 0);
    EXPECT_EQ(CSettingsStore(dir / "s.conf").GetProfileString("Other", "AppName", ""), "elsewhere");
}

TEST(SettingsTest, AChangedFileIsSeenAtTheNextRead)
{
    CTempDir dir;
    const std::string strFile = dir / "s.conf";
    CSettingsStore store(strFile);
    EXPECT_TRUE(store.WriteProfileInt("Settings", "Port", 2100));
    EXPECT_EQ(store.Load().m_nPort, 2100);
    std::filesystem::remove(strFile);
    dir.WriteFile("s.conf", "[Settings]\nPort=2200\nMaxUsers=3\n");
    EXPECT_EQ(store.Load().m_nPort, 2200);
    EXPECT_EQ(store.Load().m_nMaxUsers, 3);
}

TEST(SettingsTest, SecureAndModernFtpValuesReadAsAnAdministratorWritesThem)
{
    CTempDir dir;
    const std::string strFile = dir / "quorix-ftpd.conf";
    EXPECT_EQ(CSettingsStore(strFile).LoadExtensions(), CExtensionSettings());
    const CExtensionSettings defaults;
    EXPECT_FALSE(defaults.m_bExtensions);
    EXPECT_FALSE(defaults.m_bRequireTls);
    EXPECT_FALSE(defaults.m_bTlsRequireSessionReuse);
    EXPECT_EQ(defaults.m_nPassivePortMin, 0);
    EXPECT_EQ(defaults.m_nPassivePortMax, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    dir.WriteFile("quorix-ftpd.conf", "[Settings]\n"
                                      "Extensions=1\n"
                                      "TlsCertificate=/etc/quorix ftp/server.pem\n"
                                      "TlsKey=\"/etc/quorix ftp/server.key\"\n"
                                      "TlsRequireSessionReuse=1\n"
                                      "RequireTls=1\n"
                                      "PassivePortMin=50000\n"
                                      "PassivePortMax=50100\n"
                                      "PassiveAddress=203.0.113.9\n"
                                      "ListenAddresses=127.0.0.1, ::1\n");
    const CExtensionSettings read = CSettingsStore(strFile).LoadExtensions();
    EXPECT_TRUE(read.m_bExtensions);
    EXPECT_EQ(read.m_strTlsCertificate, "/etc/quorix ftp/server.pem");
    EXPECT_EQ(read.m_strTlsKey, "/etc/quorix ftp/server.key");
    EXPECT_TRUE(read.m_bTlsRequireSessionReuse);
    EXPECT_TRUE(read.m_bRequireTls);
    EXPECT_EQ(read.m_nPassivePortMin, 50000);
    EXPECT_EQ(read.m_nPassivePortMax, 50100);
    EXPECT_EQ(read.m_strPassiveAddress, "203.0.113.9");
    // An unquoted list comes back as the same list.
    EXPECT_EQ(read.m_strListenAddresses, "127.0.0.1, ::1");
    // The other values are untouched by these.
    EXPECT_EQ(CSettingsStore(strFile).Load(), CAppSettings());
}
