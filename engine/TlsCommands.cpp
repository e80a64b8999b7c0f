// The commands of TLS (RFC 4217 on RFC 2228): AUTH TLS secures the control
// connection, PBSZ and PROT choose the protection of data connections, CCC
// is refused.
#include "engine/CommandSocket.h"

#include "common/AsciiText.h"
#include "engine/CommandTable.h"
#include "engine/ExtensionConfig.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "platform/TlsSession.h"

namespace {

using EA = EArgument;
using EL = ELogin;
using EC = EPrecondition;
using EP = EPlace;

} // namespace

// On when a certificate and its key are loaded. All four may come before
// the login: a client secures the connection before it sends its password.
const SCommandSet& CCommandSocket::TlsCommands()
{
    using S = CCommandSocket;
    static const SCommand s_Commands[] = {
        {"AUTH", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnAuth,
         "Secure the control connection with TLS: AUTH TLS"},
        {"PBSZ", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnPbsz,
         "Set the protection buffer size (0 with TLS): PBSZ 0"},
        {"PROT", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnProt,
         "Set the protection of data connections, clear or private: PROT [C | P]"},
        {"CCC", EA::Optional, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnCcc,
         "Clear the command channel (refused here): CCC"},
    };
    static const char* const s_Features[] = {"AUTH TLS", "PBSZ", "PROT"};
    static const SCommandSet s_Set{s_Commands, s_Features};
    return s_Set;
}

// 234 goes out in the clear; everything after it is TLS. What the client
// sent after the AUTH line before it had the 234 is thrown away, so that
// commands slipped in behind it are never taken as protected ones. As
// after any AUTH, the client logs in again, and a data connection set up in
// the clear goes.
void CCommandSocket::OnAuth(const SCommandRequest& request)
{
    if (!EqualsNoCase(request.strArgument, "TLS")) {
        SendReply(Reply::AUTH_UNSUPPORTED);
        return;
    }
    if (m_pTls) {
        SendReply(Reply::AUTH_ALREADY_SECURED);
        return;
    }
    if (!SendReply(Reply::AUTH_TLS_OK))
        return;
    m_Lines.Discard();
    m_pTls = std::make_unique<CTlsSession>(m_Host.Extensions().m_pTlsContext, m_TlsTransport, TLS_ROLE_CONTROL);
    m_bLoggedIn = false;
    m_Data.Release();
}

// With TLS the buffer size is always 0 (RFC 4217): any size asked for is
// answered with the one in force.
void CCommandSocket::OnPbsz(const SCommandRequest& request)
{
    if (!IsSecured()) {
        SendReply(Reply::TLS_NOT_STARTED, "PBSZ");
        return;
    }
    if (!AllAsciiDigits(request.strArgument)) {
        SendReply(Reply::PBSZ_INVALID);
        return;
    }
    m_bProtectionBufferSet = true;
    SendReply(Reply::PBSZ_OK);
}

// C and P are TLS's levels; S and E exist only for other mechanisms.
void CCommandSocket::OnProt(const SCommandRequest& request)
{
    if (!IsSecured()) {
        SendReply(Reply::TLS_NOT_STARTED, "PROT");
        return;
    }
    if (!m_bProtectionBufferSet) {
        SendReply(Reply::PROT_NEEDS_PBSZ);
        return;
    }
    const std::string strLevel = UpperCaseAscii(request.strArgument);
    if (strLevel == "C" || strLevel == "P") {
        m_bProtectData = strLevel == "P";
        SendReply(m_bProtectData ? Reply::PROT_PRIVATE : Reply::PROT_CLEAR);
    } else if (strLevel == "S" || strLevel == "E") {
        SendReply(Reply::PROT_NOT_WITH_TLS, strLevel.c_str());
    } else {
        SendReply(Reply::PROT_UNKNOWN);
    }
}

// The control connection never goes back to the clear: after the password,
// the commands still name files and folders.
void CCommandSocket::OnCcc(const SCommandRequest&)
{
    SendReply(IsSecured() ? Reply::CCC_REFUSED : Reply::CCC_NOT_SECURED);
}
