/*
 * Lists or lifts bans by asking the running server over its local socket. RunBanCommand picks the
 * action, AskServer finds the socket and exchanges one request for one reply, and ListBans or
 * RemoveBan turns that reply into output and an exit status. The settings file is read first,
 * because it can name the socket. AskServer reports its own failures, so its callers only return
 * EXIT_FAILED.
 */
#include "daemon/BanCommands.h"

#include "daemon/AdminArguments.h"
#include "daemon/AdminDataFiles.h"
#include "daemon/AdminReport.h"
#include "daemon/BanControl.h"
#include "daemon/Usage.h"
#include "platform/AddressGroup.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTable.h"

#include <cstdio>
#include <sstream>

namespace {

const char USAGE[] = "usage: quorix-ftpd ban list | remove ADDRESS";

// The socket the server started with these places makes, or "" when the
// settings file's ControlSocket cannot be used (the server would not start).
std::string BanControlOf(const SPlaces& places)
{
    const SSettingsRead read = CSettingsStore(places.m_strSettingsFile).Read(SETTING_HEADLESS);
    const int nLine = read.LineOf(SettingOf(&CAppSettings::m_strControlSocket).m_szKey);
    for (const SSettingProblem& problem : read.m_Problems) {
        if (problem.m_bError && nLine != 0 && problem.m_nLine == nLine) {
            ReportFailure(problem.Describe());
            return "";
        }
    }
    return BanControlPath(places.m_strDataFolder, read.m_Values.m_strControlSocket);
}

// Bans live in the running server's memory: without it there are none.
bool AskServer(const SPlaces& places, const std::string& strRequest, std::string& strReply)
{
    std::string strError;
    if (!CheckDataFolder(places.m_strDataFolder, strError)) {
        ReportFailure(strError);
        return false;
    }
    const std::string strPath = BanControlOf(places);
    // BanControlOf has already reported the reason; a second message would only repeat it.
    if (strPath.empty())
        return false;
    if (SendLocalRequest(strPath, strRequest, strReply, strError))
        return true;
    ReportFailure(strError + " (bans live in the memory of the running server: is a quorix-ftpd with this "
                             "settings file (--config names another) and data folder running, and is this its "
                             "user or root?)");
    return false;
}

int ListBans(const SPlaces& places)
{
    std::string strReply;
    if (!AskServer(places, BanRequest::LIST, strReply))
        return EXIT_FAILED;
    std::istringstream reply(strReply);
    std::string strLine;
    // The first line is the status and must be exactly OK. An empty reply fails here too, instead
    // of passing for a server without bans.
    if (!std::getline(reply, strLine) || strLine != BanRequest::OK)
        return ReportFailure("the server did not understand the request: " + strLine);
    bool bAny = false;
    while (std::getline(reply, strLine)) {
        // Tabs separate the three fields, as CBanControl::Answer writes them: an address, 5 and
        // 840 print as one row ending in "840 s". A missing field prints as blank.
        std::istringstream fields(strLine);
        std::string strAddress, strFailures, strSeconds;
        std::getline(fields, strAddress, '\t');
        std::getline(fields, strFailures, '\t');
        std::getline(fields, strSeconds, '\t');
        // The heading waits for the first ban, so an empty list prints just the sentence below.
        if (!bAny)
            std::printf("%-42s %8s  %s\n", "ADDRESS", "FAILURES", "TIME LEFT");
        std::printf("%-42s %8s  %s s\n", strAddress.c_str(), strFailures.c_str(), strSeconds.c_str());
        bAny = true;
    }
    if (!bAny)
        std::printf("No address is banned.\n");
    return EXIT_DONE;
}

int RemoveBan(const SPlaces& places, const std::string& strAddress)
{
    // A mistyped address is a usage error and is found before any server is needed.
    if (!IsAddressOrGroup(strAddress))
        return ReportUsageError("'" + strAddress + "' is not an IPv4 or IPv6 address (nor an IPv6 /64 group)");
    std::string strReply;
    if (!AskServer(places, std::string(BanRequest::REMOVE) + " " + strAddress, strReply))
        return EXIT_FAILED;
    std::istringstream reply(strReply);
    std::string strWord, strGroup;
    // The name printed comes from the server's reply, not from the command line: it is what
    // LiftBan filled in.
    reply >> strWord >> strGroup;
    if (strWord == BanRequest::OK) {
        std::printf("Lifted the ban of %s.\n", strGroup.c_str());
        return EXIT_DONE;
    }
    if (strWord == BanRequest::NOT_BANNED)
        return ReportFailure(strGroup + " is not banned");
    return ReportFailure("the server did not understand the request: " + strReply);
}

} // namespace

int RunBanCommand(const SPlaces& places, const std::vector<std::string>& args)
{
    CCommandLine line;
    std::string strError;
    // Parsing starts at 1 to skip the word "ban". Both option sets are empty, so any option is
    // refused.
    if (!ParseAdminArguments(args, 1, {}, {}, line, strError))
        return ReportUsageError(strError);
    const std::vector<std::string>& words = line.m_Words;
    if (words.size() == 1 && words[0] == "list")
        return ListBans(places);
    if (words.size() == 2 && words[0] == "remove")
        return RemoveBan(places, words[1]);
    return ReportUsageError(USAGE);
}
