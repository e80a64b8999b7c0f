#include "engine/ServerEngine.h"
#include "platform/BrokenPipeSignal.h"
#include "platform/DescriptorLimit.h"
#include "shell/ServerApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    IgnoreBrokenPipeSignal();
    RaiseDescriptorLimit();
    QApplication application(argc, argv);
    // The application object comes first and goes last: the engine is
    // destroyed between the main window's end and the trace file's end
    // banner.
    CServerApp app;
    int nStatus = 0;
    {
        CServerEngine engine;
        nStatus = app.Run(engine);
    }
    return nStatus;
}
