#include "daemon/DaemonServer.h"

#include "daemon/AdminDataFiles.h"
#include "daemon/BanControl.h"
#include "daemon/DataFileWatch.h"
#include "daemon/RunAsUser.h"
#include "daemon/TraceSink.h"
#include "daemon/Usage.h"
#include "engine/EngineTypes.h"
#include "engine/ServerEngine.h"
#include "log/LogFile.h"
#include "platform/LocalUser.h"
#include "settings/ApplyConfiguration.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTable.h"
#include "settings/SettingsTexts.h"

#include <csignal>
#include <memory>
#include <mutex>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

const char NOT_STARTED[] = "quorix-ftpd: not started; quorix-ftpd --check-config lists every problem";
const char NOT_STARTED_AS_THIS_USER[] = "quorix-ftpd: not started";
// A data file changed on disk (another server or the administration
// commands saved it).
constexpr char DATA_FILES_RELOADED[] = "Reloaded %s: it changed on disk.";
constexpr char DATA_FILES_KEPT[] =
    "%s changed on disk but cannot be used: the accounts and address lists in force stay as they were.";
constexpr char BAN_CONTROL_FAILED[] = "The ban commands cannot reach this server: %s.";

// The program's own start-up lines: who it is and where its things are,
// the settings in force, and whether there are accounts yet.
void TraceStart(CServerEngine& engine, const SPlaces& places, const SSettingsRead& read,
                const std::string& strTraceFile)
{
    const std::string strSettings =
        read.m_bFileFound ? places.m_strSettingsFile : places.m_strSettingsFile + " (not there: every default)";
    engine.Trace(TRACE_SERVER, "Quorix FTP Server %s, process %d: settings %s, data %s, trace file %s.", QUORIX_VERSION,
                 static_cast<int>(::getpid()), strSettings.c_str(), places.m_strDataFolder.c_str(),
                 read.m_Values.m_nLogLevel == LOG_NONE ? "none (LogLevel=0)" : strTraceFile.c_str());
    engine.Trace(TRACE_SERVER, "Settings: %s.", DescribeSettingsInForce(read.m_Values, SETTING_HEADLESS).c_str());
    const std::string strUsers = engine.GetAccountStore().GetFileName();
    for (const std::string& strMissing : engine.GetLastLoad().m_Missing)
        if (strMissing == strUsers)
            engine.Trace(TRACE_SERVER, "No accounts yet: %s does not exist (quorix-ftpd user add NAME makes one).",
                         strUsers.c_str());
}

// Problems that keep the server from starting go to standard error; notes
// too, but they stop nothing. TRUE when the settings can be used.
bool ReportSettingsAtStart(const SSettingsRead& read)
{
    for (const SSettingProblem& problem : read.m_Problems)
        std::fprintf(stderr, "quorix-ftpd: %s\n", problem.Describe().c_str());
    return !read.HasErrors();
}

bool ReportDataFilesAtStart(const CServerEngine& engine)
{
    for (const std::string& strProblem : engine.GetLastLoad().m_Problems)
        std::fprintf(stderr, "quorix-ftpd: %s\n", strProblem.c_str());
    return engine.GetLastLoad().IsGood();
}

// The running server and what it was started with.
class CRunningServer
{
public:
    CRunningServer(const SPlaces& places, CLogFile& log, CTraceSink& sink, CServerEngine& engine)
        : m_Places(places), m_Log(log), m_Sink(sink), m_Engine(engine)
    {
    }

    void Apply(const CAppSettings& settings)
    {
        ApplyTraceFile(settings);
        m_Engine.ApplySettings(ToServerSettings(settings));
        ApplyConfiguration(m_Engine, settings);
    }

    // SIGHUP: the trace file is opened afresh (logrotate moved it away), and
    // the settings and both data files are read again. All of them are taken
    // or none: a problem in any is traced and everything stays as it runs.
    void Reload()
    {
        std::lock_guard<std::mutex> lock(m_ReloadLock);
        m_Log.Reopen();
        const SSettingsRead read = CSettingsStore(m_Places.m_strSettingsFile).Read(SETTING_HEADLESS);
        if (read.HasErrors()) {
            for (const SSettingProblem& problem : read.m_Problems)
                if (problem.m_bError)
                    m_Engine.Trace(TRACE_ERROR, "%s", problem.Describe().c_str());
            m_Engine.Trace(TRACE_ERROR, "%s", SettingsText::CONFIGURATION_NOT_CHANGED);
            return;
        }
        const SDataFilesLoad load = m_Engine.LoadDataFiles();
        if (!load.IsGood()) {
            for (const std::string& strProblem : load.m_Problems)
                m_Engine.Trace(TRACE_ERROR, "%s", strProblem.c_str());
            m_Engine.Trace(TRACE_ERROR, "%s", SettingsText::CONFIGURATION_NOT_CHANGED);
            return;
        }
        // A running server keeps its port until it is started again; the
        // rest counts from its next use.
        Apply(read.m_Values);
        m_Engine.Trace(TRACE_SERVER, "%s", SettingsText::CONFIGURATION_UPDATED);
    }

    // A data file changed on disk: both are read again and taken, or, when
    // either cannot be read or is damaged, neither, and the trace says so.
    void ReloadDataFiles(const std::vector<std::string>& changed)
    {
        std::lock_guard<std::mutex> lock(m_ReloadLock);
        std::string strNames;
        for (const std::string& strFile : changed)
            strNames += (strNames.empty() ? "" : ", ") + strFile;
        const SDataFilesLoad load = m_Engine.LoadDataFiles();
        if (!load.IsGood()) {
            for (const std::string& strProblem : load.m_Problems)
                m_Engine.Trace(TRACE_ERROR, "%s", strProblem.c_str());
            m_Engine.Trace(TRACE_ERROR, DATA_FILES_KEPT, strNames.c_str());
            return;
        }
        m_Engine.Trace(TRACE_SERVER, DATA_FILES_RELOADED, strNames.c_str());
    }

    // A trace file that was never opened (LogLevel 0 at start) is opened
    // once a level asks for one, as is a new TraceFile.
    void ApplyTraceFile(const CAppSettings& settings)
    {
        m_Sink.SetLevel(settings.m_nLogLevel);
        const std::string strPath = TraceFileOf(m_Places, settings.m_strTraceFile);
        if (settings.m_nLogLevel > LOG_NONE && (!m_Log.IsOpen() || m_Log.GetFileName() != strPath))
            StartTraceLog(m_Log, settings.m_nLogLevel, strPath);
        else
            m_Log.SetLevel(settings.m_nLogLevel);
    }

private:
    const SPlaces& m_Places;
    CLogFile& m_Log;
    CTraceSink& m_Sink;
    CServerEngine& m_Engine;
    // A reload at SIGHUP and one for a changed file never run at once.
    std::mutex m_ReloadLock;
};

// The signals are taken synchronously on this thread, never in a handler,
// so Stop and the reload run as ordinary code. They must be blocked before
// the engine starts its threads, which inherit the mask.
sigset_t BlockControlSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

int RunEngine(const SPlaces& places, const SSettingsRead& read, CLogFile& log, CServerEngine& engine,
              const sigset_t& signals)
{
    CTraceSink sink(stdout, log);
    engine.SetEventSink(&sink);
    CRunningServer server(places, log, sink, engine);
    server.ApplyTraceFile(read.m_Values);
    TraceStart(engine, places, read, TraceFileOf(places, read.m_Values.m_strTraceFile));
    server.Apply(read.m_Values);
    // The ban commands are answered from the moment the start is traced.
    const std::string strBanControl = BanControlPath(places.m_strDataFolder, read.m_Values.m_strControlSocket);
    CBanControl banControl(engine, strBanControl);
    std::vector<std::string> keptOpen = {log.GetFileName()};
    if (std::string strError; !banControl.Start(strError))
        engine.Trace(TRACE_ERROR, BAN_CONTROL_FAILED, strError.c_str());
    else
        keptOpen.push_back(strBanControl);
    // Root gives way to RunAsUser once the listeners are bound (port 21),
    // the data files read and the trace and the ban socket open, before any
    // client is served. The trace file and the socket become that user's:
    // it reopens the one at SIGHUP and answers `ban list` on the other.
    std::string strDropError;
    if (!engine.Start([&] { return BecomeRunAsUser(read.m_Values.m_strRunAsUser, keptOpen, strDropError); })) {
        if (!strDropError.empty()) {
            engine.Trace(TRACE_ERROR, "%s", strDropError.c_str());
            std::fprintf(stderr, "quorix-ftpd: %s\n", strDropError.c_str());
        }
        banControl.Stop();
        engine.SetEventSink(nullptr);
        return EXIT_FAILED;
    }
    if (IsSuperUser())
        engine.Trace(TRACE_SERVER, "%s", SettingsText::SERVED_AS_ROOT);
    // Watched from the first client on, as the user that serves them.
    auto pWatch = std::make_unique<CDataFileWatch>(
        std::vector<std::string>{engine.GetAccountStore().GetFileName(), engine.GetAddressFilter().GetFileName()},
        [&server](const std::vector<std::string>& changed) { server.ReloadDataFiles(changed); });
    for (;;) {
        int nSignal = 0;
        if (sigwait(&signals, &nSignal) != 0)
            continue;
        if (nSignal == SIGHUP) {
            server.Reload();
            continue;
        }
        break;
    }
    pWatch.reset();
    banControl.Stop();
    engine.Stop();
    // Nothing may reach the sink once it is gone.
    engine.SetEventSink(nullptr);
    return EXIT_DONE;
}

} // namespace

int RunServer(const SPlaces& places)
{
    const sigset_t signals = BlockControlSignals();
    const SSettingsRead read = CSettingsStore(places.m_strSettingsFile).Read(SETTING_HEADLESS);
    std::string strError;
    if (!ReportSettingsAtStart(read)) {
        std::fprintf(stderr, "%s\n", NOT_STARTED);
        return EXIT_USAGE;
    }
    if (!CheckDataFolder(places.m_strDataFolder, strError)) {
        std::fprintf(stderr, "quorix-ftpd: %s\n%s\n", strError.c_str(), NOT_STARTED);
        return EXIT_USAGE;
    }
    // Not a mistake of the file (the same file serves a start as root), so
    // --check-config does not list it.
    if (!CanBecomeRunAsUser(read.m_Values.m_strRunAsUser, strError)) {
        std::fprintf(stderr, "quorix-ftpd: %s\n%s\n", strError.c_str(), NOT_STARTED_AS_THIS_USER);
        return EXIT_USAGE;
    }
    CLogFile log;
    int nStatus = EXIT_USAGE;
    {
        CServerEngine engine(places.m_strDataFolder);
        if (!ReportDataFilesAtStart(engine)) {
            std::fprintf(stderr, "%s\n", NOT_STARTED);
            return EXIT_USAGE;
        }
        // The engine is gone before the end banner, as in the window's
        // shut-down.
        nStatus = RunEngine(places, read, log, engine, signals);
    }
    EndTraceLog(log);
    return nStatus;
}
