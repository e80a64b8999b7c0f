#include "daemon/Usage.h"

#include "platform/ProgramFolder.h"
#include "shell/Settings.h"

void PrintUsage(std::FILE* pOutput)
{
    std::fputs(
        "Usage: quorix-ftpd [--help | --version | --check-config]\n"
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
        "Without a command, runs the FTP server in the foreground and prints every\n"
        "trace line on standard output. SIGTERM or SIGINT stops it; SIGHUP reloads\n"
        "users.dat, security.dat and the settings without dropping clients.\n"
        "\n"
        "--check-config says what the settings turn on (TLS, the extended commands,\n"
        "passive ports and address, listening addresses) and why not; exit status 1\n"
        "when a setting has a problem.\n"
        "\n"
        "The commands change the data files in this program's own folder. A running\n"
        "server sees a change after SIGHUP.\n"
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
        "lifts one; an IPv6 address is banned by its /64. It talks to the server\n"
        "through the socket quorix-ftpd.sock in the data folder, as the server's\n"
        "user or root.\n"
        "\n"
        "Exit status: 0 done, 1 failed (nothing changed), 2 wrong command line.\n",
        pOutput);
    std::fprintf(pOutput, "\nThis installation keeps its data files in %s\nand reads its settings from %s\n",
                 GetProgramFolder().c_str(), GetSettingsFilePath().c_str());
}

void PrintVersion(std::FILE* pOutput)
{
    std::fputs("quorix-ftpd (Quorix FTP Server) " QUORIX_VERSION "\n", pOutput);
}
