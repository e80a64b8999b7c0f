// The dispatcher: every line is traced, looked up in the command table and
// checked by the rules of its row, in this order (the first that fails
// answers): the argument, the verb, the login, what must have come before,
// the place and its right. Only then does the handler run.
#include "engine/CommandSocket.h"

#include "engine/CommandLine.h"
#include "engine/CommandTable.h"
#include "engine/EngineTypes.h"
#include "engine/ExtensionConfig.h"
#include "engine/FormatText.h"
#include "engine/PlaceResolver.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"

#include <cstdarg>

namespace {

// A known verb without the argument it needs is told so, before an unknown
// verb is: both are syntax errors.
bool ArgumentAccepted(CCommandContext& context, const SCommand* pCommand, const std::string& strArgument)
{
    if (pCommand && pCommand->eArgument == EArgument::Required && strArgument.empty()) {
        context.SendReply(Reply::INVALID_PARAMETER_COUNT);
        return false;
    }
    if (!pCommand) {
        context.SendReply(Reply::COMMAND_NOT_UNDERSTOOD);
        return false;
    }
    return true;
}

bool LoginAccepted(CCommandContext& context, const SCommand& command)
{
    const bool bNeeded = command.eLogin == ELogin::Needed ||
                         (command.eLogin == ELogin::NeededWithoutRfcReplies && !context.RfcReplies());
    if (bNeeded && !context.Dialogue().m_bLoggedIn) {
        context.SendReply(Reply::PLEASE_LOGIN);
        return false;
    }
    return true;
}

// A transfer needs a PORT or a PASV first, and the set-up is used up by the
// transfer that follows it; RNTO needs the source of an RNFR.
bool PreconditionMet(CCommandContext& context, const SCommand& command)
{
    bool bMet = true;
    switch (command.ePrecondition) {
    case EPrecondition::None:
        break;
    case EPrecondition::DataConnection:
        bMet = context.Data().IsSetUp();
        break;
    case EPrecondition::RenameSource:
        bMet = !context.Dialogue().m_strRenameSource.empty();
        break;
    }
    if (!bMet)
        context.SendReply(Reply::BAD_SEQUENCE);
    return bMet;
}

// The place, last: a refusal names the client's path where its reply has a
// "%s" for it.
bool PlaceAccepted(CCommandContext& context, const SCommand& command, SCommandRequest& request)
{
    const SDialogue& dialogue = context.Dialogue();
    CPlaceResolver resolver(context.Host().Accounts(), dialogue.m_strUserName, dialogue.m_strCurrentDir,
                            dialogue.m_bRenameFile);
    if (resolver.Resolve(command, request))
        return true;
    context.SendReply(resolver.Refusal(), resolver.Shown().c_str());
    return false;
}

} // namespace

void DispatchCommand(CCommandContext& context, const std::string& strLine)
{
    SCommandLine line;
    bool bHasVerb = ParseCommandLine(strLine, line);
    context.Host().Trace(TRACE_COMMAND, line.strTraced);
    // Every line gets its one reply, even one without a verb.
    if (!bHasVerb) {
        context.SendReply(Reply::COMMAND_NOT_UNDERSTOOD);
        return;
    }
    const SCommand* pCommand = FindCommand(context.Host().Extensions(), line.strVerb);
    if (!ArgumentAccepted(context, pCommand, line.strArgument) || !LoginAccepted(context, *pCommand) ||
        !PreconditionMet(context, *pCommand))
        return;
    SCommandRequest request(line.strArgument);
    if (PlaceAccepted(context, *pCommand, request))
        pCommand->pHandler(context, request);
}

bool CCommandContext::SendReply(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::string strText = FormatTextV(pFormat, args);
    va_end(args);
    return Deliver(strText);
}

bool CCommandContext::RfcReplies() const
{
    return Host().Extensions().m_bExtensions;
}
