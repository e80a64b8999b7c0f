#pragma once
#include <string>

// The folder of the running executable, ending with "/". The data files
// (users.dat, security.dat, ftptrace.txt) live there, so a copy of the binary
// in another folder is a separate installation.
std::string GetProgramFolder();
