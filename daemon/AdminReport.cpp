/*
 * Prints the outcome of an administration command and gives the matching exit status, so that a
 * caller can end with "return ReportFailure(...)". A warning gives no status, as it does not
 * decide how the command ends.
 */
#include "daemon/AdminReport.h"

#include "daemon/Usage.h"

#include <cstdio>

int ReportFailure(const std::string& strError)
{
    std::fprintf(stderr, "quorix-ftpd: %s\n", strError.c_str());
    return EXIT_FAILED;
}

int ReportUsageError(const std::string& strError)
{
    std::fprintf(stderr, "quorix-ftpd: %s\nRun 'quorix-ftpd --help' for the commands.\n", strError.c_str());
    return EXIT_USAGE;
}

void ReportWarning(const std::string& strWarning)
{
    std::fprintf(stderr, "quorix-ftpd: warning: %s\n", strWarning.c_str());
}

int ReportChange(const std::string& strDone)
{
    // The text goes in as an argument, not as the format, so a "%" in it prints unchanged.
    std::printf("%s\n", strDone.c_str());
    std::printf("A running server sees the change within about a second (it watches the data files); SIGHUP "
                "reloads them at once too: systemctl reload quorix-ftpd, or kill -HUP with the process number "
                "it printed at its start.\n");
    return EXIT_DONE;
}
