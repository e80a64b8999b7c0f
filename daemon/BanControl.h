#pragma once
#include "platform/LocalSocket.h"

#include <string>

class CServerEngine;

// How `quorix-ftpd ban list` and `ban remove` reach the running server:
// a local socket in the data folder, owned by the user the server runs as
// (mode 0600, so only that user and root can use it). A request is one
// line, the reply the lines up to the server's end of the connection.
std::string BanControlPath();

namespace BanRequest
{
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
    explicit CBanControl(CServerEngine& engine) : m_Engine(engine) {}

    // FALSE with the reason when the socket cannot be made (the server runs
    // on without it).
    bool Start(std::string& strError);
    void Stop() { m_Listener.Stop(); }

private:
    std::string Answer(const std::string& strRequest);

    CServerEngine& m_Engine;
    CLocalListener m_Listener;
};
