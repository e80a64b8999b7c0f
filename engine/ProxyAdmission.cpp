#include "engine/ProxyAdmission.h"

#include "engine/ExtensionConfig.h"
#include "engine/FormatText.h"
#include "engine/ProxyHeader.h"
#include "engine/Replies.h"
#include "filter/AddressFilter.h"
#include "platform/AsyncSocket.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>

namespace {

// A wait is cut into slices this long, so that a thread told to quit
// stops waiting soon.
constexpr auto WAIT_SLICE = std::chrono::milliseconds(100);
constexpr size_t LONGEST_HEADER = CProxyHeaderReader::V2_PREAMBLE + CProxyHeaderReader::V2_MAX_ADDRESS_BLOCK;

enum class EHeaderWait
{
    Complete,
    Invalid,
    ClosedAtOnce, // closed before its first byte
    ClosedWithin, // closed part-way through the header
    TimedOut,
    Failed,
};

// Peeks at what has arrived, gives the reader what it asks for and takes
// exactly that much off the connection: the bytes after the header stay
// for whoever reads the connection next.
EHeaderWait WaitForHeader(int hSocket, CProxyHeaderReader& reader, std::chrono::steady_clock::time_point deadline,
                          const std::function<bool()>& IsQuitRequested, int& nError)
{
    char buffer[LONGEST_HEADER];
    bool bAnyByte = false;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || (IsQuitRequested && IsQuitRequested()))
            return EHeaderWait::TimedOut;
        const auto slice = std::min<std::chrono::milliseconds>(
            WAIT_SLICE, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        const int64_t nPeeked = CAsyncSocket::PeekWithin(hSocket, buffer, sizeof buffer, slice, nError);
        if (nPeeked < 0) {
            if (nError == EWOULDBLOCK || nError == EINTR)
                continue;
            return EHeaderWait::Failed;
        }
        if (nPeeked == 0)
            return bAnyByte ? EHeaderWait::ClosedWithin : EHeaderWait::ClosedAtOnce;
        bAnyByte = true;
        const size_t nTaken = reader.Feed(buffer, static_cast<size_t>(nPeeked));
        (void)CAsyncSocket::ReceiveAtOnce(hSocket, buffer, nTaken);
        if (reader.State() == CProxyHeaderReader::EState::Complete)
            return EHeaderWait::Complete;
        if (reader.State() == CProxyHeaderReader::EState::Invalid)
            return EHeaderWait::Invalid;
    }
}

// Why a header that did not come whole is refused.
std::string WaitFault(EHeaderWait eWait, const CProxyHeaderReader& reader, int nError)
{
    switch (eWait) {
    case EHeaderWait::Invalid:
        return FormatText(TraceText::PROXY_HEADER_INVALID, reader.Fault());
    case EHeaderWait::ClosedAtOnce:
    case EHeaderWait::ClosedWithin:
        return TraceText::PROXY_HEADER_CUT;
    case EHeaderWait::Failed:
        return FormatText(TraceText::PROXY_HEADER_FAILED, SystemErrorText(nError).c_str());
    case EHeaderWait::TimedOut:
    case EHeaderWait::Complete:
        break;
    }
    return FormatText(TraceText::PROXY_HEADER_MISSING, static_cast<long long>(PROXY_HEADER_WAIT.count()));
}

SProxyAdmission Refusal(std::string strReason)
{
    SProxyAdmission admission;
    admission.eResult = EProxyAdmission::Refused;
    admission.strReason = std::move(strReason);
    return admission;
}

// A client that is no balancer may still send a header, as a balancer
// would; one already there when the connection is taken is refused (a
// later one reaches the control channel as an unknown command).
SProxyAdmission AdmitDirectClient(int hSocket, const std::string& strPeer)
{
    char buffer[LONGEST_HEADER];
    int nError = 0;
    const int64_t nPeeked =
        CAsyncSocket::PeekWithin(hSocket, buffer, sizeof buffer, std::chrono::milliseconds(0), nError);
    if (nPeeked > 0 && CProxyHeaderReader::BeginsWithHeader(buffer, static_cast<size_t>(nPeeked)))
        return Refusal(TraceText::PROXY_HEADER_UNLISTED);
    SProxyAdmission admission;
    admission.origin.strClient = strPeer;
    return admission;
}

} // namespace

bool IsTrustedBalancer(const SConfiguration& configuration, const std::string& strAddress)
{
    return CAddressFilter::AnyMatches(configuration.m_ProxyProtocolFrom, strAddress);
}

SProxyAdmission AdmitControlConnection(int hSocket, const std::string& strPeer, const SConfiguration& configuration,
                                       const std::function<bool()>& IsQuitRequested)
{
    if (!IsTrustedBalancer(configuration, strPeer))
        return AdmitDirectClient(hSocket, strPeer);
    CProxyHeaderReader reader;
    int nError = 0;
    const EHeaderWait eWait =
        WaitForHeader(hSocket, reader, std::chrono::steady_clock::now() + PROXY_HEADER_WAIT, IsQuitRequested, nError);
    SProxyAdmission admission;
    // A check that only connects closes at once; one with the header says
    // LOCAL.
    if (eWait == EHeaderWait::ClosedAtOnce ||
        (eWait == EHeaderWait::Complete && reader.Command() == CProxyHeaderReader::ECommand::Local)) {
        admission.eResult = EProxyAdmission::HealthCheck;
        return admission;
    }
    if (eWait != EHeaderWait::Complete)
        return Refusal(WaitFault(eWait, reader, nError));
    admission.origin.strBalancer = strPeer;
    if (reader.Command() == CProxyHeaderReader::ECommand::Relayed) {
        admission.origin.strClient = reader.SourceAddress();
        admission.origin.strBalancerFront = reader.DestinationAddress();
    } else {
        // UNKNOWN: the balancer cannot say; the connection is its own.
        admission.origin.strClient = strPeer;
    }
    return admission;
}

bool ReadDataConnectionClient(int hSocket, std::string& strClient, std::string& strReason)
{
    CProxyHeaderReader reader;
    int nError = 0;
    const EHeaderWait eWait =
        WaitForHeader(hSocket, reader, std::chrono::steady_clock::now() + PROXY_HEADER_WAIT, nullptr, nError);
    if (eWait != EHeaderWait::Complete) {
        strReason = WaitFault(eWait, reader, nError);
        return false;
    }
    if (reader.Command() != CProxyHeaderReader::ECommand::Relayed) {
        strReason = TraceText::PROXY_HEADER_UNNAMED;
        return false;
    }
    strClient = reader.SourceAddress();
    return true;
}

bool IsSessionDataPeer(int hAccepted, const std::string& strPeer, const SClientOrigin& origin,
                       const SConfiguration& configuration, std::string& strRefusal)
{
    if (strPeer == origin.strClient)
        return true;
    if (!origin.IsRelayed() || strPeer != origin.strBalancer) {
        strRefusal = FormatText(TraceText::PASSIVE_INTRUDER, strPeer.c_str());
        return false;
    }
    if (!configuration.m_bProxyProtocolOnData)
        return true;
    std::string strClient, strReason;
    if (!ReadDataConnectionClient(hAccepted, strClient, strReason)) {
        strRefusal = FormatText(TraceText::PASSIVE_HEADER_REFUSED, strPeer.c_str(), strReason.c_str());
        return false;
    }
    if (strClient != origin.strClient) {
        strRefusal = FormatText(TraceText::PASSIVE_RELAYED_INTRUDER, strClient.c_str(), strPeer.c_str());
        return false;
    }
    return true;
}
