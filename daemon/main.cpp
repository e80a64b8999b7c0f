#include "daemon/AdminCommands.h"
#include "daemon/AdminReport.h"
#include "daemon/CheckConfigCommand.h"
#include "daemon/DaemonServer.h"
#include "daemon/GlobalOptions.h"
#include "daemon/Usage.h"
#include "platform/AllocatorLimits.h"
#include "platform/BrokenPipeSignal.h"
#include "platform/DescriptorLimit.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    IgnoreBrokenPipeSignal();
    LimitAllocatorMemory();
    RaiseDescriptorLimit();
    std::vector<std::string> args(argv + 1, argv + argc);
    SGlobalOptions options;
    std::string strError;
    if (!TakeGlobalOptions(args, options, strError))
        return ReportUsageError(strError);
    const SPlaces places = GetHeadlessPlaces(options.m_strConfig, options.m_strDataDir);
    if (args.empty())
        return RunServer(places);
    if (args[0] == "--help" || args[0] == "-h") {
        PrintUsage(stdout, places);
        return EXIT_DONE;
    }
    if (args[0] == "--version") {
        PrintVersion(stdout);
        return EXIT_DONE;
    }
    if (args[0] == "--check-config")
        return RunCheckConfig(stdout, places);
    if (IsAdminCommand(args[0]))
        return RunAdminCommand(places, args);
    std::fprintf(stderr, "quorix-ftpd: unknown command or option '%s'\n", args[0].c_str());
    std::fputs("Run 'quorix-ftpd --help' for the commands.\n", stderr);
    return EXIT_USAGE;
}
