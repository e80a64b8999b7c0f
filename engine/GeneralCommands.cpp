// The commands that touch no file and no data connection: login, farewell,
// HELP and the working directory.
#include "engine/CommandHandlers.h"

#include "accounts/AccountStore.h"
#include "accounts/LoginCache.h"
#include "common/AsciiText.h"
#include "engine/CommandContext.h"
#include "engine/CommandTable.h"
#include "engine/DataConnection.h"
#include "engine/ExtensionConfig.h"
#include "engine/LoginFailure.h"
#include "engine/QuotedPath.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"

#include <chrono>
#include <optional>

namespace {

// Refuses USER and PASS (with the reply, and the failed login traced for
// the name given) while RequireTls wants TLS first.
bool LoginRefusedWithoutTls(CCommandContext& context, const std::string& strUserName)
{
    const SConfiguration& configuration = context.Host().Extensions();
    if (!configuration.m_bRequireTls || context.IsSecured())
        return false;
    context.Host().LoginFailed(strUserName, context.PeerAddress(), ELoginFailure::TlsRequired);
    context.SendReply(configuration.IsTlsOn() ? Reply::TLS_REQUIRED : Reply::TLS_REQUIRED_BUT_OFF);
    return true;
}

// A password that logged this account in a moment ago is known without a
// new verification; a verified one is remembered. bVerified: a verification
// was made.
bool PasswordAccepted(CCommandContext& context, const CUser& user, const std::string& strPassword, bool& bVerified)
{
    CLoginCache& cache = context.Host().LoginCache();
    if (user.m_strPassword.empty() || cache.Contains(user.m_strName, user.m_strPassword, strPassword))
        return true;
    bVerified = IsPasswordVerifier(user.m_strPassword);
    if (!user.CheckPassword(strPassword))
        return false;
    cache.Add(user.m_strName, user.m_strPassword, strPassword);
    return true;
}

// The refusal is traced (and counted towards a ban) at once, and answered
// after a pause, so a connection can try one password per pause however
// cheap the check was. The pause holds up this connection only, and a quit
// (server stop, kick) ends it at once, without the reply.
void RefuseLogin(CCommandContext& context, ELoginFailure eReason)
{
    context.Host().LoginFailed(context.Dialogue().m_strUserName, context.PeerAddress(), eReason);
    int32_t nDelay = context.Host().GetFailedLoginDelay();
    if (nDelay > 0 && !context.Pause(std::chrono::milliseconds(nDelay)))
        return;
    context.SendReply(Reply::LOGIN_INCORRECT);
}

} // namespace

void OnUser(CCommandContext& context, const SCommandRequest& request)
{
    if (LoginRefusedWithoutTls(context, LowerCaseAscii(request.strArgument)))
        return;
    SDialogue& dialogue = context.Dialogue();
    dialogue.m_strUserName = LowerCaseAscii(request.strArgument);
    dialogue.m_bLoggedIn = false;
    // Nothing the last account set up may serve the next one, whose tree
    // may be another: the pending rename, the data set-up and REST go.
    dialogue.m_strRenameSource.clear();
    dialogue.m_strRenameSourcePath.clear();
    context.Data().Forget();
    context.Host().UserNamed(dialogue.m_strUserName, context.PeerAddress());
    context.SendReply(Reply::USER_OK);
}

void OnPass(CCommandContext& context, const SCommandRequest& request)
{
    SDialogue& dialogue = context.Dialogue();
    if (LoginRefusedWithoutTls(context, dialogue.m_strUserName))
        return;
    if (dialogue.m_bLoggedIn) {
        context.SendReply(Reply::LOGIN_WITH_USER_FIRST);
        return;
    }
    // A ban that began while this connection was open ends its guessing
    // too, before any password is looked at.
    CSessionHost& host = context.Host();
    if (host.IsBanned(context.PeerAddress())) {
        host.LoginFailed(dialogue.m_strUserName, context.PeerAddress(), ELoginFailure::AddressBlocked);
        context.SendReply(Reply::TOO_MANY_FAILED_LOGINS);
        context.CloseAndQuit();
        return;
    }
    // The same reply for each refusal; only the trace tells them apart.
    CUser user;
    bool bVerified = false;
    std::optional<ELoginFailure> refusal;
    if (!host.Accounts().GetUser(dialogue.m_strUserName, user))
        refusal = ELoginFailure::UnknownUser;
    else if (!PasswordAccepted(context, user, request.strArgument, bVerified))
        refusal = ELoginFailure::WrongPassword;
    else if (user.m_bAccountDisabled)
        refusal = ELoginFailure::AccountDisabled;
    if (refusal) {
        // Every refusal costs one verification, so its time tells neither
        // whether the name has an account nor which refusal it was.
        if (!bVerified)
            VerifyWithoutAccount(request.strArgument);
        RefuseLogin(context, *refusal);
        return;
    }
    dialogue.m_strCurrentDir.assign(1, '/'); // the virtual root
    dialogue.m_bLoggedIn = true;
    context.SendReply(Reply::LOGGED_IN);
}

// QUIT and BYE answer 220, not the 221 that RFC 959 names: the farewell has
// always carried the greeting's code here, and clients close the connection
// on any positive reply to QUIT. Extended mode answers 221.
void OnQuit(CCommandContext& context, const SCommandRequest&)
{
    context.SendReply(context.RfcReplies() ? Reply::GOODBYE_RFC : Reply::GOODBYE,
                      context.Host().GetGoodbyeMessage().c_str());
    context.CloseAndQuit();
}

void OnHelp(CCommandContext& context, const SCommandRequest& request)
{
    const SConfiguration& configuration = context.Host().Extensions();
    if (request.strArgument.empty()) {
        std::string strText = Reply::HELP_FIRST;
        for (const SCommandSet* pSet : EnabledCommandSets(configuration)) {
            for (const SCommand& command : pSet->commands)
                strText.append("\r\n").append(command.pVerb);
        }
        strText.append("\r\n").append(Reply::HELP_LAST);
        context.SendReply("%s", strText.c_str());
        return;
    }
    // A verb in any letter case, found as the dispatcher finds it.
    if (const SCommand* pCommand = FindCommand(configuration, UpperCaseAscii(request.strArgument)))
        context.SendReply(Reply::HELP_VERB, pCommand->pHelp);
    else
        context.SendReply(Reply::HELP_UNKNOWN, request.strArgument.c_str());
}

void OnNoop(CCommandContext& context, const SCommandRequest&)
{
    context.SendReply(Reply::NOOP_OK);
}

void OnSyst(CCommandContext& context, const SCommandRequest&)
{
    context.SendReply(Reply::SYSTEM_TYPE);
}

// Every transfer is binary whatever the client asks for.
void OnType(CCommandContext& context, const SCommandRequest& request)
{
    context.SendReply(Reply::TYPE_SET, request.strArgument.c_str());
}

// Extended mode doubles a quote inside the path, as RFC 959 asks.
void OnPwd(CCommandContext& context, const SCommandRequest&)
{
    const std::string& strCurrentDir = context.Dialogue().m_strCurrentDir;
    context.SendReply(Reply::CURRENT_DIRECTORY,
                      (context.RfcReplies() ? QuotedPath(strCurrentDir) : strCurrentDir).c_str());
}

// CWD and CDUP: the dispatcher has found the new working directory.
void OnCwd(CCommandContext& context, const SCommandRequest& request)
{
    SDialogue& dialogue = context.Dialogue();
    dialogue.m_strCurrentDir = request.strPlace;
    context.SendReply(Reply::CWD_OK, dialogue.m_strCurrentDir.c_str());
}
