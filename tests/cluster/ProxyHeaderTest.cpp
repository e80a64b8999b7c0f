// The PROXY header reader on its own: the headers HAProxy writes, the ways a
// header can be wrong, and where reading stops.
#include "engine/ProxyHeader.h"
#include "tests/support/ProxyHeaderBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using EState = CProxyHeaderReader::EState;
using ECommand = CProxyHeaderReader::ECommand;
using namespace ProxyHeaderBytes;

// What a reader made of some bytes, in one value to compare.
struct Outcome
{
    EState eState;
    ECommand eCommand;
    std::string strSource;
    unsigned nSourcePort;
    std::string strDestination;
    unsigned nDestinationPort;
    size_t nTaken;

    // The defaulted comparison covers every field, so a right address with a wrong byte count
    // still fails the test.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest prints a value through this operator when a comparison fails. The two enums appear as
// their numbers, because a scoped enum has no text output of its own.
std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "state " << static_cast<int>(o.eState) << " command " << static_cast<int>(o.eCommand) << " "
               << o.strSource << ":" << o.nSourcePort << " -> " << o.strDestination << ":" << o.nDestinationPort
               << " taken " << o.nTaken;
}

// Copies what the reader reports at this moment. The byte count has to come from the caller, since
// it is the sum of what Feed returned and depends on how the bytes were cut into chunks.
Outcome OutcomeOf(const CProxyHeaderReader& reader, size_t nTaken)
{
    return {reader.State(),
            reader.Command(),
            reader.SourceAddress(),
            reader.SourcePort(),
            reader.DestinationAddress(),
            reader.DestinationPort(),
            nTaken};
}

// All bytes in one chunk.
Outcome ReadWhole(const std::string& strBytes, CProxyHeaderReader& reader)
{
    // Feed runs while the arguments are evaluated, before the body of OutcomeOf asks the reader
    // for its state. The reader is passed by reference, so the outcome shows it after the bytes
    // went in.
    return OutcomeOf(reader, reader.Feed(strBytes.data(), strBytes.size()));
}

// Uses a fresh reader, because one that has completed or refused a header takes no further bytes.
Outcome ReadWhole(const std::string& strBytes)
{
    CProxyHeaderReader reader;
    return ReadWhole(strBytes, reader);
}

// One byte per chunk, as a slow network may deliver them.
Outcome ReadByteByByte(const std::string& strBytes)
{
    CProxyHeaderReader reader;
    // Adds up what the single calls took. For a header without trailing bytes the sum must equal
    // the count of the one-chunk read, so a reader that dropped or counted a byte twice at a chunk
    // border would show here.
    size_t nTaken = 0;
    for (char c : strBytes)
        nTaken += reader.Feed(&c, 1);
    return OutcomeOf(reader, nTaken);
}

// The outcome of a header that names both ends of the connection. Addresses are given in the text
// the reader reports, which can differ from the text that was sent.
Outcome Relayed(const std::string& strSource, unsigned nSourcePort, const std::string& strDestination,
                unsigned nDestinationPort, size_t nTaken)
{
    return {EState::Complete, ECommand::Relayed, strSource, nSourcePort, strDestination, nDestinationPort, nTaken};
}

// The outcome of a header that is accepted but yields no addresses, for the commands Local and
// Unnamed. Both addresses must then be empty and both ports 0, even where the header carried some.
Outcome Complete(ECommand eCommand, size_t nTaken)
{
    return {EState::Complete, eCommand, "", 0, "", 0, nTaken};
}

const std::string FTP_AFTER_HEADER = "USER anna\r\nPASS x\r\n";

// The same outcome whole, byte by byte, and with the client's first
// commands behind the header (which are not the reader's to take).
void ExpectRead(const std::string& strBytes, const Outcome& expected)
{
    EXPECT_EQ(ReadWhole(strBytes), expected);
    EXPECT_EQ(ReadByteByByte(strBytes), expected);
    // The expected count is the same as without the trailing commands, so the reader has to leave
    // them untaken for the caller.
    EXPECT_EQ(ReadWhole(strBytes + FTP_AFTER_HEADER), expected);
}

TEST(ProxyHeader, ReadsTheLinesOfVersion1)
{
    // The longest TCP6 line: 11 bytes for "PROXY TCP6 ", two addresses of 39, two ports of 5,
    // three spaces between them and CR LF make 11 + 78 + 10 + 3 + 2 = 104.
    const std::string strLongestTcp6 = V1Line("TCP6", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                                              "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", 65535, 65535);
    // UNKNOWN is three letters longer than TCP6, which brings the same fields to 107 bytes, the
    // most a version 1 line may have with its CR LF.
    const std::string strLongestUnknown =
        "PROXY UNKNOWN ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 65535 65535\r\n";
    const struct
    {
        const char* pName;
        std::string strBytes;
        // Addresses come back in their usual text whatever the sender wrote:
        // 2001:0DB8:0000:0000:0000:0000:0000:0007 is expected as 2001:db8::7. The count still goes
        // by the bytes sent, 64 in that case.
        Outcome expected;
    } cases[] = {
        {"TCP4", "PROXY TCP4 192.0.2.7 198.51.100.1 51234 21\r\n", Relayed("192.0.2.7", 51234, "198.51.100.1", 21, 44)},
        {"TCP4 at the limits", "PROXY TCP4 0.0.0.0 255.255.255.255 0 65535\r\n",
         Relayed("0.0.0.0", 0, "255.255.255.255", 65535, 44)},
        {"TCP6 in its usual text", "PROXY TCP6 2001:db8::7 2001:db8::1 4000 21\r\n",
         Relayed("2001:db8::7", 4000, "2001:db8::1", 21, 44)},
        {"TCP6 written long and in capitals", "PROXY TCP6 2001:0DB8:0000:0000:0000:0000:0000:0007 ::1 4000 21\r\n",
         Relayed("2001:db8::7", 4000, "::1", 21, 64)},
        {"TCP6 of the longest length", strLongestTcp6,
         Relayed("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", 65535,
                 104)},
        {"UNKNOWN alone", "PROXY UNKNOWN\r\n", Complete(ECommand::Unnamed, 15)},
        {"UNKNOWN with anything up to the line end", "PROXY UNKNOWN what\tever 1 2 3\r\n",
         Complete(ECommand::Unnamed, 31)},
        {"UNKNOWN of the longest length", strLongestUnknown, Complete(ECommand::Unnamed, 107)},
    };
    // Proves that the two long lines really sit at the limits. With a digit missing, the cases
    // would pass without testing the longest lengths.
    ASSERT_EQ(strLongestTcp6.size(), 104u);
    ASSERT_EQ(strLongestUnknown.size(), 107u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        ExpectRead(c.strBytes, c.expected);
    }
}

TEST(ProxyHeader, ReadsTheBinaryHeadersOfVersion2)
{
    // Two TLVs, each with one byte of type, two bytes of length with the high byte first, and the
    // value: 3 + 3 and 3 + 2 bytes, 11 in all. The sizes are passed to the constructor because the
    // text would otherwise end at the first zero byte.
    const std::string strTlvs = std::string("\x04\x00\x03xyz", 6) + std::string("\x05\x00\x02id", 5);
    // The IPv4 addresses and ports take 4 + 4 + 2 + 2 = 12 bytes, so 524 bytes of filler bring the
    // block to 536. The filler is no valid TLV list: read as one, its first length would be 0x0404
    // = 1028. The header must be accepted all the same, so what follows the addresses is skipped
    // unread.
    const std::string strLongest = V2Proxy(AF_INET, "192.0.2.7", "10.0.0.1", 1, 2,
                                           std::string(CProxyHeaderReader::V2_MAX_ADDRESS_BLOCK - 12, '\x04'));
    const struct
    {
        const char* pName;
        std::string strBytes;
        // The count is the fixed 16 bytes plus the block: 16 + 12 = 28 for IPv4, 16 + 36 = 52 for
        // IPv6 and 16 + 216 = 232 for a UNIX stream. In the first byte given to V2Header the high
        // half is the version and the low half the command, 0 for LOCAL and 1 for PROXY. UDP and
        // UNIX headers are taken whole but report no address.
        Outcome expected;
    } cases[] = {
        {"TCP over IPv4", V2Proxy(AF_INET, "192.0.2.7", "198.51.100.1", 51234, 21),
         Relayed("192.0.2.7", 51234, "198.51.100.1", 21, 28)},
        {"TCP over IPv6", V2Proxy(AF_INET6, "2001:db8::7", "2001:db8::1", 4000, 2121),
         Relayed("2001:db8::7", 4000, "2001:db8::1", 2121, 52)},
        {"an IPv4-mapped IPv6 client", V2Proxy(AF_INET6, "::ffff:192.0.2.7", "::1", 4000, 21),
         Relayed("::ffff:192.0.2.7", 4000, "::1", 21, 52)},
        {"TLVs after the addresses are skipped", V2Proxy(AF_INET, "192.0.2.7", "198.51.100.1", 1, 2, strTlvs),
         Relayed("192.0.2.7", 1, "198.51.100.1", 2, 28 + strTlvs.size())},
        {"the longest block", strLongest, Relayed("192.0.2.7", 1, "10.0.0.1", 2, 16 + 536)},
        {"LOCAL (a health check)", V2Header(0x20, 0x00, ""), Complete(ECommand::Local, 16)},
        {"LOCAL ignores its family and its addresses", V2Header(0x20, 0xFF, std::string(12, '\x01')),
         Complete(ECommand::Local, 28)},
        {"PROXY for an unspecified family", V2Header(0x21, 0x00, ""), Complete(ECommand::Unnamed, 16)},
        {"PROXY for UDP", V2Header(0x21, 0x12, V2AddressBlock(AF_INET, "192.0.2.7", "10.0.0.1", 1, 2)),
         Complete(ECommand::Unnamed, 28)},
        {"PROXY for a UNIX stream", V2Header(0x21, 0x31, std::string(216, '\0')), Complete(ECommand::Unnamed, 232)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        ExpectRead(c.strBytes, c.expected);
    }
}

// Each wrong header is refused by the byte that makes it wrong: the reader
// never waits for bytes that cannot mend it. nDecisive is that byte's
// position counted from 1; the bytes before it leave the reader waiting.
TEST(ProxyHeader, RefusesAWrongHeaderAtItsFirstWrongByte)
{
    const std::string strTcp4 = V2Proxy(AF_INET, "192.0.2.7", "198.51.100.1", 1, 2);
    // The empty header is cut after 14 bytes, which drops its length field, and gets a new one:
    // 0x0219 is 2 * 256 + 25 = 537, one more than allowed. No block follows, as the refusal must
    // come with the length itself.
    std::string strTooLong = V2Header(0x21, 0x11, "").substr(0, 14) + "\x02\x19"; // 537
    // "PROXY UNKNOWN " has 14 bytes, and 14 + 93 = 107. At the last of them no room is left for CR
    // LF, so waiting for more would be pointless.
    std::string strOver107 = "PROXY UNKNOWN " + std::string(93, 'x');             // 107 bytes, no CR LF
    const struct
    {
        const char* pName;
        std::string strBytes;
        // Wrong fields in a version 1 line are judged when the line is complete, so their position
        // is the length of the line, 32 for TCP5. Wrong framing is refused earlier: a lone CR is
        // found out by the byte after it, 12. In version 2, byte 13 holds version and command, 14
        // the family and transport, 15 and 16 the length. A block too short for its addresses is
        // refused at its last byte: 16 + 11 = 27 and 16 + 35 = 51.
        size_t nDecisive;
    } cases[] = {
        {"an FTP command without a header", "USER anna\r\n", 1},
        {"an HTTP request", "GET / HTTP/1.0\r\n", 1},
        {"PROXY in small letters", "proxy TCP4 1.2.3.4 5.6.7.8 1 2\r\n", 1},
        {"PROXY without its space", "PROXYTCP4 1.2.3.4 5.6.7.8 1 2\r\n", 6},
        {"a version 1 line ended by LF alone", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2\n", 31},
        {"a lone CR inside the line", "PROXY TCP4\r 1.2.3.4 5.6.7.8 1 2\r\n", 12},
        {"no line end within 107 bytes", strOver107, 107},
        {"an unknown protocol", "PROXY TCP5 1.2.3.4 5.6.7.8 1 2\r\n", 32},
        {"UNKNOWN run into a word", "PROXY UNKNOWNS\r\n", 16},
        {"a field missing", "PROXY TCP4 1.2.3.4 5.6.7.8 1\r\n", 30},
        {"a field too many", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2 3\r\n", 34},
        {"two spaces", "PROXY TCP4 1.2.3.4  5.6.7.8 1 2\r\n", 33},
        {"a space before the line end", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2 \r\n", 33},
        {"a leading zero in an address", "PROXY TCP4 1.2.3.04 5.6.7.8 1 2\r\n", 33},
        {"an address part over 255", "PROXY TCP4 1.2.3.256 5.6.7.8 1 2\r\n", 34},
        {"three address parts", "PROXY TCP4 1.2.3 5.6.7.8 1 2\r\n", 30},
        {"a leading zero in a port", "PROXY TCP4 1.2.3.4 5.6.7.8 021 2\r\n", 34},
        {"a port over 65535", "PROXY TCP4 1.2.3.4 5.6.7.8 65536 2\r\n", 36},
        {"a sign before a port", "PROXY TCP4 1.2.3.4 5.6.7.8 +1 2\r\n", 33},
        {"TCP4 with IPv6 addresses", "PROXY TCP4 ::1 ::2 1 2\r\n", 24},
        {"TCP6 with IPv4 addresses", "PROXY TCP6 1.2.3.4 5.6.7.8 1 2\r\n", 32},
        {"TCP6 with a zone", "PROXY TCP6 fe80::1%eth0 ::2 1 2\r\n", 33},
        {"TCP6 with too many groups", "PROXY TCP6 1:2:3:4:5:6:7:8:9 ::2 1 2\r\n", 38},
        {"a broken signature", std::string("\x0D\x0A\x0D\x0A\x00\x0D\x0B", 7), 7},
        {"version 1 in binary", V2Header(0x11, 0x11, ""), 13},
        {"version 3", V2Header(0x31, 0x11, ""), 13},
        {"an unassigned command", V2Header(0x22, 0x11, ""), 13},
        {"an undefined family", V2Header(0x21, 0x41, ""), 14},
        {"an undefined transport", V2Header(0x21, 0x13, ""), 14},
        {"an address block over 536 bytes", strTooLong, 16},
        {"a TCP4 block shorter than its addresses", V2Header(0x21, 0x11, strTcp4.substr(16, 11)), 27},
        {"a TCP6 block shorter than its addresses", V2Header(0x21, 0x21, std::string(35, '\0')), 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        // The single byte fed below is read at position nDecisive - 1, so a position past the end
        // of the string must stop the test here.
        ASSERT_LE(c.nDecisive, c.strBytes.size());
        CProxyHeaderReader reader;
        // For a position of 1 this is empty. Feeding no bytes must then return 0 and leave the
        // reader waiting.
        const std::string strBefore = c.strBytes.substr(0, c.nDecisive - 1);
        EXPECT_EQ(reader.Feed(strBefore.data(), strBefore.size()), strBefore.size());
        EXPECT_EQ(reader.State(), EState::Reading);
        // The byte that causes the refusal counts as taken, so the result is 1 and not 0.
        EXPECT_EQ(reader.Feed(c.strBytes.data() + strBefore.size(), 1), 1u);
        EXPECT_EQ(reader.State(), EState::Invalid);
        EXPECT_STRNE(reader.Fault(), "");
        // Once refused, the reader takes nothing more.
        EXPECT_EQ(reader.Feed(c.strBytes.data(), c.strBytes.size()), 0u);
    }
}

TEST(ProxyHeader, WaitsForTheRestOfAHeaderAndStopsAtItsEnd)
{
    const std::string strV1 = "PROXY TCP4 192.0.2.7 198.51.100.1 51234 21\r\n";
    const std::string strV2 = V2Proxy(AF_INET, "192.0.2.7", "198.51.100.1", 51234, 21);
    for (const std::string& strHeader : {strV1, strV2}) {
        // The trace shows the length, 44 or 28, which tells the two headers apart without printing
        // the binary one.
        SCOPED_TRACE(strHeader.size());
        CProxyHeaderReader reader;
        // Cuts version 1 after 22 bytes, inside the addresses, and version 2 after 14, just before
        // its length field. Neither half contains anything wrong, so there must be no fault text
        // yet.
        const size_t nHalf = strHeader.size() / 2;
        EXPECT_EQ(reader.Feed(strHeader.data(), nHalf), nHalf);
        EXPECT_EQ(reader.State(), EState::Reading);
        EXPECT_STREQ(reader.Fault(), "");
        const std::string strRest = strHeader.substr(nHalf) + FTP_AFTER_HEADER;
        // Feed returns what it took from this chunk alone, 22 or 14 bytes. A caller finds the
        // client's first command at that offset of the chunk.
        EXPECT_EQ(reader.Feed(strRest.data(), strRest.size()), strHeader.size() - nHalf);
        EXPECT_EQ(reader.State(), EState::Complete);
        // Length covers the header across both chunks, unlike the result of Feed.
        EXPECT_EQ(reader.Length(), strHeader.size());
        EXPECT_EQ(reader.SourceAddress(), "192.0.2.7");
        // A second header is the client's business, not a header.
        EXPECT_EQ(reader.Feed(strHeader.data(), strHeader.size()), 0u);
    }
    // The version is known from the first byte on.
    CProxyHeaderReader v1;
    // "P" can begin nothing but a text line, and CR nothing but the binary signature, so a single
    // byte settles the version while the header is still incomplete.
    v1.Feed("P", 1);
    EXPECT_EQ(v1.Version(), 1);
    CProxyHeaderReader v2;
    v2.Feed("\r", 1);
    EXPECT_EQ(v2.Version(), 2);
}

} // namespace
