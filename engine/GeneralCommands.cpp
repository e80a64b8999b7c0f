// The commands that touch no file: login, farewell, HELP, the working
// directory, the data connection's set-up and ABOR.
#include "engine/CommandSocket.h"

#include "accounts/LoginCache.h"
#include "common/AsciiText.h"
#include "engine/CommandTable.h"
#include "engine/EngineTypes.h"
#include "engine/ExtensionConfig.h"
#include "engine/LoginFailure.h"
#include "engine/PassiveAddress.h"
#include "engine/PortArgument.h"
#include "engine/QuotedPath.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "engine/TransferSocket.h"
#include "platform/AddressText.h"

#include <chrono>
#include <optional>

namespace {

// The largest restart offset a file position can hold.
constexpr int64_t MAX_RESTART_OFFSET = INT64_MAX;

// Digits only; FALSE when the value is beyond a file position.
bool ParseOffset(const std::string& strDigits, int64_t& nOffset)
{
    int64_t nValue = 0;
    for (char c : strDigits) {
        int nDigit = c - '0';
        if (nValue > (MAX_RESTART_OFFSET - nDigit) / 10)
            return false;
        nValue = nValue * 10 + nDigit;
    }
    nOffset = nValue;
    return true;
}

} // namespace

void CCommandSocket::OnUser(const SCommandRequest& request)
{
    if (LoginRefusedWithoutTls(LowerCaseAscii(request.strArgument)))
        return;
    m_strUserName = LowerCaseAscii(request.strArgument);
    m_bLoggedIn = false;
    // Nothing the last account set up may serve the next one, whose tree
    // may be another: the pending rename, the data set-up and REST go.
    m_strRenameSource.clear();
    m_strRenameSourcePath.clear();
    m_pDataSocket.reset();
    ClearDataSetUp();
    m_Host.UserNamed(m_strUserName, m_strPeerAddress);
    SendReply(Reply::USER_OK);
}

void CCommandSocket::OnPass(const SCommandRequest& request)
{
    if (LoginRefusedWithoutTls(m_strUserName))
        return;
    if (m_bLoggedIn) {
        SendReply(Reply::LOGIN_WITH_USER_FIRST);
        return;
    }
    // A ban that began while this connection was open ends its guessing
    // too, before any password is looked at.
    if (m_Host.IsBanned(m_strPeerAddress)) {
        m_Host.LoginFailed(m_strUserName, m_strPeerAddress, ELoginFailure::AddressBlocked);
        SendReply(Reply::TOO_MANY_FAILED_LOGINS);
        CloseAndQuit();
        return;
    }
    // The same reply for each refusal; only the trace tells them apart.
    CUser user;
    bool bVerified = false;
    std::optional<ELoginFailure> refusal;
    if (!m_Host.Accounts().GetUser(m_strUserName, user))
        refusal = ELoginFailure::UnknownUser;
    else if (!PasswordAccepted(user, request.strArgument, bVerified))
        refusal = ELoginFailure::WrongPassword;
    else if (user.m_bAccountDisabled)
        refusal = ELoginFailure::AccountDisabled;
    if (refusal) {
        // Every refusal costs one verification, so its time tells neither
        // whether the name has an account nor which refusal it was.
        if (!bVerified)
            VerifyWithoutAccount(request.strArgument);
        RefuseLogin(*refusal);
        return;
    }
    m_strCurrentDir.assign(1, '/'); // the virtual root
    m_bLoggedIn = true;
    SendReply(Reply::LOGGED_IN);
}

// A password that logged this account in a moment ago is known without a
// new verification; a verified one is remembered.
bool CCommandSocket::PasswordAccepted(const CUser& user, const std::string& strPassword, bool& bVerified)
{
    CLoginCache& cache = m_Host.LoginCache();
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
void CCommandSocket::RefuseLogin(ELoginFailure eReason)
{
    m_Host.LoginFailed(m_strUserName, m_strPeerAddress, eReason);
    int32_t nDelay = m_Host.GetFailedLoginDelay();
    if (nDelay > 0 && !Loop().Pause(std::chrono::milliseconds(nDelay)))
        return;
    SendReply(Reply::LOGIN_INCORRECT);
}

// QUIT and BYE answer 220, not the 221 that RFC 959 names: the farewell has
// always carried the greeting's code here, and clients close the connection
// on any positive reply to QUIT. Extended mode answers 221.
void CCommandSocket::OnQuit(const SCommandRequest&)
{
    SendReply(RfcReplies() ? Reply::GOODBYE_RFC : Reply::GOODBYE, m_Host.GetGoodbyeMessage().c_str());
    CloseAndQuit();
}

void CCommandSocket::OnHelp(const SCommandRequest& request)
{
    if (request.strArgument.empty()) {
        std::string strText = Reply::HELP_FIRST;
        for (const SCommandSet* pSet : EnabledCommandSets()) {
            for (const SCommand& command : pSet->commands)
                strText.append("\r\n").append(command.pVerb);
        }
        strText.append("\r\n").append(Reply::HELP_LAST);
        SendReply("%s", strText.c_str());
        return;
    }
    // A verb in any letter case, found as the dispatcher finds it.
    if (const SCommand* pCommand = FindCommand(UpperCaseAscii(request.strArgument)))
        SendReply(Reply::HELP_VERB, pCommand->pHelp);
    else
        SendReply(Reply::HELP_UNKNOWN, request.strArgument.c_str());
}

void CCommandSocket::OnNoop(const SCommandRequest&)
{
    SendReply(Reply::NOOP_OK);
}

void CCommandSocket::OnSyst(const SCommandRequest&)
{
    SendReply(Reply::SYSTEM_TYPE);
}

// Every transfer is binary whatever the client asks for.
void CCommandSocket::OnType(const SCommandRequest& request)
{
    SendReply(Reply::TYPE_SET, request.strArgument.c_str());
}

void CCommandSocket::OnRest(const SCommandRequest& request)
{
    int64_t nOffset = 0;
    if (!AllAsciiDigits(request.strArgument) || !ParseOffset(request.strArgument, nOffset)) {
        SendReply(Reply::INVALID_PARAMETER);
        return;
    }
    m_nRestartOffset = nOffset;
    SendReply(Reply::RESTARTING_AT, static_cast<long long>(nOffset));
}

// Extended mode doubles a quote inside the path, as RFC 959 asks.
void CCommandSocket::OnPwd(const SCommandRequest&)
{
    SendReply(Reply::CURRENT_DIRECTORY, (RfcReplies() ? QuotedPath(m_strCurrentDir) : m_strCurrentDir).c_str());
}

// CWD and CDUP: the dispatcher has found the new working directory.
void CCommandSocket::OnCwd(const SCommandRequest& request)
{
    m_strCurrentDir = request.strPlace;
    SendReply(Reply::CWD_OK, m_strCurrentDir.c_str());
}

// Answers 200 to every IPv4 client; the host is compared with the client's
// address only when a transfer connects to it. PORT names IPv4 addresses
// only: a client on IPv6 is told to use EPRT (RFC 2428).
void CCommandSocket::OnPort(const SCommandRequest& request)
{
    if (RefusedAfterEpsvAll())
        return;
    if (IsIPv6()) {
        SendReply(Reply::PORT_NEEDS_IPV4);
        return;
    }
    // Missing fields leave their part of the set-up as it was.
    ApplyPortArgument(request.strArgument, m_strDataHost, m_nDataPort);
    m_bPassiveMode = false;
    SendReply(Reply::PORT_OK);
}

// PASV names an IPv4 address: a client on IPv6 is told to use EPSV (RFC
// 2428). A server behind a router announces the configured passive address
// to clients from outside.
void CCommandSocket::OnPasv(const SCommandRequest&)
{
    if (RefusedAfterEpsvAll())
        return;
    if (IsIPv6()) {
        SendReply(Reply::PASV_NEEDS_IPV4);
        return;
    }
    if (!OpenPassiveSocket())
        return;
    // The address the client reached the server on (the balancer's, for a
    // client a balancer relays), unless it is announced otherwise.
    std::string strLocalAddress = m_Origin.strBalancerFront;
    if (!IsIPv4Address(strLocalAddress))
        GetLocalAddress(strLocalAddress);
    std::string strAddress =
        AnnouncedPassiveAddress(strLocalAddress, m_strPeerAddress, m_Host.Extensions().m_strPassiveAddress);
    for (char& c : strAddress) {
        if (c == '.')
            c = ',';
    }
    uint16_t nPort = m_pDataSocket->GetLocalPort();
    SendReply(Reply::PASSIVE_MODE, strAddress.c_str(), nPort / 256, nPort % 256);
    m_bPassiveMode = true;
}

// During a transfer: 426, then 226, and no completion or event follows.
void CCommandSocket::OnAbor(const SCommandRequest&)
{
    if (m_pDataSocket) {
        if (!m_pDataSocket->IsIdle())
            SendReply(Reply::ABOR_DATA_CLOSED);
        // Nothing more of the transfer may go out before the release runs.
        m_pDataSocket->Abort();
        m_Host.PostControl(CONTROL_RELEASE_DATA, m_pDataSocket->Id());
    }
    SendReply(Reply::ABOR_OK);
}
