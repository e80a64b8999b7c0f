#include "daemon/DaemonServer.h"

#include "daemon/RunAsUser.h"
#include "daemon/TraceSink.h"
#include "engine/EngineTypes.h"
#include "engine/ServerEngine.h"
#include "log/LogFile.h"
#include "engine/Replies.h"
#include "platform/FileSystem.h"
#include "platform/LocalUser.h"
#include "platform/ProgramFolder.h"
#include "shell/ApplyConfiguration.h"
#include "shell/Settings.h"
#include "shell/ShellTexts.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// The settings as Apply in the window would push them: a running server
// keeps its port until it is started again; the rest counts from its next
// use. A trace file that was never opened (LogLevel 0 at start) is opened
// now if the level asks for one.
void ReloadConfiguration(CServerEngine& engine, CLogFile& log)
{
    engine.LoadDataFiles();
    CSettingsStore store;
    // A file this process cannot read (after RunAsUser, say) would read as
    // all defaults: the settings in force stay.
    std::string strWhy;
    if (FileAccessOf(store.GetFilePath(), &strWhy) == EFileAccess::Unreadable) {
        engine.Trace(TRACE_ERROR, TraceText::READ_FAILED, store.GetFilePath().c_str(), strWhy.c_str());
        return;
    }
    CAppSettings settings = store.Load();
    engine.ApplySettings(ToServerSettings(settings));
    ApplyConfiguration(engine, store.LoadExtensions());
    if (settings.m_nLogLevel > LOG_NONE && !log.IsOpen())
        StartTraceLog(log, settings.m_nLogLevel, GetProgramFolder());
    else
        log.SetLevel(settings.m_nLogLevel);
    engine.Trace(TRACE_SERVER, "%s", ShellText::CONFIGURATION_UPDATED);
}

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

int RunEngine(CLogFile& log, const CAppSettings& settings, const sigset_t& signals)
{
    CTraceSink sink(stdout, log);
    CServerEngine engine;
    engine.SetEventSink(&sink);
    engine.ApplySettings(ToServerSettings(settings));
    ApplyConfiguration(engine, CSettingsStore().LoadExtensions());
    // Root gives way to RunAsUser once the listeners are bound (port 21),
    // the data files read and the trace open, before any client is served.
    std::string strError;
    if (!engine.Start([&] { return BecomeRunAsUser(settings.m_strRunAsUser, strError); })) {
        if (!strError.empty()) {
            engine.Trace(TRACE_ERROR, "%s", strError.c_str());
            std::fprintf(stderr, "quorix-ftpd: %s\n", strError.c_str());
        }
        engine.SetEventSink(nullptr);
        return 1;
    }
    if (IsSuperUser())
        engine.Trace(TRACE_SERVER, "%s", ShellText::SERVED_AS_ROOT);
    for (;;) {
        int nSignal = 0;
        if (sigwait(&signals, &nSignal) != 0)
            continue;
        if (nSignal == SIGHUP) {
            ReloadConfiguration(engine, log);
            continue;
        }
        break;
    }
    engine.Stop();
    // Nothing may reach the sink once it is gone.
    engine.SetEventSink(nullptr);
    return 0;
}

} // namespace

int RunServer()
{
    const sigset_t signals = BlockControlSignals();
    CLogFile log;
    CAppSettings settings = CSettingsStore().Load();
    StartTraceLog(log, settings.m_nLogLevel, GetProgramFolder());
    // The engine is gone before the end banner, as in the window's shut-down.
    int nStatus = RunEngine(log, settings, signals);
    EndTraceLog(log);
    return nStatus;
}
