#pragma once
#include <functional>
#include <string>

class CGuardedSink;
class CLogFile;
class CServerEngine;
class CSettingsStore;

// What the main window works with, all owned elsewhere and outliving it.
struct SShellContext
{
    CServerEngine& m_Engine;
    CSettingsStore& m_Store;
    CLogFile& m_Log;
    // The engine's sink; the window attaches itself to it.
    CGuardedSink& m_Sink;
    // The folder of the trace file, ending with "/".
    std::string m_strProgramFolder;
    // The folder of the help page, ending with "/".
    std::string m_strHelpFolder;
    // Whether a notification area is there to hide the window in, asked
    // afresh each time (a tray host may start or stop while we run).
    std::function<bool()> m_IsTrayAvailable;
};
