/*
 * Answers the ban commands inside the server: the listener hands each request line to Answer,
 * which asks the engine and returns the whole reply as text. RunBanCommand reads the same words
 * and tabs at the other end, so both sides must change together.
 */
#include "daemon/BanControl.h"

#include "engine/ServerEngine.h"

#include <string_view>

std::string BanControlPath(const std::string& strDataFolder, const std::string& strControlSocket)
{
    // The folder must end in "/", as nothing is put between it and the name.
    return strControlSocket.empty() ? strDataFolder + "quorix-ftpd.sock" : strControlSocket;
}

bool CBanControl::Start(std::string& strError)
{
    return m_Listener.Start(
        m_strPath, [this](const std::string& strRequest) { return Answer(strRequest); }, strError);
}

std::string CBanControl::Answer(const std::string& strRequest)
{
    // The space belongs to the prefix, so a bare "REMOVE" gets UNKNOWN-REQUEST.
    const std::string strRemove = std::string(BanRequest::REMOVE) + " ";
    if (strRequest == BanRequest::LIST) {
        std::string strReply = std::string(BanRequest::OK) + "\n";
        for (const SBanInfo& ban : m_Engine.GetBans())
            strReply +=
                ban.strAddress + "\t" + std::to_string(ban.nFailures) + "\t" + std::to_string(ban.nSecondsLeft) + "\n";
        return strReply;
    }
    if (std::string_view(strRequest).starts_with(strRemove)) {
        std::string strGroup;
        const bool bLifted = m_Engine.LiftBan(strRequest.substr(strRemove.size()), strGroup);
        return std::string(bLifted ? BanRequest::OK : BanRequest::NOT_BANNED) + " " + strGroup + "\n";
    }
    return std::string(BanRequest::UNKNOWN) + "\n";
}
