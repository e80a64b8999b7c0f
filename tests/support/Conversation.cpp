/*
 * Picks the client conversation out of trace lines and searches it, and turns lines and process
 * results into text for failure messages. ConversationOf comes first; the searches then work on
 * its result.
 */
#include "tests/support/Conversation.h"

#include <algorithm>

std::vector<std::string> ConversationOf(const std::vector<std::string>& texts)
{
    std::vector<std::string> conversation;
    for (const std::string& strText : texts) {
        // The first closing bracket and space end the id: "[7] NOOP" gives "NOOP". Lines of
        // another form are left out.
        size_t nEnd = strText.find("] ");
        if (strText.starts_with("[") && nEnd != std::string::npos)
            conversation.push_back(strText.substr(nEnd + 2));
    }
    return conversation;
}

bool HasSequence(const std::vector<std::string>& conversation, const std::vector<std::string>& sequence)
{
    // Written as a sum because the sizes are unsigned: subtracting a longer sequence would wrap
    // round. An empty sequence matches any conversation.
    for (size_t n = 0; n + sequence.size() <= conversation.size(); ++n) {
        if (std::equal(sequence.begin(), sequence.end(), conversation.begin() + static_cast<std::ptrdiff_t>(n)))
            return true;
    }
    return false;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& strLine)
{
    return std::find(lines.begin(), lines.end(), strLine) != lines.end();
}

bool HasLineStarting(const std::vector<std::string>& conversation, const std::string& strStart)
{
    for (const std::string& strLine : conversation) {
        if (strLine.starts_with(strStart))
            return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string strText;
    for (const std::string& strLine : lines)
        strText += strLine + "\n";
    return strText;
}

std::string Describe(const SProcessResult& result)
{
    // A program that never started also shows exit -1.
    return "exit " + std::to_string(result.nExitCode) + (result.bTimedOut ? " (timed out)" : "") + "\nstdout:\n" +
           result.strOut + "\nstderr:\n" + result.strErr;
}
