/*
 * Checks which addresses the filter admits, the exact bytes of the file that keeps its two lists,
 * and what happens when that file is damaged, missing or cannot be written. Setting a list applies
 * it in memory and also saves the file, so a test names the file before it sets a list. The
 * expected file is a header string, the blocked list and then the allowed list, each list as a
 * two-byte count followed by length-prefixed strings. Tests assemble these bytes by hand, so a
 * mistake made alike in saving and loading still shows.
 */
#include "filter/AddressFilter.h"
#include "tests/support/SaveLeftovers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

const std::string HEADER = "Quorix Software Solutions - Security";

std::string ShortString(const std::string& str)
{
    // One length byte and then the text. This holds only for texts below 255 bytes, because the
    // byte FF introduces the long form used for the 300-character pattern below.
    return std::string(1, static_cast<char>(str.size())) + str;
}

TEST(AddressFilter, PatternsAndModesDecideAdmission)
{
    using List = std::vector<std::string>;
    const struct
    {
        List blocked;
        List allowed;
        bool bBlockAll;
        const char* address;
        bool admitted;
    } cases[] = {
        {{"192.168.*"}, {}, false, "192.168.4.7", false},
        {{"192.168.*"}, {}, false, "10.192.168.5", true},
        {{"10.*"}, {}, false, "110.0.0.1", true},
        {{"10.*"}, {}, false, "10.0.0.1", false},
        {{"*"}, {}, false, "127.0.0.1", false},
        {{"***"}, {}, false, "8.8.8.8", false},
        {{"127.0.0.1"}, {}, false, "127.0.0.1", false},
        {{"127.0.0.1"}, {}, false, "127.0.0.10", true},
        {{"127.0.0.1*"}, {}, false, "127.0.0.1", false},
        {{"127.0.0.1*"}, {}, false, "127.0.0.10", false},
        {{"127.0.0.*"}, {}, false, "127.0.0.*", false},
        {{"FE80::*"}, {}, false, "fe80::1", false},
        {{""}, {}, false, "1.2.3.4", true},
        {{"1.2.3.5", "1.2.*"}, {}, false, "1.2.3.4", false},
        {{}, {}, false, "1.2.3.4", true},
        {{}, {}, true, "1.2.3.4", false},
        {{"127.0.0.2"}, {"127.0.0.2"}, true, "127.0.0.2", true},
        {{}, {"127.*"}, true, "127.0.0.3", true},
        {{}, {"127.*"}, true, "10.0.0.3", false},
        {{"*"}, {"*"}, true, "10.0.0.3", true},
    };
    CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.bBlockAll ? " block-all" : ""));
        // A new filter for each row, so neither lists nor mode carry over. The file is shared, but
        // both saves replace what the row before left in it.
        CAddressFilter filter;
        filter.SetFileName(dir / "security.dat");
        ASSERT_TRUE(filter.SetBlockedList(c.blocked));
        ASSERT_TRUE(filter.SetAllowedList(c.allowed));
        filter.SetBlockAll(c.bBlockAll);
        EXPECT_EQ(filter.IsAddressAdmitted(c.address), c.admitted);
    }
}

// An IPv6 address has several written forms; a pattern written in any of
// them, as the administration commands accept it, matches.
TEST(AddressFilter, IPv6PatternsMatchEveryWrittenFormOfTheAddress)
{
    // The wildcard rows need more than one spelling of the address: "2001:db8:0:*" fits
    // 2001:db8::7 only when it is written as 2001:db8:0:0:0:0:0:7, and "2001:0db8:0000:*" only
    // when its groups have four digits. The last row shows that a zone such as %lo does not
    // prevent a match.
    const struct
    {
        const char* pattern;
        const char* address;
        bool bMatches;
    } cases[] = {
        {"2001:db8::*", "2001:db8::7", true},
        {"2001:db8:0:*", "2001:db8::7", true},     // groups without leading zeros
        {"2001:0db8:0000:*", "2001:db8::7", true}, // every group in four digits
        {"2001:db8:1:*", "2001:db8::7", false},
        {"2001:DB8::7", "2001:db8::7", true},     // letter case
        {"2001:db8:0:0::7", "2001:db8::7", true}, // the same address, spelled otherwise
        {"2001:db8::7", "2001:db8::70", false},   // exact means exact
        {"0:0:0:0:0:0:0:1", "::1", true},
        {"::1", "::1", true},
        {"::*", "::1", true},
        {"127.*", "::1", false},
        {"10.*", "::ffff:10.0.0.5", true}, // an IPv4-mapped address is its IPv4 one too
        {"10.0.0.5", "::ffff:10.0.0.5", true},
        {"::ffff:10.*", "::ffff:10.0.0.5", true},
        {"fe80::*", "fe80::1%lo", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.address);
        EXPECT_EQ(CAddressFilter::PatternMatches(c.pattern, c.address), c.bMatches);
    }
}

class SecurityFile : public ::testing::Test
{
protected:
    // Only names the file; nothing exists at that path until a test saves a list or writes the
    // file itself.
    void SetUp() override { m_Filter.SetFileName(m_Dir / "security.dat"); }
    // Declared before the filter, so the directory is destroyed after it.
    CTempDir m_Dir;
    CAddressFilter m_Filter;
};

TEST_F(SecurityFile, TwoEmptyListsAreFortyOneBytesBothWays)
{
    ASSERT_TRUE(m_Filter.SetBlockedList({}));
    // One length byte, 36 bytes of header text and two counts of two zero bytes each: 1 + 36 + 4 =
    // 41.
    std::string expected = ShortString(HEADER) + std::string(4, '\0');
    EXPECT_EQ(m_Dir.ReadFile("security.dat"), expected);
    EXPECT_EQ(expected.size(), 41u);

    m_Dir.WriteFile("security.dat", expected);
    CAddressFilter other;
    other.SetFileName(m_Dir / "security.dat");
    EXPECT_TRUE(other.LoadLists());
    // Filled beforehand, so the checks below also prove that the getters replace the contents of
    // the vector instead of appending to them.
    std::vector<std::string> blocked{"stale"}, allowed{"stale"};
    other.GetBlockedList(blocked);
    other.GetAllowedList(allowed);
    EXPECT_TRUE(blocked.empty());
    EXPECT_TRUE(allowed.empty());
}

TEST_F(SecurityFile, ListsRoundTripInOrderWithBothLengthForms)
{
    // The 300-character entry is too long for a single length byte and stands between two short
    // ones, so a wrong length would also spoil the entry after it.
    const std::vector<std::string> blocked = {"10.*", std::string(300, '1'), "192.168.0.1"};
    const std::vector<std::string> allowed = {"127.0.0.*"};
    ASSERT_TRUE(m_Filter.SetBlockedList(blocked));
    ASSERT_TRUE(m_Filter.SetAllowedList(allowed));
    std::string content = m_Dir.ReadFile("security.dat");
    // Counts and long lengths have their low byte first: 3 entries are 03 00, and 300 is
    // hexadecimal 012C, written as FF 2C 01. The counts need an explicit size of 2, because a
    // plain literal would end at its zero byte.
    std::string expected = ShortString(HEADER) + std::string("\x03\x00", 2) + ShortString("10.*") + "\xFF\x2C\x01" +
                           std::string(300, '1') + ShortString("192.168.0.1") + std::string("\x01\x00", 2) +
                           ShortString("127.0.0.*");
    EXPECT_EQ(content, expected);

    CAddressFilter other;
    other.SetFileName(m_Dir / "security.dat");
    ASSERT_TRUE(other.LoadLists());
    std::vector<std::string> gotBlocked, gotAllowed;
    other.GetBlockedList(gotBlocked);
    other.GetAllowedList(gotAllowed);
    EXPECT_EQ(gotBlocked, blocked);
    EXPECT_EQ(gotAllowed, allowed);
}

// A file that does not parse is not loaded at all: the lists in force stay
// (a server that is running keeps its lists), and the problem says why.
TEST_F(SecurityFile, DamagedOrForeignFilesAreRefusedAndTheListsStay)
{
    // 65 bytes: the header takes 0 to 36, the first count 37 and 38, the two blocked entries 39 to
    // 46 and 47 to 54, the second count 55 and 56, and the allowed entry 57 to 64. The cuts below
    // rely on these offsets.
    const std::string good = ShortString(HEADER) + std::string("\x02\x00", 2) + ShortString("1.1.1.1") +
                             ShortString("2.2.2.2") + std::string("\x01\x00", 2) + ShortString("3.3.3.3");
    const std::string strPath = m_Dir / "security.dat";
    const std::string strDamaged = strPath + " is damaged (it ends inside a record)";
    const std::string strForeign =
        strPath + " is not a file of this server (it does not begin with \"" + HEADER + "\")";
    // A cut at 47 falls exactly between the two blocked entries, yet the count promised a second
    // one. At 46 the first entry lacks a byte, at 38 the count does, and at 36 the header itself,
    // which makes the file foreign instead of damaged. The row with six bytes after the header
    // announces at least 65535 entries with almost nothing behind them.
    const struct
    {
        std::string content;
        std::string strProblem;
    } cases[] = {
        {good.substr(0, good.size() - 1), strDamaged},
        {good.substr(0, 47), strDamaged},
        {good.substr(0, 46), strDamaged},
        {good.substr(0, 38), strDamaged},
        {good.substr(0, 36), strForeign},
        {ShortString("Quorix Software Solutions - StoreObject") + good.substr(37), strForeign},
        {ShortString(HEADER) + std::string("\xFF\xFF\xF0\xFF\xFF\xFF", 6), strDamaged},
        {"", strForeign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.size());
        // Loads a good file before each bad one, so the lists checked at the end are known to have
        // been in force just before the failed load.
        m_Dir.WriteFile("security.dat", good);
        ASSERT_TRUE(m_Filter.LoadLists());
        m_Dir.WriteFile("security.dat", c.content);
        const SDataFileLoad load = m_Filter.LoadLists();
        EXPECT_FALSE(load);
        // Set for foreign files as well; only the problem text tells the two kinds apart.
        EXPECT_TRUE(load.m_bDamaged);
        EXPECT_EQ(load.m_strProblem, c.strProblem);
        std::vector<std::string> blocked, allowed;
        m_Filter.GetBlockedList(blocked);
        m_Filter.GetAllowedList(allowed);
        EXPECT_EQ(blocked, (std::vector<std::string>{"1.1.1.1", "2.2.2.2"}));
        EXPECT_EQ(allowed, (std::vector<std::string>{"3.3.3.3"}));
    }
    ::unlink(strPath.c_str());
    const SDataFileLoad missing = m_Filter.LoadLists();
    EXPECT_TRUE(missing);
    EXPECT_TRUE(missing.m_bMissing);
    EXPECT_TRUE(m_Filter.IsAddressAdmitted("1.1.1.1"));

    // A directory in place of the file makes reading fail whatever the user's permissions are.
    // This is an error, but not damage, since no content was seen.
    ASSERT_EQ(::mkdir(strPath.c_str(), 0700), 0);
    const SDataFileLoad unreadable = m_Filter.LoadLists();
    EXPECT_FALSE(unreadable);
    EXPECT_FALSE(unreadable.m_bDamaged);
    EXPECT_EQ(unreadable.m_strProblem, "cannot read " + strPath + ": Is a directory");
}

TEST_F(SecurityFile, FailedSaveIsReportedAndTheNewListStillApplies)
{
    m_Dir.WriteFile("file", "x");
    // The parent in this path is a regular file, so nothing can be created below it, even by root.
    m_Filter.SetFileName(m_Dir / "file/security.dat");
    EXPECT_FALSE(m_Filter.SetBlockedList({"127.0.0.1"}));
    EXPECT_TRUE(m_Filter.IsBlocked("127.0.0.1"));
    EXPECT_FALSE(m_Filter.SetAllowedList({}));
}

// 10.0.0.1 is on the allow list and never on the block list, 192.168.1.1
// on the block list and never on the allow list: in either mode, and while
// the block list is replaced again and again, the first is always admitted
// and the second never. A list seen half replaced would admit the second.
TEST_F(SecurityFile, AdmissionTestsRunWhileListsAndModeChange)
{
    ASSERT_TRUE(m_Filter.SetAllowedList({"10.0.0.1"}));
    ASSERT_TRUE(m_Filter.SetBlockedList({"192.168.*"}));
    std::atomic<bool> bDone{false};
    std::atomic<int> nWrong{0};
    std::atomic<int> nWronglyAdmitted{0};
    std::atomic<int> nTests{0};
    std::vector<std::thread> testers;
    testers.reserve(4);
    // The testers read without pause while this thread replaces the list 30 times and switches the
    // mode after each replacement.
    for (int t = 0; t < 4; ++t) {
        testers.emplace_back([&] {
            while (!bDone.load()) {
                if (!m_Filter.IsAddressAdmitted("10.0.0.1"))
                    ++nWrong;
                if (m_Filter.IsAddressAdmitted("192.168.1.1"))
                    ++nWronglyAdmitted;
                ++nTests;
            }
        });
    }
    for (int i = 0; i < 30; ++i) {
        // The number matches neither test address, but it makes each list differ and puts the
        // pattern that matters in second place.
        ASSERT_TRUE(m_Filter.SetBlockedList({std::to_string(i), "192.168.*"}));
        m_Filter.SetBlockAll(i % 2 == 0);
    }
    bDone = true;
    for (std::thread& tester : testers)
        tester.join();
    // Without at least one completed round, the two zero counts below would prove nothing.
    EXPECT_GT(nTests.load(), 0);
    EXPECT_EQ(nWrong.load(), 0);
    EXPECT_EQ(nWronglyAdmitted.load(), 0);
}

} // namespace

// Saves killed half-way leave their temporary files; the next load or save
// removes them, and only them.
TEST(SecurityFileLeftovers, GoAtTheNextLoadOrSave)
{
    const std::string strTwoEmptyLists = ShortString(HEADER) + std::string(4, '\0');
    for (bool bLoad : {true, false}) {
        SCOPED_TRACE(bLoad ? "load" : "save");
        CTempDir dir;
        CAddressFilter filter;
        filter.SetFileName(dir / "security.dat");
        dir.WriteFile("security.dat", strTwoEmptyLists);
        CSaveLeftovers leftovers(dir, "security.dat");
        // Makes sure there is something to remove, or the final comparison would hold without any
        // clean-up.
        ASSERT_NE(leftovers.Present(), leftovers.Kept());
        if (bLoad)
            EXPECT_TRUE(filter.LoadLists());
        else
            EXPECT_TRUE(filter.SetBlockedList({}));
        // Holds for both passes, because saving two empty lists writes the same 41 bytes that were
        // there before.
        EXPECT_EQ(dir.ReadFile("security.dat"), strTwoEmptyLists);
        EXPECT_EQ(leftovers.Present(), leftovers.Kept());
    }
}
