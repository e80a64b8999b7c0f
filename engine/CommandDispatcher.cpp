#include "engine/CommandSocket.h"
#include "engine/Replies.h"

void CCommandSocket::ProcessCommand()
{
    std::string strVerb, strArgument;
    if (!GetCommand(strVerb, strArgument))
        return;
    SendReply(Reply::COMMAND_NOT_UNDERSTOOD);
}
