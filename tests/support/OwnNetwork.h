#pragma once
#include <chrono>
#include <functional>
#include <string>

// How a body run in a network of its own came out.
enum class ENetworkRun
{
    Passed,
    Failed,
    Unavailable, // no network namespace could be made (not root, say)
};

// Runs the body in a child process with a network namespace of its own,
// whose loopback interface is up and whose system settings (for instance
// /proc/sys/net/ipv4/ip_local_port_range) the body may change without
// touching the machine's. The body uses the test framework's assertions;
// their failures are printed by the child and make the run Failed. A child
// still running after the time limit is killed by its pid and counts as
// Failed. Call it before the test starts any thread: threads made earlier
// would stay in the machine's network.
ENetworkRun RunInOwnNetwork(const std::function<void()>& body, std::chrono::milliseconds timeLimit);

// Writes a value into a file under /proc/sys; FALSE on failure.
bool WriteSystemSetting(const std::string& strPath, const std::string& strValue);
