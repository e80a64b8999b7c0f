#include "platform/AddressText.h"

#include <gtest/gtest.h>

TEST(AddressText, TellsAddressFamiliesAndPrivateNetworks)
{
    struct
    {
        const char* pText;
        bool bIPv4, bIPv6, bPrivate;
    } cases[] = {
        {"192.0.2.7", true, false, false},   {"10.1.2.3", true, false, true},
        {"172.16.0.1", true, false, true},   {"172.31.255.255", true, false, true},
        {"172.32.0.1", true, false, false},  {"172.15.255.255", true, false, false},
        {"192.168.1.20", true, false, true}, {"127.0.0.1", true, false, true},
        {"169.254.3.4", true, false, true},  {"100.64.0.1", true, false, false},
        {"8.8.8.8", true, false, false},     {"::ffff:192.168.1.20", false, true, true},
        {"::ffff:8.8.8.8", false, true, false}, {"::1", false, true, false},
        {"2001:db8::7", false, true, false}, {"::", false, true, false},
        {"1.2.3", false, false, false},      {"1.2.3.4.5", false, false, false},
        {"256.1.1.1", false, false, false},  {" 1.2.3.4", false, false, false},
        {"host.example", false, false, false}, {"", false, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pText);
        EXPECT_EQ(IsIPv4Address(test.pText), test.bIPv4);
        EXPECT_EQ(IsIPv6Address(test.pText), test.bIPv6);
        EXPECT_EQ(IsPrivateIPv4Address(test.pText), test.bPrivate);
    }
}
