#include "daemon/AdminCommands.h"
#include "daemon/CheckConfigCommand.h"
#include "daemon/DaemonServer.h"
#include "daemon/Usage.h"
#include "platform/BrokenPipeSignal.h"
#include "platform/DescriptorLimit.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    IgnoreBrokenPipeSignal();
    RaiseDescriptorLimit();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return RunServer();
    if (args[0] == "--help" || args[0] == "-h") {
        PrintUsage(stdout);
        return EXIT_DONE;
    }
    if (args[0] == "--version") {
        PrintVersion(stdout);
        return EXIT_DONE;
    }
    if (args[0] == "--check-config")
        return RunCheckConfig(stdout);
    if (IsAdminCommand(args[0]))
        return RunAdminCommand(args);
    std::fprintf(stderr, "quorix-ftpd: unknown command or option '%s'\n", args[0].c_str());
    std::fputs("Run 'quorix-ftpd --help' for the commands.\n", stderr);
    return EXIT_USAGE;
}
