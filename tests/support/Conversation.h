#pragma once
#include "tests/support/ChildProcess.h"

#include <string>
#include <vector>

// What a real client said and heard, read from the server's trace.

// The commands and replies of the client connections, in order, without
// the connection id.
std::vector<std::string> ConversationOf(const std::vector<std::string>& texts);
// TRUE when the lines appear one right after the other.
bool HasSequence(const std::vector<std::string>& conversation, const std::vector<std::string>& sequence);
// TRUE when one of the lines is this one, or starts with this text.
bool HasLine(const std::vector<std::string>& lines, const std::string& strLine);
bool HasLineStarting(const std::vector<std::string>& conversation, const std::string& strStart);
std::string Joined(const std::vector<std::string>& lines);
// A client's exit, output and errors, for a failure message.
std::string Describe(const SProcessResult& result);
