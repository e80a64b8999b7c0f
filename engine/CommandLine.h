#pragma once
#include <string>

// One command line taken apart. Knows nothing of sockets.
struct SCommandLine
{
    // In upper case; letter case of verbs does not count.
    std::string strVerb;
    // All the text after the space or tab that ends the verb, unchanged
    // (further spaces, and the letter case, included).
    std::string strArgument;
    // The line as the trace shows it: a PASS line as "PASS " with one '*'
    // for each character of the password.
    std::string strTraced;
};

// The verb is the first word after any leading spaces, tabs and Telnet
// commands. FALSE when there is none (a line of spaces); strTraced is
// filled either way.
bool ParseCommandLine(const std::string& strLine, SCommandLine& command);
