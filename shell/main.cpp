#include "engine/ServerEngine.h"
#include "platform/AllocatorLimits.h"
#include "platform/BrokenPipeSignal.h"
#include "platform/DescriptorLimit.h"
#include "platform/FileSystem.h"
#include "settings/Places.h"
#include "shell/ServerApp.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Answered before any window system is asked for, so it works on a
    // machine without a display too.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("quorix-ftp-server (Quorix FTP Server) " QUORIX_VERSION "\n", stdout);
        return 0;
    }
    IgnoreBrokenPipeSignal();
    LimitAllocatorMemory();
    RaiseDescriptorLimit();
    QApplication application(argc, argv);
    const SPlaces places = GetWindowPlaces();
    // An installed window keeps its files in the user's own data folder.
    if (places.m_bInstalled)
        CreatePrivateFolderPath(places.m_strDataFolder);
    SAppOptions options;
    options.m_strSettingsFile = places.m_strSettingsFile;
    options.m_strProgramFolder = places.m_strDataFolder;
    options.m_strHelpFolder = places.m_strHelpFolder;
    // The application object comes first and goes last: the engine is
    // destroyed between the main window's end and the trace file's end
    // banner.
    CServerApp app(options);
    int nStatus = 0;
    {
        CServerEngine engine(places.m_strDataFolder);
        nStatus = app.Run(engine);
    }
    return nStatus;
}
