#pragma once
#include "engine/Replies.h"

#include <cstdint>

// Why a connection is turned away before its greeting. The server tests
// them in this order, and the first that holds is the one the client hears:
// the process's room comes first (it is known before anything is made for
// the connection), then what the address itself has done (a ban, its
// connections at once), then the server's room, then the address filter.
enum class EConnectRefusal : uint8_t
{
    None,
    NoResources, // the process cannot take one more (descriptors, a thread)
    Banned,      // the address is banned after failed logins
    AddressFull, // MaxUsersPerAddress connections from its address group
    Full,        // MaxUsers connections
    Rejected,    // the address filter refuses the address
};

// The one reply the refused client gets.
inline const char* ConnectRefusalReply(EConnectRefusal eRefusal)
{
    switch (eRefusal) {
    case EConnectRefusal::NoResources:
        return Reply::NO_RESOURCES;
    case EConnectRefusal::Banned:
        return Reply::TOO_MANY_FAILED_LOGINS;
    case EConnectRefusal::AddressFull:
        return Reply::TOO_MANY_FROM_ADDRESS;
    case EConnectRefusal::Full:
        return Reply::TOO_MANY_USERS;
    case EConnectRefusal::Rejected:
        return Reply::ADDRESS_REJECTED;
    case EConnectRefusal::None:
        break;
    }
    return Reply::TOO_MANY_USERS;
}

// The reason of its trace line ("Refused connection from ADDRESS: REASON.").
// A refusal for the lack of resources gives the system's words instead.
inline const char* ConnectRefusalReason(EConnectRefusal eRefusal)
{
    switch (eRefusal) {
    case EConnectRefusal::Banned:
        return TraceText::REFUSED_BANNED;
    case EConnectRefusal::AddressFull:
        return TraceText::REFUSED_ADDRESS_FULL;
    case EConnectRefusal::Full:
        return TraceText::REFUSED_FULL;
    case EConnectRefusal::Rejected:
        return TraceText::REFUSED_BY_FILTER;
    case EConnectRefusal::NoResources:
    case EConnectRefusal::None:
        break;
    }
    return TraceText::REFUSED_NO_RESOURCES;
}
