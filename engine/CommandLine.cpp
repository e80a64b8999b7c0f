#include "engine/CommandLine.h"

#include "common/AsciiText.h"

namespace {

const std::string PASS_VERB = "PASS";
const std::string ABOR_VERB = "ABOR";
const char SEPARATORS[] = " \t";

// Telnet's "interpret as command" and the commands that name an option (a
// third byte).
constexpr unsigned char TELNET_IAC = 0xFF;
constexpr unsigned char TELNET_WILL = 0xFB;
constexpr unsigned char TELNET_DONT = 0xFE;

bool EndsWith(const std::string& strText, const std::string& strEnd)
{
    return strText.size() >= strEnd.size() &&
           strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

// Where the verb starts: after spaces, tabs and Telnet commands (a client
// that aborts sends "interrupt process" and "synch" before its command).
size_t VerbStart(const std::string& strLine)
{
    size_t n = 0;
    while (n < strLine.size()) {
        const auto c = static_cast<unsigned char>(strLine[n]);
        if (c == ' ' || c == '\t') {
            ++n;
        } else if (c == TELNET_IAC) {
            const bool bOption = n + 1 < strLine.size() && static_cast<unsigned char>(strLine[n + 1]) >= TELNET_WILL &&
                                 static_cast<unsigned char>(strLine[n + 1]) <= TELNET_DONT;
            n += bOption ? 3 : 2;
        } else {
            break;
        }
    }
    return n < strLine.size() ? n : strLine.size();
}

} // namespace

bool ParseCommandLine(const std::string& strLine, SCommandLine& command)
{
    const size_t nStart = VerbStart(strLine);
    const size_t nSeparator = strLine.find_first_of(SEPARATORS, nStart);
    const bool bHasArgument = nSeparator != std::string::npos;
    command.strVerb = UpperCaseAscii(strLine.substr(nStart, bHasArgument ? nSeparator - nStart : std::string::npos));
    command.strArgument = bHasArgument ? strLine.substr(nSeparator + 1) : std::string();
    // Whatever precedes its last four letters (Telnet signals sent as
    // ordinary bytes, say), the verb is ABOR.
    if (EndsWith(command.strVerb, ABOR_VERB))
        command.strVerb = ABOR_VERB;
    // The password never reaches the trace: whatever is taken for PASS is
    // traced as "PASS " and one star per character of the argument.
    if (command.strVerb == PASS_VERB && bHasArgument)
        command.strTraced = PASS_VERB + " " + std::string(command.strArgument.size(), '*');
    else
        command.strTraced = strLine;
    return !command.strVerb.empty();
}
