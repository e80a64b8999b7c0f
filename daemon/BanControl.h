#pragma once
#include "platform/LocalSocket.h"

#include <string>
#include <utility>

class CServerEngine;

// How `quorix-ftpd ban list` and `ban remove` reach the running server:
// a local socket at ControlSocket, by default in the data folder in force
// (the one of users.dat and security.dat), owned by the user the server
// runs as (mode 0600, so only that user and root can use it). Servers that
// share a data folder each name their own in their own settings file. A
// request is one line, the reply the lines up to the server's end of the
// connection.
std::string BanControlPath(const std::string& strDataFolder, const std::string& strControlSocket);

namespace BanRequest {
inline constexpr char LIST[] = "LIST";
inline constexpr char REMOVE[] = "REMOVE"; // followed by a space and the address
// The reply's first word; after OK to LIST one line per ban:
// "address<TAB>failures<TAB>seconds left".
inline constexpr char OK[] = "OK";
inline constexpr char NOT_BANNED[] = "NOT-BANNED";
inline constexpr char UNKNOWN[] = "UNKNOWN-REQUEST";
} // namespace BanRequest

// The running server's side: answers the requests with the engine's bans.
class CBanControl
{
public:
    CBanControl(CServerEngine& engine, std::string strPath) : m_Engine(engine), m_strPath(std::move(strPath)) {}

    // FALSE with the reason when the socket cannot be made (the server runs
    // on without it).
    bool Start(std::string& strError);
    void Stop() { m_Listener.Stop(); }

private:
    std::string Answer(const std::string& strRequest);

    CServerEngine& m_Engine;
    std::string m_strPath;
    CLocalListener m_Listener;
};
