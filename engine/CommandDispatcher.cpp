#include "engine/CommandTable.h"
#include "engine/ConnectThread.h"
#include "engine/Replies.h"
#include "engine/ServerEngine.h"
#include "engine/TransferSocket.h"
#include "common/AsciiText.h"

#include <cstdlib>

namespace {

const SCommandEntry* FindCommand(const std::string& strVerb)
{
    for (size_t nIndex = 0; nIndex < COMMAND_COUNT; ++nIndex) {
        if (strVerb == g_CommandTable[nIndex].pVerb)
            return &g_CommandTable[nIndex];
    }
    return nullptr;
}

bool IsLoginCommand(const SCommandEntry& entry)
{
    return entry.pHandler == &CCommandSocket::OnUser || entry.pHandler == &CCommandSocket::OnPass;
}

bool AllDigits(const std::string& strText)
{
    for (char c : strText) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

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

// A field of PORT: leading decimal digits, anything else reads as 0.
int32_t PortField(const std::string& strField)
{
    return static_cast<int32_t>(std::strtol(strField.c_str(), nullptr, 10));
}

} // namespace

CServerEngine& CCommandSocket::Engine() const
{
    return *m_pThread->m_pEngine;
}

CAccountStore& CCommandSocket::Store() const
{
    return Engine().m_AccountStore;
}

void CCommandSocket::ProcessCommand()
{
    std::string strVerb, strArgument;
    if (!GetCommand(strVerb, strArgument))
        return;
    const SCommandEntry* pEntry = FindCommand(strVerb);
    if (pEntry && pEntry->bArgumentRequired && strArgument.empty()) {
        SendReply(Reply::INVALID_PARAMETER_COUNT);
        return;
    }
    if (!pEntry) {
        SendReply(Reply::COMMAND_NOT_UNDERSTOOD);
        return;
    }
    if (!m_bLoggedIn && !IsLoginCommand(*pEntry)) {
        SendReply(Reply::PLEASE_LOGIN);
        return;
    }
    (this->*pEntry->pHandler)(strArgument);
}

void CCommandSocket::OnUser(const std::string& strArgument)
{
    m_strUserName = LowerCaseAscii(strArgument);
    m_bLoggedIn = false;
    std::string strPeerAddress;
    GetPeerAddress(strPeerAddress);
    Engine().NotifyUserName(ThreadId(), m_strUserName, strPeerAddress);
    SendReply(Reply::USER_OK);
}

void CCommandSocket::OnPass(const std::string& strArgument)
{
    if (m_bLoggedIn) {
        SendReply(Reply::LOGIN_WITH_USER_FIRST);
        return;
    }
    CUser user;
    if (!Store().GetUser(m_strUserName, user) || !PasswordAccepted(user, strArgument) || user.m_bAccountDisabled) {
        RefuseLogin();
        return;
    }
    m_strCurrentDir.assign(1, '/'); // the virtual root
    m_bLoggedIn = true;
    SendReply(Reply::LOGGED_IN);
}

// A password that logged this account in a moment ago is known without a
// new verification; a verified one is remembered.
bool CCommandSocket::PasswordAccepted(const CUser& user, const std::string& strPassword)
{
    CLoginCache& cache = Engine().m_LoginCache;
    if (user.m_strPassword.empty() || cache.Contains(user.m_strName, user.m_strPassword, strPassword))
        return true;
    if (!user.CheckPassword(strPassword))
        return false;
    cache.Add(user.m_strName, user.m_strPassword, strPassword);
    return true;
}

// The refusal comes after a pause, so a connection can try one password per
// pause however cheap the check was. The pause holds up this connection
// only, and a quit (server stop, kick) ends it at once, without the reply.
void CCommandSocket::RefuseLogin()
{
    int32_t nDelay = Engine().GetFailedLoginDelay();
    if (nDelay > 0 && !Loop().Pause(std::chrono::milliseconds(nDelay)))
        return;
    SendReply(Reply::LOGIN_INCORRECT);
}

void CCommandSocket::OnQuit(const std::string&)
{
    SendReply(Reply::GOODBYE, Engine().GetGoodbyeMessage().c_str());
    CloseAndQuit();
}

void CCommandSocket::OnHelp(const std::string& strArgument)
{
    if (strArgument.empty()) {
        std::string strText = Reply::HELP_FIRST;
        for (size_t nIndex = 0; nIndex < COMMAND_COUNT; ++nIndex)
            strText.append("\r\n").append(g_CommandTable[nIndex].pVerb);
        strText.append("\r\n").append(Reply::HELP_LAST);
        SendReply("%s", strText.c_str());
        return;
    }
    for (size_t nIndex = 0; nIndex < COMMAND_COUNT; ++nIndex) {
        if (EqualsNoCase(strArgument, g_CommandTable[nIndex].pVerb)) {
            SendReply(Reply::HELP_VERB, g_CommandTable[nIndex].pHelp);
            return;
        }
    }
    SendReply(Reply::HELP_UNKNOWN, strArgument.c_str());
}

void CCommandSocket::OnNoop(const std::string&)
{
    SendReply(Reply::NOOP_OK);
}

void CCommandSocket::OnSyst(const std::string&)
{
    SendReply(Reply::SYSTEM_TYPE);
}

void CCommandSocket::OnType(const std::string& strArgument)
{
    SendReply(Reply::TYPE_SET, strArgument.c_str());
}

void CCommandSocket::OnRest(const std::string& strArgument)
{
    int64_t nOffset = 0;
    if (!AllDigits(strArgument) || !ParseOffset(strArgument, nOffset)) {
        SendReply(Reply::INVALID_PARAMETER);
        return;
    }
    m_nRestartOffset = nOffset;
    SendReply(Reply::RESTARTING_AT, static_cast<long long>(nOffset));
}

void CCommandSocket::OnPwd(const std::string&)
{
    SendReply(Reply::CURRENT_DIRECTORY, m_strCurrentDir.c_str());
}

void CCommandSocket::OnCwd(const std::string& strArgument)
{
    int32_t nResult = Store().ChangeDirectory(m_strUserName, m_strCurrentDir, strArgument);
    if (nResult == PATH_OK) {
        SendReply(Reply::CWD_OK, m_strCurrentDir.c_str());
        return;
    }
    std::string strPath = CAccountStore::NormalizePath(m_strCurrentDir, strArgument);
    SendReply(nResult == PATH_DENIED ? Reply::CWD_DENIED : Reply::CWD_NOT_FOUND, strPath.c_str());
}

void CCommandSocket::OnCdup(const std::string&)
{
    OnCwd("..");
}

void CCommandSocket::OnPort(const std::string& strArgument)
{
    std::vector<std::string> fields;
    size_t nStart = 0;
    for (;;) {
        size_t nComma = strArgument.find(',', nStart);
        fields.push_back(strArgument.substr(nStart, nComma - nStart));
        if (nComma == std::string::npos)
            break;
        nStart = nComma + 1;
    }
    // Missing fields leave their part of the set-up as it was.
    if (fields.size() >= 4)
        m_strDataHost.assign(fields[0]).append(".").append(fields[1]).append(".").append(fields[2]).append(".").append(fields[3]);
    if (fields.size() >= 5)
        m_nDataPort = PortField(fields[4]) * 256;
    if (fields.size() >= 6)
        m_nDataPort += PortField(fields[5]);
    m_bPassiveMode = false;
    SendReply(Reply::PORT_OK);
}

void CCommandSocket::OnPasv(const std::string&)
{
    ReleaseDataSocket();
    m_pDataSocket = std::make_unique<CTransferSocket>(this, TRANSFER_NONE);
    if (!m_pDataSocket->ListenPassive()) {
        ReleaseDataSocket();
        SendReply(Reply::PASSIVE_SOCKET_FAILED);
        return;
    }
    std::string strLocalAddress, strIgnored;
    uint16_t nPort = 0;
    GetLocalAddress(strLocalAddress);
    m_pDataSocket->GetLocalAddress(strIgnored, &nPort);
    for (char& c : strLocalAddress) {
        if (c == '.')
            c = ',';
    }
    SendReply(Reply::PASSIVE_MODE, strLocalAddress.c_str(), nPort / 256, nPort % 256);
    m_bPassiveMode = true;
}

void CCommandSocket::OnAbor(const std::string&)
{
    if (m_pDataSocket) {
        if (m_pDataSocket->m_nState != STATE_IDLE)
            SendReply(Reply::ABOR_DATA_CLOSED);
        // Nothing more of the transfer may go out before the release runs.
        m_pDataSocket->Abort();
        m_pThread->PostControl(CONTROL_RELEASE_DATA, m_pDataSocket->Id());
    }
    SendReply(Reply::ABOR_OK);
}
