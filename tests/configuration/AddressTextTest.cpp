/*
 * Checks the helpers that classify IP addresses given as text and rewrite them in other spellings.
 * Two tables run each text through several helpers at once, so a text that one of them accepts is
 * also checked against the others. Texts that are no address go through the same calls and must be
 * turned down by all of them.
 */
#include "platform/AddressText.h"

#include <gtest/gtest.h>

TEST(AddressText, TellsAddressFamiliesAndPrivateNetworks)
{
    struct
    {
        const char* pText;
        bool bIPv4, bIPv6, bPrivate;
    } cases[] = {
        {"192.0.2.7", true, false, false},      {"10.1.2.3", true, false, true},
        {"172.16.0.1", true, false, true},      {"172.31.255.255", true, false, true},
        {"172.32.0.1", true, false, false},     {"172.15.255.255", true, false, false},
        {"192.168.1.20", true, false, true},    {"127.0.0.1", true, false, true},
        {"169.254.3.4", true, false, true},     {"100.64.0.1", true, false, false},
        {"8.8.8.8", true, false, false},        {"::ffff:192.168.1.20", false, true, true},
        {"::ffff:8.8.8.8", false, true, false}, {"::1", false, true, false},
        {"2001:db8::7", false, true, false},    {"::", false, true, false},
        {"1.2.3", false, false, false},         {"1.2.3.4.5", false, false, false},
        {"256.1.1.1", false, false, false},     {" 1.2.3.4", false, false, false},
        {"host.example", false, false, false},  {"", false, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pText);
        EXPECT_EQ(IsIPv4Address(test.pText), test.bIPv4);
        EXPECT_EQ(IsIPv6Address(test.pText), test.bIPv6);
        EXPECT_EQ(IsPrivateIPv4Address(test.pText), test.bPrivate);
    }
}

TEST(AddressText, WritesAddressesInTheirUsualFormsAndTellsUnspecifiedOnes)
{
    const struct
    {
        const char* pText;
        const char* pCanonical; // null: no address
        bool bUnspecified;
    } cases[] = {
        {"2001:DB8:0:0::7", "2001:db8::7", false},
        {"0:0:0:0:0:0:0:1", "::1", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"::", "::", true},
        {"0:0::0", "::", true},
        {"0.0.0.0", "0.0.0.0", true},
        {"::1%lo", nullptr, false},
        {"nowhere", nullptr, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pText);
        // Made anew for each row, so a result left from the row before cannot pass for this one.
        std::string strCanonical;
        EXPECT_EQ(CanonicalAddressText(test.pText, strCanonical), test.pCanonical != nullptr);
        if (test.pCanonical) {
            EXPECT_EQ(strCanonical, test.pCanonical);
        }
        // Also asked of texts that are no address, for which the answer must be false.
        EXPECT_EQ(IsUnspecifiedAddress(test.pText), test.bUnspecified);
    }
    // The order matters: usual form, all eight groups without leading zeros, then all groups with
    // four digits.
    EXPECT_EQ(AddressTextForms("2001:db8::7"), (std::vector<std::string>{"2001:db8::7", "2001:db8:0:0:0:0:0:7",
                                                                         "2001:0db8:0000:0000:0000:0000:0000:0007"}));
    EXPECT_EQ(AddressTextForms("::ffff:10.0.0.5"),
              (std::vector<std::string>{"::ffff:10.0.0.5", "0:0:0:0:0:ffff:a00:5",
                                        "0000:0000:0000:0000:0000:ffff:0a00:0005", "10.0.0.5"}));
    EXPECT_EQ(AddressTextForms("192.0.2.7"), (std::vector<std::string>{"192.0.2.7"}));
}
