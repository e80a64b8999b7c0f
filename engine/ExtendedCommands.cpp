#include "engine/CommandSocket.h"
#include "engine/CommandTable.h"

// The extended commands, on with the Extensions setting.
const SCommandSet& CCommandSocket::ExtendedCommands()
{
    static const SCommandSet s_Set{};
    return s_Set;
}
