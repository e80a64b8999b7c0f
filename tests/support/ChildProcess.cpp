/*
 * Runs an outside program for a test and collects its exit status and output, and tells whether a
 * program can be found on PATH. RunProcess passes the three standard streams through files in a
 * temporary folder, spawns the program, waits on a process descriptor up to the time limit, and
 * reaps the child before it reads the files back.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The descriptor becomes readable when the process ends, which lets poll wait for the exit with a
// time limit; waitpid has none.
int OpenPidDescriptor(pid_t nPid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, nPid, 0));
}

} // namespace

SProcessResult RunProcess(const std::vector<std::string>& arguments, std::chrono::milliseconds timeLimit,
                          const std::string& strInput, const std::vector<std::string>& environment)
{
    SProcessResult result;
    CTempDir folder;
    folder.WriteFile("stdin", strInput);
    std::string strIn = folder / "stdin", strOut = folder / "stdout", strErr = folder / "stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, strIn.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The pointers borrow from the caller's strings, which outlive the spawn. The null pointer at
    // the end is what marks the length for the new program.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& strArgument : arguments)
        argv.push_back(const_cast<char*>(strArgument.c_str()));
    argv.push_back(nullptr);

    // An entry given replaces the inherited one of the same name: the
    // program would see only the first of the two.
    auto isGiven = [&](const std::string& strEntry) {
        // The equals sign is part of the compared name, so a given PATH= does not displace an
        // inherited PATHEXT=.
        std::string strName = strEntry.substr(0, strEntry.find('=') + 1);
        return std::any_of(environment.begin(), environment.end(),
                           [&](const std::string& strGiven) { return strGiven.starts_with(strName); });
    };
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        if (!isGiven(*p))
            env.emplace_back(*p);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    // Taken only once env is complete: adding to it later could move the strings and leave these
    // pointers dangling.
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& strEntry : env)
        envp.push_back(strEntry.data());
    envp.push_back(nullptr);

    pid_t nPid = 0;
    int nError = posix_spawnp(&nPid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0)
        return result;
    result.bStarted = true;

    int hPid = OpenPidDescriptor(nPid);
    if (hPid >= 0) {
        pollfd pfd{hPid, POLLIN, 0};
        int nReady;
        do {
            nReady = ::poll(&pfd, 1, static_cast<int>(timeLimit.count()));
        } while (nReady < 0 && errno == EINTR);
        // Zero means the limit passed with the program still running. The kill only ends it; the
        // waitpid below still has to collect it.
        if (nReady == 0) {
            result.bTimedOut = true;
            ::kill(nPid, SIGKILL);
        }
        ::close(hPid);
    }
    int nStatus = 0;
    while (::waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(nStatus))
        result.nExitCode = WEXITSTATUS(nStatus);
    // Read after the child is reaped, when what it wrote itself is complete.
    result.strOut = folder.ReadFile("stdout");
    result.strErr = folder.ReadFile("stderr");
    return result;
}

bool ProgramAvailable(const std::string& strProgram)
{
    const char* pPath = std::getenv("PATH");
    std::string strPath = pPath ? pPath : "";
    size_t nStart = 0;
    for (;;) {
        size_t nColon = strPath.find(':', nStart);
        // For the last entry nColon is npos, and substr cuts the oversized length at the end of
        // the string. An empty entry is skipped below.
        std::string strDir = strPath.substr(nStart, nColon - nStart);
        if (!strDir.empty() && ::access((strDir + "/").append(strProgram).c_str(), X_OK) == 0)
            return true;
        if (nColon == std::string::npos)
            return false;
        nStart = nColon + 1;
    }
}
