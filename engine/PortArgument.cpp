#include "engine/PortArgument.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr int64_t BYTE_VALUES = 256;

// Leading decimal digits (after an optional sign), held to 32 bits; anything
// else reads as 0.
int64_t PortField(const std::string& strField)
{
    const long long nValue = std::strtoll(strField.c_str(), nullptr, 10);
    return std::clamp<long long>(nValue, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int32_t HeldTo32Bits(int64_t nValue)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(nValue, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::vector<std::string> SplitAtCommas(const std::string& strText)
{
    std::vector<std::string> fields;
    size_t nStart = 0;
    for (;;) {
        size_t nComma = strText.find(',', nStart);
        fields.push_back(strText.substr(nStart, nComma - nStart));
        if (nComma == std::string::npos)
            return fields;
        nStart = nComma + 1;
    }
}

} // namespace

void ApplyPortArgument(const std::string& strArgument, std::string& strHost, int32_t& nPort)
{
    const std::vector<std::string> fields = SplitAtCommas(strArgument);
    if (fields.size() >= 4)
        strHost.assign(fields[0]).append(".").append(fields[1]).append(".").append(fields[2]).append(".").append(
            fields[3]);
    if (fields.size() >= 5)
        nPort = HeldTo32Bits(PortField(fields[4]) * BYTE_VALUES);
    if (fields.size() >= 6)
        nPort = HeldTo32Bits(int64_t{nPort} + PortField(fields[5]));
}
