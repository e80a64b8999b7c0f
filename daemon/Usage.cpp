#include "daemon/Usage.h"

#include "log/LogFile.h"

namespace {

std::string Origin(const std::string& strOrigin)
{
    return strOrigin.empty() ? "the default" : "from " + strOrigin;
}

} // namespace

void PrintUsage(std::FILE* pOutput, const SPlaces& places)
{
    std::fputs("Usage: quorix-ftpd [--config FILE] [--data-dir FOLDER] [--help | --version | --check-config]\n"
               "       quorix-ftpd user list\n"
               "       quorix-ftpd user add NAME [--home FOLDER [RIGHTS]] [--no-password]\n"
               "       quorix-ftpd user remove NAME\n"
               "       quorix-ftpd user passwd NAME [--no-password]\n"
               "       quorix-ftpd user enable NAME\n"
               "       quorix-ftpd user disable NAME\n"
               "       quorix-ftpd grant add NAME FOLDER [--alias ALIAS | --home] [RIGHTS]\n"
               "       quorix-ftpd grant remove NAME FOLDER\n"
               "       quorix-ftpd grant home NAME FOLDER\n"
               "       quorix-ftpd block list | add PATTERN | remove PATTERN\n"
               "       quorix-ftpd allow list | add PATTERN | remove PATTERN\n"
               "       quorix-ftpd ban list | remove ADDRESS\n"
               "\n"
               "Without a command, runs the FTP server in the foreground. Standard output\n"
               "shows its start, stop and errors (with LogLevel=3 every command and reply\n"
               "too). SIGTERM or SIGINT stops it; SIGHUP reloads users.dat, security.dat and\n"
               "the settings without dropping clients (all of them, or none when one has a\n"
               "problem), and opens the trace file afresh.\n"
               "\n"
               "--config FILE names the settings file and --data-dir FOLDER the folder of\n"
               "users.dat and security.dat, for the server and every command alike (also\n"
               "QUORIX_FTPD_CONFIG and QUORIX_FTPD_DATA in the environment).\n"
               "\n"
               "--check-config says what the settings turn on (TLS, the extended commands,\n"
               "passive ports and address, listening addresses) and why not, and names\n"
               "every mistake with its line; exit status 1 when there is a problem.\n"
               "\n"
               "The commands but ban change the data files in the data folder. A running\n"
               "server watches them and reloads them within about a second of a change\n"
               "(one it cannot read or parse keeps what it has, and the trace says so).\n"
               "\n"
               "Passwords are read from standard input (one line), or asked for twice on\n"
               "the terminal without echo; they are never taken from the command line.\n"
               "--no-password leaves the account without one: anyone who knows the name\n"
               "can log in.\n"
               "\n"
               "RIGHTS of a folder, download only unless given:\n"
               "  --rights LETTERS  any of d (download), u (upload), r (rename),\n"
               "                    x (delete), m (create folders); \"-\" for none\n"
               "  --download --upload --rename --delete --mkdir   the same one by one\n"
               "The first folder granted to an account is its home (\"/\"); --home makes\n"
               "another one the home, --alias shows a folder as /ALIAS in the root.\n"
               "\n"
               "PATTERN is an IPv4 or IPv6 address, or the start of one followed by \"*\"\n"
               "(\"192.168.1.*\"). With BlockAll=1 in the settings only allowed addresses\n"
               "are admitted; otherwise all but blocked ones.\n"
               "\n"
               "ban lists the addresses the running server has banned after failed logins\n"
               "(AutoBanFailures in the settings) with the time each ban has left, and\n"
               "lifts one; an IPv6 address is banned by its /64. Bans live in the server's\n"
               "memory, not in the data files: ban asks the server that runs with this\n"
               "settings file and data folder, through the socket ControlSocket names\n"
               "(by default quorix-ftpd.sock in the data folder), as the server's user or\n"
               "root. Servers that share a data folder each set their own ControlSocket.\n"
               "\n"
               "Exit status: 0 done, 1 failed (nothing changed), 2 wrong command line, or\n"
               "the server not started for a problem in its settings or data files.\n",
               pOutput);
    std::fprintf(pOutput,
                 "\nIn force here:\n"
                 "  settings file  %s (%s)\n"
                 "  data folder    %s (%s)\n"
                 "  trace file     %s (unless TraceFile names another)\n",
                 places.m_strSettingsFile.c_str(), Origin(places.m_strSettingsOrigin).c_str(),
                 places.m_strDataFolder.c_str(), Origin(places.m_strDataOrigin).c_str(), places.m_strTraceFile.c_str());
}

void PrintVersion(std::FILE* pOutput)
{
    std::fputs("quorix-ftpd (Quorix FTP Server) " QUORIX_VERSION "\n", pOutput);
}
