// The commands of TLS (RFC 4217 on RFC 2228): AUTH TLS secures the control
// connection, PBSZ and PROT choose the protection of data connections, CCC
// is refused.
#include "engine/CommandHandlers.h"

#include "common/AsciiText.h"
#include "engine/CommandContext.h"
#include "engine/CommandTable.h"
#include "engine/DataConnection.h"
#include "engine/Replies.h"

// 234 goes out in the clear; everything after it is TLS. What the client
// sent after the AUTH line before it had the 234 is thrown away, so that
// commands slipped in behind it are never taken as protected ones. As
// after any AUTH, the client logs in again, and a data connection set up in
// the clear goes.
void OnAuth(CCommandContext& context, const SCommandRequest& request)
{
    if (!EqualsNoCase(request.strArgument, "TLS")) {
        context.SendReply(Reply::AUTH_UNSUPPORTED);
        return;
    }
    if (context.HasTls()) {
        context.SendReply(Reply::AUTH_ALREADY_SECURED);
        return;
    }
    if (!context.SendReply(Reply::AUTH_TLS_OK))
        return;
    context.StartTls();
    context.Dialogue().m_bLoggedIn = false;
    context.Data().Release();
}

// With TLS the buffer size is always 0 (RFC 4217): any size asked for is
// answered with the one in force.
void OnPbsz(CCommandContext& context, const SCommandRequest& request)
{
    if (!context.IsSecured()) {
        context.SendReply(Reply::TLS_NOT_STARTED, "PBSZ");
        return;
    }
    if (!AllAsciiDigits(request.strArgument)) {
        context.SendReply(Reply::PBSZ_INVALID);
        return;
    }
    context.Dialogue().m_bProtectionBufferSet = true;
    context.SendReply(Reply::PBSZ_OK);
}

// C and P are TLS's levels; S and E exist only for other mechanisms.
void OnProt(CCommandContext& context, const SCommandRequest& request)
{
    if (!context.IsSecured()) {
        context.SendReply(Reply::TLS_NOT_STARTED, "PROT");
        return;
    }
    SDialogue& dialogue = context.Dialogue();
    if (!dialogue.m_bProtectionBufferSet) {
        context.SendReply(Reply::PROT_NEEDS_PBSZ);
        return;
    }
    const std::string strLevel = UpperCaseAscii(request.strArgument);
    if (strLevel == "C" || strLevel == "P") {
        dialogue.m_bProtectData = strLevel == "P";
        context.SendReply(dialogue.m_bProtectData ? Reply::PROT_PRIVATE : Reply::PROT_CLEAR);
    } else if (strLevel == "S" || strLevel == "E") {
        context.SendReply(Reply::PROT_NOT_WITH_TLS, strLevel.c_str());
    } else {
        context.SendReply(Reply::PROT_UNKNOWN);
    }
}

// The control connection never goes back to the clear: after the password,
// the commands still name files and folders.
void OnCcc(CCommandContext& context, const SCommandRequest&)
{
    context.SendReply(context.IsSecured() ? Reply::CCC_REFUSED : Reply::CCC_NOT_SECURED);
}
