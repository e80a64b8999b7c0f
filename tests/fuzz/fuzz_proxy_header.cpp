// Any bytes at the start of a connection from a balancer: the PROXY header
// reader must neither crash nor read past the header, give the same outcome
// however the bytes are cut into chunks, and name only addresses that,
// written again as a header of either version, read the same.
#include "engine/ProxyHeader.h"
#include "platform/AddressText.h"
#include "tests/support/ProxyHeaderBytes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>

namespace {

using EState = CProxyHeaderReader::EState;
using ECommand = CProxyHeaderReader::ECommand;

// The byte count is part of the outcome, so two readings that agree on state and addresses but
// stop at different places still compare unequal. make_tuple stores values, not references, so the
// result outlives the reader in ReadInTwo.
auto OutcomeOf(const CProxyHeaderReader& reader, size_t nTaken)
{
    return std::make_tuple(reader.State(), reader.Command(), reader.SourceAddress(), reader.SourcePort(),
                           reader.DestinationAddress(), reader.DestinationPort(), nTaken);
}

// nCut must not exceed the size of strBytes, or the second length wraps round. The second Feed
// runs even when the first has settled the header, so a finished reader must take nothing more.
auto ReadInTwo(const std::string& strBytes, size_t nCut)
{
    CProxyHeaderReader reader;
    size_t nTaken = reader.Feed(strBytes.data(), nCut);
    nTaken += reader.Feed(strBytes.data() + nCut, strBytes.size() - nCut);
    return OutcomeOf(reader, nTaken);
}

void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

// Both addresses must be of one family, which picks TCP4 or TCP6 and the matching AF_ constant.
void CheckRewritten(const CProxyHeaderReader& reader)
{
    const bool bIPv4 = IsIPv4Address(reader.SourceAddress());
    Check(bIPv4 ? IsIPv4Address(reader.DestinationAddress())
                : IsIPv6Address(reader.SourceAddress()) && IsIPv6Address(reader.DestinationAddress()));
    const std::string strRewritten[] = {
        ProxyHeaderBytes::V1Line(bIPv4 ? "TCP4" : "TCP6", reader.SourceAddress(), reader.DestinationAddress(),
                                 reader.SourcePort(), reader.DestinationPort()),
        ProxyHeaderBytes::V2Proxy(bIPv4 ? AF_INET : AF_INET6, reader.SourceAddress(), reader.DestinationAddress(),
                                  reader.SourcePort(), reader.DestinationPort()),
    };
    for (const std::string& strHeader : strRewritten) {
        CProxyHeaderReader again;
        const size_t nTaken = again.Feed(strHeader.data(), strHeader.size());
        // The same nTaken goes to both sides on purpose: a rewritten header may differ in length
        // from the one received, so only state, command, addresses and ports are compared.
        Check(OutcomeOf(again, nTaken) == OutcomeOf(reader, nTaken));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strBytes(reinterpret_cast<const char*>(pData), nSize);
    CProxyHeaderReader reader;
    const size_t nTaken = reader.Feed(strBytes.data(), strBytes.size());
    Check(nTaken <= nSize && nTaken <= CProxyHeaderReader::V2_PREAMBLE + CProxyHeaderReader::V2_MAX_ADDRESS_BLOCK);
    // A reader still waiting for more must have taken all it was given.
    Check(reader.State() != EState::Reading || nTaken == nSize);
    Check(reader.State() != EState::Complete || reader.Length() == nTaken);
    // A fault text is present exactly when the state is Invalid.
    Check((reader.State() == EState::Invalid) == (reader.Fault()[0] != '\0'));

    const auto whole = OutcomeOf(reader, nTaken);
    // With 40 bytes and a header of 28, the cuts are 1, 20 and 27; the last leaves the header's
    // final byte to arrive with the data behind it. Empty input skips the cut at 1.
    for (size_t nCut : {size_t{1}, nSize / 2, nTaken > 0 ? nTaken - 1 : 0}) {
        if (nCut <= nSize)
            Check(ReadInTwo(strBytes, nCut) == whole);
    }
    if (reader.State() == EState::Complete && reader.Command() == ECommand::Relayed)
        CheckRewritten(reader);
    return 0;
}
