#pragma once
#include <cstdint>
#include <string>

class CTlsSession;

// How the data connections of a control connection are protected (PROT):
// with PROT P the control connection's TLS session, whose context a data
// connection's session must use and which it may have to resume; null with
// PROT C.
struct SDataProtection
{
    const CTlsSession* pControlSession = nullptr;
    bool bMustResume = false; // TlsRequireSessionReuse
};

// What a data socket knows of the control connection that owns it: where
// its replies go, how its end is reported, who the client is and how its
// transfers are protected. (Its bytes, its outcome and its trace lines go
// to the connection's context directly.) The control socket is the one
// implementation; every call comes from the connection's thread.
class CTransferOwner
{
public:
    // A reply of the data channel (150, 226, 4xx) on the control connection.
    virtual void TransferReply(const char* pReply) = 0;
    // The data socket with this id is done: release it once the current
    // notification has returned.
    virtual void TransferEnded(uint64_t nDataSocketId) = 0;
    // Whether a data connection from this address is the client's own.
    virtual bool IsClientAddress(const std::string& strAddress) const = 0;
    // Whether the connection a passive port took from strPeer is the
    // client's (through its balancer, when one relays it); FALSE with the
    // trace line of its refusal.
    virtual bool AdmitsPassivePeer(int hAccepted, const std::string& strPeer, std::string& strRefusal) = 0;
    // Asked when a transfer begins on its connection.
    virtual SDataProtection DataProtection() const = 0;

protected:
    ~CTransferOwner() = default;
};
