// Any bytes as security.dat: the reader must neither crash nor hang, and what
// it keeps must write back to bytes that read the same again.
#include "filter/AddressFilter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::string strData(reinterpret_cast<const char*>(pData), nSize);
    std::vector<std::string> blocked, allowed;
    CAddressFilter::ParseLists(strData, blocked, allowed);

    std::string strWritten = CAddressFilter::FormatLists(blocked, allowed);
    std::vector<std::string> blockedAgain, allowedAgain;
    if (!CAddressFilter::ParseLists(strWritten, blockedAgain, allowedAgain) || blockedAgain != blocked ||
        allowedAgain != allowed)
        std::abort();
    for (const std::string& strPattern : blocked)
        CAddressFilter::PatternMatches(strPattern, "192.168.1.20");
    return 0;
}
