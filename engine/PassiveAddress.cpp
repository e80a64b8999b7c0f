#include "engine/PassiveAddress.h"

#include "platform/AddressText.h"

std::string AnnouncedPassiveAddress(const std::string& strLocalAddress, const std::string& strClientAddress,
                                    const std::string& strPassiveAddress)
{
    if (strPassiveAddress.empty() || IsPrivateIPv4Address(strClientAddress))
        return strLocalAddress;
    return strPassiveAddress;
}
