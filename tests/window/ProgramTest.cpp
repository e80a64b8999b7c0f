// The real program, started as a user starts it (offscreen here), ended by
// SIGTERM or SIGINT as by a logout, kill or Ctrl+C.
#include "tests/support/DataSocket.h"
#include "tests/support/LineClient.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;

// A copy of the program in a folder of its own is an installation of its
// own: its trace file lies beside it.
struct SInstallation
{
    CTempDir m_Folder;
    std::string m_strProgram;
    std::string m_strConfig;
};

void Install(SInstallation& installation)
{
    installation.m_strProgram = installation.m_Folder / "quorix-ftp-server";
    fs::copy_file(QUORIX_WINDOW_PROGRAM, installation.m_strProgram);
    installation.m_strConfig = installation.m_Folder / "config";
    fs::create_directories(installation.m_strConfig + "/Quorix Software Solutions");
}

pid_t Launch(const SInstallation& installation)
{
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        if (std::string(*p).rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.emplace_back(*p);
    }
    env.push_back("XDG_CONFIG_HOME=" + installation.m_strConfig);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& strEntry : env)
        envp.push_back(strEntry.data());
    envp.push_back(nullptr);

    const std::string strLog = installation.m_Folder / "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string strProgram = installation.m_strProgram;
    char* argv[] = {strProgram.data(), nullptr};
    pid_t nPid = -1;
    if (posix_spawn(&nPid, strProgram.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        nPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return nPid;
}

// The exit status, or -1 when it had not ended in time (it is then killed).
int WaitForExit(pid_t nPid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int nStatus = 0;
        if (waitpid(nPid, &nStatus, WNOHANG) == nPid)
            return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(nPid, SIGKILL);
    waitpid(nPid, nullptr, 0);
    return -1;
}

// Runs the program with one argument, without a display, and gives what it
// printed on standard output and its exit status (-1: it did not end in
// time and was killed).
std::pair<std::string, int> RunWithArgument(const std::string& strProgram, const char* szArgument)
{
    CTempDir folder;
    const std::string strOutput = folder / "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, strOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string strPath = strProgram;
    std::string strArgument = szArgument;
    char* argv[] = {strPath.data(), strArgument.data(), nullptr};
    std::string strNoDisplay = "QT_QPA_PLATFORM=none";
    char* envp[] = {strNoDisplay.data(), nullptr};
    pid_t nPid = -1;
    if (posix_spawn(&nPid, strPath.c_str(), &actions, nullptr, argv, envp) != 0)
        nPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (nPid <= 0)
        return {std::string(), -1};
    const int nExit = WaitForExit(nPid, std::chrono::seconds(30));
    return {folder.ReadFile("output.txt"), nExit};
}

bool ConnectWithin(CLineClient& client, uint16_t nPort, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (client.Connect(nPort))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void SignalEndsItLikeShutdownServer_data();
    void SignalEndsItLikeShutdownServer();
    void BothProgramsSayTheirVersion_data();
    void BothProgramsSayTheirVersion();
};

void ProgramTest::SignalEndsItLikeShutdownServer_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void ProgramTest::SignalEndsItLikeShutdownServer()
{
    QFETCH(int, signal);
    SInstallation installation;
    Install(installation);
    const uint16_t nPort = UnusedLoopbackPort();
    const QString strSettings =
        QString::fromStdString(installation.m_strConfig) + "/Quorix Software Solutions/quorix-ftp-server.conf";
    {
        QSettings settings(strSettings, QSettings::IniFormat);
        settings.setValue("Settings/Port", nPort);
        settings.setValue("Settings/AutoActivate", 1);
        settings.setValue("Settings/LogLevel", 3);
    }

    const pid_t nPid = Launch(installation);
    QVERIFY(nPid > 0);
    CLineClient client;
    const bool bConnected = ConnectWithin(client, nPort, std::chrono::seconds(30));
    if (!bConnected)
        kill(nPid, SIGKILL);
    QVERIFY2(bConnected, installation.m_Folder.ReadFile("output.txt").c_str());
    QCOMPARE(QString::fromStdString(client.ReadReply().value_or("")),
             QStringLiteral("220 Welcome to Quorix FTP Server"));
    client.Command("USER someone");

    kill(nPid, signal);
    const int nExit = WaitForExit(nPid, std::chrono::seconds(60));
    QVERIFY2(nExit == 0, installation.m_Folder.ReadFile("output.txt").c_str());
    QVERIFY(client.WaitClosed());

    // The pages stored their settings on the way out; the trace file ends
    // with the end banner, after the server's stop.
    QSettings settings(strSettings, QSettings::IniFormat);
    for (const char* szName : {"Port", "MaxUsers", "Timeout", "WelcomeMsg", "GoodbyeMsg", "LaunchOnStartup",
                               "StartInTray", "AutoActivate", "LogLevel", "AppName"})
        QVERIFY2(settings.contains(QStringLiteral("Settings/") + szName), szName);
    QCOMPARE(settings.value("Settings/Port").toInt(), static_cast<int>(nPort));
    QVERIFY(!settings.contains("Settings/FrameStatus"));
    const std::string strTrace = installation.m_Folder.ReadFile("ftptrace.txt");
    const size_t nUser = strTrace.find("USER someone");
    const size_t nStopped = strTrace.find("FTP Server stopped.");
    const size_t nEnd = strTrace.rfind("*** END OF APPLICATION ***");
    QVERIFY(nUser != std::string::npos);
    QVERIFY(nStopped != std::string::npos && nUser < nStopped);
    QVERIFY(nEnd != std::string::npos && nStopped < nEnd);
}

void ProgramTest::BothProgramsSayTheirVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("window") << QStringLiteral(QUORIX_WINDOW_PROGRAM)
                            << QStringLiteral("quorix-ftp-server (Quorix FTP Server) 1.12\n");
    QTest::newRow("headless") << QStringLiteral(QUORIX_HEADLESS_PROGRAM)
                              << QStringLiteral("quorix-ftpd (Quorix FTP Server) 1.12\n");
}

// The same version everywhere: the window program answers without a
// display (no platform plugin named "none" exists, so a QApplication would
// abort).
void ProgramTest::BothProgramsSayTheirVersion()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    const auto [strOutput, nExit] = RunWithArgument(program.toStdString(), "--version");
    QCOMPARE(nExit, 0);
    QCOMPARE(QString::fromStdString(strOutput), expected);
}

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
