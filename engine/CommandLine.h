#pragma once
#include <string>

// One command line taken apart. Knows nothing of sockets.
struct SCommandLine
{
    // In upper case; letter case of verbs does not count.
    std::string strVerb;
    // All the text after the first space, unchanged (further spaces, and
    // the letter case, included).
    std::string strArgument;
    // The line as the trace shows it: a PASS line with one '*' for each
    // character of the password.
    std::string strTraced;
};

// FALSE when the line has no verb (it begins with a space): such a line gets
// no reply at all. strTraced is filled either way.
bool ParseCommandLine(const std::string& strLine, SCommandLine& command);
