#pragma once
#include <string>

// How the administration commands speak: results on standard output,
// failures on standard error with the program's name, and after every
// change the reminder that a running server reads the files only on SIGHUP.
int ReportFailure(const std::string& strError);    // gives EXIT_FAILED
int ReportUsageError(const std::string& strError); // gives EXIT_USAGE
int ReportChange(const std::string& strDone);      // gives EXIT_DONE
void ReportWarning(const std::string& strWarning);
