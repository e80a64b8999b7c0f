/*
 * Compares a new configuration with what the running server uses and returns one note for each
 * difference that must wait, listen addresses before passive ports, or no notes when the server is
 * stopped.
 */
#include "settings/RunningServerNotes.h"

#include "settings/ConfigurationCheck.h"

std::vector<SConfigurationProblem> DescribeRestartNeeds(const SConfiguration& next, const SServerInUse& inUse)
{
    std::vector<SConfigurationProblem> notes;
    if (!inUse.m_bRunning)
        return notes;
    // The lists are compared in order, so the same addresses rearranged give a note too.
    if (next.m_ListenAddresses != inUse.m_ListenAddresses)
        notes.push_back({"ListenAddresses", "the server listens on " +
                                                DescribeListenAddresses(inUse.m_ListenAddresses) +
                                                " until it is stopped and started again (then on " +
                                                DescribeListenAddresses(next.m_ListenAddresses) + ")"});
    const bool bOtherPorts =
        next.m_nPassivePortMin != inUse.m_nPassivePortMin || next.m_nPassivePortMax != inUse.m_nPassivePortMax;
    // With no connection open nothing still holds the old range, so a changed range needs no note:
    // the next connection gets the new ports.
    if (bOtherPorts && inUse.m_nConnections > 0) {
        const std::string strCount = std::to_string(inUse.m_nConnections);
        notes.push_back(
            {"PassivePortMin, PassivePortMax",
             (inUse.m_nConnections == 1 ? "the connection open keeps" : "the " + strCount + " connections open keep") +
                 std::string(" passive ports ") +
                 DescribePassivePorts(inUse.m_nPassivePortMin, inUse.m_nPassivePortMax) + " until " +
                 (inUse.m_nConnections == 1 ? "it ends" : "they end") +
                 " (stop and start the server to end them now); new connections get ports " +
                 DescribePassivePorts(next.m_nPassivePortMin, next.m_nPassivePortMax)});
    }
    return notes;
}
