#pragma once
#include "engine/TransferSocket.h"
#include "platform/ClosingSockets.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CConnectionContext;
class CMessageLoop;
class CTransferOwner;

// The data connection of one control connection: its set-up (PORT, PASV,
// EPSV, EPRT, REST), used up by the next transfer, and the data socket of
// the current transfer with its TLS. Made by PASV or EPSV, or by a transfer
// command after PORT or EPRT; released when the transfer is over. Lives on
// the connection thread.
class CDataConnection
{
public:
    CDataConnection(CMessageLoop& loop, CConnectionContext& context, CTransferOwner& owner);
    ~CDataConnection();
    CDataConnection(const CDataConnection&) = delete;
    CDataConnection& operator=(const CDataConnection&) = delete;

    // PASV and EPSV: a listener on the control connection's local address
    // (every address of its network protocol when that is ""), in the
    // configured range of ports. FALSE when none could be opened; what was
    // set up before is gone either way.
    bool ListenPassive(const std::string& strLocalAddress, bool bIPv6);
    // The port the listener has; the passive mode is in force once the
    // reply that names it has gone out.
    uint16_t PassivePort() const;
    void SetPassive() { m_bPassiveMode = true; }
    // PORT's argument; fields missing leave their part of the set-up as it
    // was.
    void SetPort(const std::string& strArgument);
    // EPRT's address and port.
    void SetActive(const std::string& strHost, uint16_t nPort);
    void SetRestartOffset(int64_t nOffset) { m_nRestartOffset = nOffset; }
    // After EPSV ALL only EPSV sets up data connections.
    void SetEpsvAll() { m_bEpsvAll = true; }
    bool IsEpsvAll() const { return m_bEpsvAll; }
    // A PORT or a PASV since the last transfer.
    bool IsSetUp() const;

    // A transfer command: the waiting passive socket takes it, or an active
    // connection is made to the client. FALSE with the refusal replied; the
    // caller releases the connection then.
    bool Start(ETransferKind eKind, const std::string& strData, bool bAppend);
    // A transfer is under way, or its connection attempt has failed.
    bool IsBusy() const;
    // ABOR: stops a transfer at once and asks for the socket's release.
    void Abort();

    // Finished TLS data connections kept for the client's close_notify, at
    // most: a client that never answers holds no more descriptors.
    static constexpr size_t MAX_CLOSING = 4;

    // Releases the data socket only if it is still the one with this id.
    void Release(uint64_t nDataSocketId);
    // Releases the data socket, and with it the set-up.
    void Release();
    // Forgets the data socket and the set-up, whether or not there is a
    // socket (a new USER).
    void Forget();

private:
    std::unique_ptr<CTransferSocket> NewSocket(ETransferKind eKind);
    void ClearSetUp();

    CMessageLoop& m_Loop;
    CConnectionContext& m_Context;
    CTransferOwner& m_Owner;

    bool m_bPassiveMode = false;
    int32_t m_nDataPort = -1;
    std::string m_strDataHost;
    int64_t m_nRestartOffset = 0;
    bool m_bEpsvAll = false;
    // Before the socket: outlives it.
    CClosingSockets m_Closing;
    std::unique_ptr<CTransferSocket> m_pSocket;
};
