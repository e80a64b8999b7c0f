#include "daemon/BanCommands.h"

#include "daemon/AdminArguments.h"
#include "daemon/AdminDataFiles.h"
#include "daemon/AdminReport.h"
#include "daemon/BanControl.h"
#include "daemon/Usage.h"
#include "platform/AddressGroup.h"

#include <cstdio>
#include <sstream>

namespace {

const char USAGE[] = "usage: quorix-ftpd ban list | remove ADDRESS";

// Bans live in the running server's memory: without it there are none.
bool AskServer(const std::string& strDataFolder, const std::string& strRequest, std::string& strReply)
{
    std::string strError;
    if (!CheckDataFolder(strDataFolder, strError)) {
        ReportFailure(strError);
        return false;
    }
    if (SendLocalRequest(BanControlPath(strDataFolder), strRequest, strReply, strError))
        return true;
    ReportFailure(strError + " (bans live in the memory of the running server: is a quorix-ftpd on this data "
                             "folder running (--data-dir names another), and is this its user or root?)");
    return false;
}

int ListBans(const std::string& strDataFolder)
{
    std::string strReply;
    if (!AskServer(strDataFolder, BanRequest::LIST, strReply))
        return EXIT_FAILED;
    std::istringstream reply(strReply);
    std::string strLine;
    if (!std::getline(reply, strLine) || strLine != BanRequest::OK)
        return ReportFailure("the server did not understand the request: " + strLine);
    bool bAny = false;
    while (std::getline(reply, strLine)) {
        std::istringstream fields(strLine);
        std::string strAddress, strFailures, strSeconds;
        std::getline(fields, strAddress, '\t');
        std::getline(fields, strFailures, '\t');
        std::getline(fields, strSeconds, '\t');
        if (!bAny)
            std::printf("%-42s %8s  %s\n", "ADDRESS", "FAILURES", "TIME LEFT");
        std::printf("%-42s %8s  %s s\n", strAddress.c_str(), strFailures.c_str(), strSeconds.c_str());
        bAny = true;
    }
    if (!bAny)
        std::printf("No address is banned.\n");
    return EXIT_DONE;
}

int RemoveBan(const std::string& strDataFolder, const std::string& strAddress)
{
    if (!IsAddressOrGroup(strAddress))
        return ReportUsageError("'" + strAddress + "' is not an IPv4 or IPv6 address (nor an IPv6 /64 group)");
    std::string strReply;
    if (!AskServer(strDataFolder, std::string(BanRequest::REMOVE) + " " + strAddress, strReply))
        return EXIT_FAILED;
    std::istringstream reply(strReply);
    std::string strWord, strGroup;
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

int RunBanCommand(const std::string& strDataFolder, const std::vector<std::string>& args)
{
    CCommandLine line;
    std::string strError;
    if (!ParseAdminArguments(args, 1, {}, {}, line, strError))
        return ReportUsageError(strError);
    const std::vector<std::string>& words = line.m_Words;
    if (words.size() == 1 && words[0] == "list")
        return ListBans(strDataFolder);
    if (words.size() == 2 && words[0] == "remove")
        return RemoveBan(strDataFolder, words[1]);
    return ReportUsageError(USAGE);
}
