// How long the window's GUI thread goes without running while a crowd of
// clients works the server: the longest gap between the ticks of a 5 ms
// timer on the GUI thread, while N clients (200 unless told) log in, run
// commands and download a small file in passive mode, again and again, for
// S seconds. Every command and reply is traced to the trace page and the
// trace file, the statistics page's chart samples once a second. Also the
// most CPU the GUI thread used between two ticks: on a busy machine the
// longest gap is mostly waiting for a processor, this is the window's part.
//
//   build/bench/bench_gui_stall [--clients N] [--seconds S] [--view trace|statistics]
//
// Offscreen unless QT_QPA_PLATFORM says otherwise. Clients connect to
// 127.0.0.1 only; the folder, settings and data files are temporary.
#include "engine/ServerEngine.h"
#include "shell/MainDialog.h"
#include "shell/ServerApp.h"
#include "settings/SettingsStore.h"
#include "tests/support/DataSocket.h"
#include "tests/support/LineClient.h"
#include "tests/support/TempDir.h"
#include "accounts/AccountStore.h"
#include "accounts/User.h"
#include "views/CountersPage.h"
#include "views/ThroughputChart.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {
constexpr int HEARTBEAT_MS = 5;
constexpr size_t FILE_SIZE = size_t{64} * 1024;

// The CPU time this thread has used, in microseconds: a gap that took long
// on the clock but little CPU was the machine's, not the window's.
int64_t ThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct SOptions
{
    int nClients = 200;
    int nSeconds = 20;
    int nView = VIEW_TRACE;
};

struct STally
{
    std::atomic<int64_t> nCommands{0};
    std::atomic<int64_t> nDownloads{0};
    std::atomic<int64_t> nFailures{0};
};

bool ParseOptions(int argc, char** argv, SOptions& options)
{
    for (int n = 1; n < argc; ++n) {
        const bool bValue = n + 1 < argc;
        if (std::strcmp(argv[n], "--clients") == 0 && bValue)
            options.nClients = std::atoi(argv[++n]);
        else if (std::strcmp(argv[n], "--seconds") == 0 && bValue)
            options.nSeconds = std::atoi(argv[++n]);
        else if (std::strcmp(argv[n], "--view") == 0 && bValue) {
            const std::string strView = argv[++n];
            if (strView != "trace" && strView != "statistics")
                return false;
            options.nView = strView == "trace" ? VIEW_TRACE : VIEW_STATISTICS;
        } else
            return false;
    }
    return options.nClients > 0 && options.nSeconds > 0;
}

// One client's session: log in, then commands and a download, until the
// time is up or the server fails it.
bool RunSession(uint16_t nPort, const std::chrono::steady_clock::time_point& deadline, STally& tally)
{
    CLineClient client;
    if (!client.Connect(nPort) || !client.ReadReply())
        return false;
    auto command = [&](const std::string& strLine, char cExpected) {
        const std::optional<std::string> reply = client.Command(strLine);
        ++tally.nCommands;
        return reply && !reply->empty() && (*reply)[0] == cExpected;
    };
    if (!command("USER flood", '3') || !command("PASS any", '2'))
        return false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!command("PWD", '2') || !command("NOOP", '2') || !command("TYPE I", '2'))
            return false;
        const std::optional<std::string> passive = client.Command("PASV");
        ++tally.nCommands;
        const std::optional<SPassiveAddress> address = passive ? ParsePassiveReply(*passive) : std::nullopt;
        if (!address)
            return false;
        CDataSocket data;
        if (!data.Connect(address->strHost, address->nPort) || !client.SendLine("RETR file.bin"))
            return false;
        ++tally.nCommands;
        const std::optional<std::string> opened = client.ReadReply();
        const std::optional<std::string> content = data.ReadToEnd();
        const std::optional<std::string> done = client.ReadReply();
        if (!opened || !content || content->size() != FILE_SIZE || !done || done->rfind("226", 0) != 0)
            return false;
        ++tally.nDownloads;
    }
    command("QUIT", '2');
    return true;
}

void AddFloodAccount(CServerEngine& engine, const std::string& strHome)
{
    CUser user;
    user.m_strName = "flood";
    CDirectory home;
    home.m_strDir = strHome;
    home.m_bAllowDownload = true;
    home.m_bIsHomeDir = true;
    user.m_DirectoryArray.push_back(home);
    engine.GetAccountStore().ReplaceUsers({user});
}
} // namespace

int main(int argc, char** argv)
{
    SOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--clients N] [--seconds S] [--view trace|statistics]\n", argv[0]);
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    CTempDir folder;
    folder.WriteFile("root/file.bin", std::string(FILE_SIZE, 'f'));
    {
        CSettingsStore settings(folder / "settings.conf");
        settings.WriteValue("Port", 0);
        settings.WriteValue("MaxUsers", options.nClients + 10);
        settings.WriteValue("LogLevel", 3);
    }
    SAppOptions appOptions;
    appOptions.m_strSettingsFile = folder / "settings.conf";
    appOptions.m_strProgramFolder = folder.Path();
    appOptions.m_IsTrayAvailable = [] { return false; };
    appOptions.m_bWatchSignals = false;
    int64_t nLongestMs = 0;
    int64_t nLongestBusyUs = 0;
    std::vector<int64_t> gaps;
    STally tally;
    size_t nSamples = 0;
    {
        CServerApp app(appOptions);
        {
            CServerEngine engine;
            engine.GetAccountStore().SetFileName(folder / "users.dat");
            engine.GetAddressFilter().SetFileName(folder / "security.dat");
            engine.LoadDataFiles();
            AddFloodAccount(engine, folder / "root");
            app.InitInstance(engine);
            CMainDialog& window = *app.GetMainWindow();
            window.show();
            window.OnStart();
            window.ShowView(options.nView);
            const uint16_t nPort = engine.GetListeningPort();

            QElapsedTimer sinceTick;
            QTimer heartbeat;
            heartbeat.setInterval(HEARTBEAT_MS);
            heartbeat.setTimerType(Qt::PreciseTimer);
            int64_t nCpuAtTick = 0;
            QObject::connect(&heartbeat, &QTimer::timeout, [&] {
                const int64_t nGap = sinceTick.restart();
                const int64_t nCpu = ThreadCpuMicroseconds();
                gaps.push_back(nGap);
                nLongestMs = std::max(nLongestMs, nGap);
                nLongestBusyUs = std::max(nLongestBusyUs, nCpu - nCpuAtTick);
                nCpuAtTick = nCpu;
            });
            nCpuAtTick = ThreadCpuMicroseconds();
            sinceTick.start();
            heartbeat.start();

            // The clients are started off the GUI thread, so that only the
            // window's own work counts.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.nSeconds);
            std::atomic<int> nRunning = options.nClients;
            std::vector<std::thread> clients;
            std::thread launcher([&] {
                for (int n = 0; n < options.nClients; ++n) {
                    clients.emplace_back([&] {
                        while (std::chrono::steady_clock::now() < deadline) {
                            if (!RunSession(nPort, deadline, tally))
                                ++tally.nFailures;
                        }
                        --nRunning;
                    });
                }
            });
            QDeadlineTimer limit(std::chrono::seconds(options.nSeconds + 60));
            while (nRunning > 0 && !limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            heartbeat.stop();
            launcher.join();
            for (std::thread& client : clients)
                client.join();
            nSamples = window.GetCountersPage()->GetChart()->GetSamples().size();

            app.OnShutdownServer();
            QDeadlineTimer end(std::chrono::seconds(60));
            while (!app.IsMainWindowEnded() && !end.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            app.DestroyMainWindow();
        }
    }

    std::sort(gaps.begin(), gaps.end());
    const auto percentile = [&](double dShare) {
        return gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, static_cast<size_t>(dShare * gaps.size()))];
    };
    std::printf("clients %d, seconds %d, view %s\n", options.nClients, options.nSeconds,
                options.nView == VIEW_TRACE ? "trace" : "statistics");
    std::printf("commands %lld, downloads %lld, failed sessions %lld, chart samples %zu\n",
                static_cast<long long>(tally.nCommands.load()), static_cast<long long>(tally.nDownloads.load()),
                static_cast<long long>(tally.nFailures.load()), nSamples);
    std::printf("GUI thread: %zu ticks of %d ms; gap median %lld ms, 99%% %lld ms, 99.9%% %lld ms, longest %lld ms\n",
                gaps.size(), HEARTBEAT_MS, static_cast<long long>(percentile(0.5)),
                static_cast<long long>(percentile(0.99)), static_cast<long long>(percentile(0.999)),
                static_cast<long long>(nLongestMs));
    std::printf("GUI thread's own work: at most %.1f ms of CPU between two ticks\n", nLongestBusyUs / 1000.0);
    return 0;
}
