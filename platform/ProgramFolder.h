#pragma once
#include <string>

// The folder of the running executable, ending with "/". The data files
// (users.dat, security.dat, ftptrace.txt) live there, so a copy of the binary
// in another folder is a separate installation.
std::string GetProgramFolder();

// The running executable's file name without its extension ("quorix-ftpd");
// "" when it cannot be found out.
std::string GetProgramName();
