// Any bytes as a client's control connection: cut into lines as they
// arrive, each line parsed as the dispatcher parses it, its argument taken
// as EPRT, PORT and a path would take it. Nothing may crash or hang, and
// what reaches a reply or the trace holds no control byte.
#include "accounts/AccountStore.h"
#include "common/AsciiText.h"
#include "engine/CommandLine.h"
#include "engine/ExtendedAddress.h"
#include "engine/FormatText.h"
#include "engine/LineAssembler.h"
#include "engine/PortArgument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

void CheckLine(const std::string& strLine)
{
    Require(!strLine.empty() && strLine.size() <= CLineAssembler::MAX_LINE_LENGTH);
    Require(strLine.find("\r\n") == std::string::npos && strLine.find('\0') == std::string::npos);

    SCommandLine command;
    if (ParseCommandLine(strLine, command)) {
        Require(!command.strVerb.empty() && command.strVerb.find_first_of(" \t") == std::string::npos);
        Require(UpperCaseAscii(command.strVerb) == command.strVerb);
    }
    if (command.strVerb == "PASS" && !command.strArgument.empty())
        Require(command.strTraced == "PASS " + std::string(command.strArgument.size(), '*'));
    // What the trace and a reply echoing the argument show.
    Require(!HasControlByte(EscapedTraceText(command.strTraced)));
    Require(!HasControlByte(PrintableReply("501 Unknown command " + command.strArgument)));

    SExtendedAddress address;
    if (ParseExtendedAddress(command.strArgument, address) == EExtendedAddress::Valid)
        Require(address.nPort > 0 && (address.nProtocol == 1 || address.nProtocol == 2) && !address.strAddress.empty());
    std::string strHost = "127.0.0.1";
    int32_t nPort = -1;
    ApplyPortArgument(command.strArgument, strHost, nPort);

    // A virtual path: absolute, no empty, "." or ".." segment, and the same
    // when normalised again.
    const std::string strPath = CAccountStore::NormalizePath("/current/dir", command.strArgument);
    Require(!strPath.empty() && strPath[0] == '/');
    Require(strPath == "/" || strPath.back() != '/');
    Require(strPath.find("//") == std::string::npos && strPath.find('\\') == std::string::npos);
    Require((strPath + "/").find("/./") == std::string::npos && (strPath + "/").find("/../") == std::string::npos);
    Require(CAccountStore::NormalizePath("/", strPath) == strPath);
}

} // namespace

// The first byte sets the size of the chunks the rest arrives in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    const size_t nChunk = 1 + pData[0] % 64;
    const char* pBytes = reinterpret_cast<const char*>(pData + 1);
    const size_t nBytes = nSize - 1;
    CLineAssembler lines;
    std::string strLine;
    for (size_t nAt = 0; nAt < nBytes; nAt += nChunk) {
        lines.AppendChunk(pBytes + nAt, std::min(nChunk, nBytes - nAt));
        for (;;) {
            const CLineAssembler::EResult eResult = lines.Next(strLine);
            if (eResult == CLineAssembler::EResult::None)
                break;
            if (eResult == CLineAssembler::EResult::Line)
                CheckLine(strLine);
        }
    }
    return 0;
}
