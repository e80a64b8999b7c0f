#pragma once
#include <chrono>
#include <string>
#include <vector>

// The outcome of one run of an outside program.
struct SProcessResult
{
    bool bStarted = false;
    bool bTimedOut = false; // killed after the time limit
    int nExitCode = -1;     // the exit status, or -1 after a signal
    std::string strOut;
    std::string strErr;
};

// Runs a program (found on PATH) with its arguments, its standard input read
// from strInput, and waits at most the time limit; a program still running
// then is killed by its pid. Output goes through files, so a chatty program
// never blocks on a full pipe. The environment is this process's, with the
// "NAME=value" entries given added or put in place of their namesakes.
SProcessResult RunProcess(const std::vector<std::string>& arguments, std::chrono::milliseconds timeLimit,
                          const std::string& strInput = "", const std::vector<std::string>& environment = {});

// TRUE when the program is on PATH.
bool ProgramAvailable(const std::string& strProgram);
