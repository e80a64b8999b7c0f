#include "engine/CommandLine.h"

#include "common/AsciiText.h"

namespace {

const std::string PASS_PREFIX = "PASS ";
const std::string ABOR_VERB = "ABOR";

bool EndsWith(const std::string& strText, const std::string& strEnd)
{
    return strText.size() >= strEnd.size() && strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

} // namespace

bool ParseCommandLine(const std::string& strLine, SCommandLine& command)
{
    size_t nSpace = strLine.find(' ');
    command.strTraced = strLine;
    if (nSpace == std::string::npos) {
        command.strVerb = strLine;
        command.strArgument.clear();
    } else {
        std::string strUpper = UpperCaseAscii(strLine);
        if (strUpper.compare(0, PASS_PREFIX.size(), PASS_PREFIX) == 0) {
            // The password never reaches the trace: one star per character.
            strUpper.replace(PASS_PREFIX.size(), std::string::npos, strUpper.size() - PASS_PREFIX.size(), '*');
            command.strTraced = std::move(strUpper);
        }
        command.strVerb = strLine.substr(0, nSpace);
        command.strArgument = strLine.substr(nSpace + 1);
    }
    if (command.strVerb.empty())
        return false;
    command.strVerb = UpperCaseAscii(command.strVerb);
    // A client that aborts a transfer sends Telnet's "interrupt process"
    // and "synch" signals (IAC IP, IAC DM) before ABOR, and some send them
    // as ordinary bytes: whatever precedes its last four letters, the verb
    // is ABOR.
    if (EndsWith(command.strVerb, ABOR_VERB))
        command.strVerb = ABOR_VERB;
    return true;
}
