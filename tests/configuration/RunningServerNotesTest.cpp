// What a running server cannot take at once when its settings change.
#include "settings/RunningServerNotes.h"

#include <gtest/gtest.h>

namespace {

// The configuration that is to take effect. Leaving out the ports gives 0 and 0, which stands for
// ports chosen by the system.
SConfiguration Next(std::vector<std::string> listen, uint16_t nMin = 0, uint16_t nMax = 0)
{
    SConfiguration next;
    next.m_ListenAddresses = std::move(listen);
    next.m_nPassivePortMin = nMin;
    next.m_nPassivePortMax = nMax;
    return next;
}

// What a running server holds at present: its listen addresses, its port range and the number of
// open connections. A default SServerInUse serves as the stopped server in the table.
SServerInUse Running(std::vector<std::string> listen, int64_t nConnections, uint16_t nMin = 0, uint16_t nMax = 0)
{
    SServerInUse inUse;
    inUse.m_bRunning = true;
    inUse.m_ListenAddresses = std::move(listen);
    inUse.m_nConnections = nConnections;
    inUse.m_nPassivePortMin = nMin;
    inUse.m_nPassivePortMax = nMax;
    return inUse;
}

} // namespace

TEST(RunningServerNotes, SayWhatWaitsForARestartOrForTheConnectionsToEnd)
{
    const struct
    {
        const char* pName;
        SConfiguration next;
        SServerInUse inUse;
        // Empty where the change can take effect without a restart or where nothing changed. A
        // stopped server has nothing to wait for, even if its addresses and ports differ.
        std::vector<SConfigurationProblem> notes;
    } cases[] = {
        {"stopped", Next({"127.0.0.1"}, 50000, 50009), SServerInUse(), {}},
        {"nothing changed", Next({"0.0.0.0"}, 50000, 50009), Running({"0.0.0.0"}, 3, 50000, 50009), {}},
        {"other listen addresses",
         Next({"127.0.0.1", "::1"}),
         Running({"0.0.0.0"}, 0),
         {{"ListenAddresses", "the server listens on all IPv4 addresses until it is stopped and started again "
                              "(then on 127.0.0.1, ::1)"}}},
        {"back to every IPv4 address",
         Next({"0.0.0.0"}),
         Running({"::"}, 0),
         {{"ListenAddresses",
           "the server listens on :: until it is stopped and started again (then on all IPv4 addresses)"}}},
        {"other ports, no connection", Next({"0.0.0.0"}, 50000, 50009), Running({"0.0.0.0"}, 0), {}},
        {"other ports, one connection",
         Next({"0.0.0.0"}, 50000, 50009),
         Running({"0.0.0.0"}, 1),
         {{"PassivePortMin, PassivePortMax",
           "the connection open keeps passive ports chosen by the system until it ends (stop and start the server "
           "to end them now); new connections get ports 50000-50009 (10 ports)"}}},
        {"no range any more, three connections",
         Next({"0.0.0.0"}),
         Running({"0.0.0.0"}, 3, 50000, 50000),
         {{"PassivePortMin, PassivePortMax",
           "the 3 connections open keep passive ports 50000-50000 (1 port) until they end (stop and start the "
           "server to end them now); new connections get ports chosen by the system"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pName);
        // Compares the complete list with its wording. Other listen addresses are noted even with
        // 0 connections, whereas other ports matter just while a connection still uses the old
        // ones. The texts also switch between singular and plural, for 1 and 3 connections and for
        // 1 and 10 ports, where 50000 to 50009 counts both ends.
        EXPECT_EQ(DescribeRestartNeeds(test.next, test.inUse), test.notes);
    }
}
