#include "daemon/DaemonServer.h"

#include "daemon/BanControl.h"
#include "daemon/TraceSink.h"
#include "engine/EngineTypes.h"
#include "engine/ServerEngine.h"
#include "log/LogFile.h"
#include "platform/ProgramFolder.h"
#include "shell/ApplyConfiguration.h"
#include "shell/Settings.h"
#include "shell/ShellTexts.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

constexpr char BAN_CONTROL_FAILED[] = "The ban commands cannot reach this server: %s.";

// The settings as Apply in the window would push them: a running server
// keeps its port until it is started again; the rest counts from its next
// use. A trace file that was never opened (LogLevel 0 at start) is opened
// now if the level asks for one.
void ReloadConfiguration(CServerEngine& engine, CLogFile& log)
{
    engine.LoadDataFiles();
    CSettingsStore store;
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
    // The ban commands are answered from the moment the start is traced.
    CBanControl banControl(engine);
    if (std::string strError; !banControl.Start(strError))
        engine.Trace(TRACE_ERROR, BAN_CONTROL_FAILED, strError.c_str());
    if (!engine.Start()) {
        banControl.Stop();
        engine.SetEventSink(nullptr);
        return 1;
    }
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
    banControl.Stop();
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
