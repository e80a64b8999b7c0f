#include "tests/support/OwnNetwork.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int EXIT_PASSED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_UNAVAILABLE = 77;

bool BringLoopbackUp()
{
    int hSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (hSocket < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool bUp = ::ioctl(hSocket, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    bUp = bUp && ::ioctl(hSocket, SIOCSIFFLAGS, &request) == 0;
    ::close(hSocket);
    return bUp;
}

[[noreturn]] void RunChild(const std::function<void()>& body)
{
    if (::unshare(CLONE_NEWNET) != 0 || !BringLoopbackUp()) {
        std::fflush(nullptr);
        ::_exit(EXIT_UNAVAILABLE);
    }
    body();
    bool bFailed = ::testing::Test::HasFailure();
    std::fflush(nullptr);
    ::_exit(bFailed ? EXIT_FAILED : EXIT_PASSED);
}

} // namespace

ENetworkRun RunInOwnNetwork(const std::function<void()>& body, std::chrono::milliseconds timeLimit)
{
    std::fflush(nullptr);
    pid_t nChild = ::fork();
    if (nChild < 0)
        return ENetworkRun::Unavailable;
    if (nChild == 0)
        RunChild(body);
    auto deadline = std::chrono::steady_clock::now() + timeLimit;
    int nStatus = 0;
    for (;;) {
        pid_t nDone = ::waitpid(nChild, &nStatus, WNOHANG);
        if (nDone == nChild)
            break;
        if (nDone < 0 && errno != EINTR)
            return ENetworkRun::Failed;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(nChild, SIGKILL);
            ::waitpid(nChild, &nStatus, 0);
            ADD_FAILURE() << "the body did not end within the time limit";
            return ENetworkRun::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == EXIT_UNAVAILABLE)
        return ENetworkRun::Unavailable;
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == EXIT_PASSED ? ENetworkRun::Passed : ENetworkRun::Failed;
}

bool WriteSystemSetting(const std::string& strPath, const std::string& strValue)
{
    int hFile = ::open(strPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (hFile < 0)
        return false;
    bool bWritten = ::write(hFile, strValue.data(), strValue.size()) == static_cast<ssize_t>(strValue.size());
    return (::close(hFile) == 0) && bWritten;
}
