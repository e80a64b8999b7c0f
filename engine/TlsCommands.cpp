#include "engine/CommandSocket.h"
#include "engine/CommandTable.h"

// The commands of TLS, on when a certificate and its key are loaded.
const SCommandSet& CCommandSocket::TlsCommands()
{
    static const SCommandSet s_Set{};
    return s_Set;
}
