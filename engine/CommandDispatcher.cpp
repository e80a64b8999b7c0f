// The dispatcher: every line is traced, looked up in the command table and
// checked by the rules of its row, in this order (the first that fails
// answers): the argument, the verb, the login, what must have come before,
// the place and its right. Only then does the handler run.
#include "engine/CommandSocket.h"

#include "engine/CommandLine.h"
#include "engine/CommandTable.h"
#include "engine/EngineTypes.h"
#include "engine/PlaceResolver.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"

void CCommandSocket::ProcessCommand(const std::string& strLine)
{
    SCommandLine line;
    bool bHasVerb = ParseCommandLine(strLine, line);
    m_Host.Trace(TRACE_COMMAND, line.strTraced);
    // Every line gets its one reply, even one without a verb.
    if (!bHasVerb) {
        SendReply(Reply::COMMAND_NOT_UNDERSTOOD);
        return;
    }
    const SCommand* pCommand = FindCommand(line.strVerb);
    if (!ArgumentAccepted(pCommand, line.strArgument) || !LoginAccepted(*pCommand) || !PreconditionMet(*pCommand))
        return;
    SCommandRequest request(line.strArgument);
    if (PlaceAccepted(*pCommand, request))
        (this->*pCommand->pHandler)(request);
}

// A known verb without the argument it needs is told so, before an unknown
// verb is: both are syntax errors.
bool CCommandSocket::ArgumentAccepted(const SCommand* pCommand, const std::string& strArgument)
{
    if (pCommand && pCommand->eArgument == EArgument::Required && strArgument.empty()) {
        SendReply(Reply::INVALID_PARAMETER_COUNT);
        return false;
    }
    if (!pCommand) {
        SendReply(Reply::COMMAND_NOT_UNDERSTOOD);
        return false;
    }
    return true;
}

bool CCommandSocket::LoginAccepted(const SCommand& command)
{
    const bool bNeeded = command.eLogin == ELogin::Needed ||
                         (command.eLogin == ELogin::NeededWithoutRfcReplies && !RfcReplies());
    if (bNeeded && !m_bLoggedIn) {
        SendReply(Reply::PLEASE_LOGIN);
        return false;
    }
    return true;
}

// A transfer needs a PORT or a PASV first, and the set-up is used up by the
// transfer that follows it; RNTO needs the source of an RNFR.
bool CCommandSocket::PreconditionMet(const SCommand& command)
{
    bool bMet = true;
    switch (command.ePrecondition) {
    case EPrecondition::None:
        break;
    case EPrecondition::DataConnection:
        bMet = m_bPassiveMode || (!m_strDataHost.empty() && m_nDataPort != -1);
        break;
    case EPrecondition::RenameSource:
        bMet = !m_strRenameSource.empty();
        break;
    }
    if (!bMet)
        SendReply(Reply::BAD_SEQUENCE);
    return bMet;
}

// The place, last: a refusal names the client's path where its reply has a
// "%s" for it.
bool CCommandSocket::PlaceAccepted(const SCommand& command, SCommandRequest& request)
{
    CPlaceResolver resolver(m_Host.Accounts(), m_strUserName, m_strCurrentDir, m_bRenameFile);
    if (resolver.Resolve(command, request))
        return true;
    SendReply(resolver.Refusal(), resolver.Shown().c_str());
    return false;
}
