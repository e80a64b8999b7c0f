/*
 * Exercises the counting of failed logins and the bans that follow, on a simulated clock: test
 * times are passed in as seconds from a fixed start, so nothing here waits. Failures are counted
 * per group, which is one IPv4 address or one IPv6 /64 network. NoteFailure returns a ban only
 * when that failure starts one; IsBanned turns false at the ban's end by itself, while TakeEnded
 * hands out each ended ban once. SetLimits comes first in each ban test, as it sets the number of
 * failures, the window and the first duration.
 */
#include "filter/AutoBan.h"
#include "platform/AddressGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::seconds;
using TimePoint = CAutoBan::TimePoint;

// Far enough from the clock's zero point that taking a window or a whole day off a test time stays
// positive.
const TimePoint START = TimePoint{} + std::chrono::hours(1000);

TimePoint At(double fSeconds)
{
    // Goes through seconds as double, so that fractions such as 299.9 can be used to test just
    // beside a boundary.
    return START + std::chrono::duration_cast<CAutoBan::Clock::duration>(std::chrono::duration<double>(fSeconds));
}

// Failures from one address at the given times (seconds from START); the
// times at which a ban began.
std::vector<double> BansAfter(CAutoBan& bans, const std::string& strAddress, const std::vector<double>& times)
{
    std::vector<double> began;
    for (double fTime : times) {
        // Collects ended bans before each failure, so a ban that is over by then does not stay in
        // the table while the next failure is noted.
        bans.TakeEnded(At(fTime));
        if (bans.NoteFailure(strAddress, At(fTime)))
            began.push_back(fTime);
    }
    return began;
}

TEST(AddressGroup, IPv4ByAddressIPv6ByItsSlash64)
{
    const struct
    {
        const char* address;
        const char* group;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"127.0.0.9", "127.0.0.9"},
        {"2001:db8:1:2::7", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2:0:0:0:1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::7", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"::2", "::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2::/64", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::5/64", "2001:db8:1:2::/64"},
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(AddressGroupOf(c.address), c.group);
    }
    EXPECT_TRUE(IsAddressOrGroup("2001:db8::/64"));
    EXPECT_TRUE(IsAddressOrGroup("10.0.0.1"));
    // A wildcard belongs to the address filter and is no group, and /64 is accepted for IPv6 only.
    EXPECT_FALSE(IsAddressOrGroup("10.0.0.*"));
    EXPECT_FALSE(IsAddressOrGroup("10.0.0.1/64"));
}

TEST(AutoBan, BansAfterExactlyTheLimitWithinTheWindow)
{
    // The window is 300 s. In "old failures expire", the failures at 0 and 1 are too old at 400,
    // so 400, 401 and 402 make the three that ban. A limit of 0 switches banning off.
    const struct
    {
        const char* name;
        int nFailures;
        std::vector<double> times;
        std::vector<double> bans;
    } cases[] = {
        {"nine of ten", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}},
        {"the tenth bans", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9}},
        {"one bans at once", 1, {0}, {0}},
        // The first failure is 300 s old at the tenth: outside the window.
        {"the window slides", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 300}, {}},
        {"just inside the window", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 299.9}, {299.9}},
        {"old failures expire", 3, {0, 1, 400, 401, 402}, {402}},
        {"off", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAutoBan bans;
        bans.SetLimits(c.nFailures, 300, 900);
        EXPECT_EQ(BansAfter(bans, "192.0.2.1", c.times), c.bans);
    }
}

TEST(AutoBan, ABanLastsItsDurationAndEndsOnce)
{
    CAutoBan bans;
    bans.SetLimits(2, 300, 900);
    // The first failure only counts; the second, at 10 s, reaches the limit of 2 and starts a ban
    // that ends at 910.
    const std::optional<SBanInfo> ban = [&] {
        bans.NoteFailure("192.0.2.1", At(0));
        return bans.NoteFailure("192.0.2.1", At(10));
    }();
    ASSERT_TRUE(ban);
    EXPECT_EQ(ban->strAddress, "192.0.2.1");
    EXPECT_EQ(ban->nFailures, 2);
    EXPECT_EQ(ban->nDuration, 900);
    EXPECT_EQ(ban->nSecondsLeft, 900);
    EXPECT_TRUE(bans.IsBanned("192.0.2.1", At(10)));
    EXPECT_TRUE(bans.IsBanned("192.0.2.1", At(909.9)));
    EXPECT_FALSE(bans.IsBanned("192.0.2.2", At(20)));
    ASSERT_EQ(bans.GetBans(At(509.5)).size(), 1u);
    // 910 - 509.5 leaves 400.5 s, which is rounded up to 401.
    EXPECT_EQ(bans.GetBans(At(509.5))[0].nSecondsLeft, 401);
    EXPECT_EQ(bans.NextEnd(), At(910));

    EXPECT_TRUE(bans.TakeEnded(At(909)).empty());
    // Asked before TakeEnded has removed the ban: the end time alone decides, and 910 itself is
    // already outside.
    EXPECT_FALSE(bans.IsBanned("192.0.2.1", At(910)));
    EXPECT_EQ(bans.TakeEnded(At(910)), std::vector<std::string>{"192.0.2.1"});
    EXPECT_TRUE(bans.TakeEnded(At(911)).empty());
    EXPECT_FALSE(bans.NextEnd());
    EXPECT_TRUE(bans.GetBans(At(911)).empty());
}

TEST(AutoBan, AFailureRightAfterABanBansAgainForTwiceAsLong)
{
    CAutoBan bans;
    bans.SetLimits(3, 300, 900);
    ASSERT_EQ(BansAfter(bans, "192.0.2.1", {0, 1, 2}), std::vector<double>{2});
    // Ends at 902; one failure soon after bans again, each time twice as long.
    double fEnd = 902;
    // Each ban doubles the one before until the cap of a day: after 57600 the double would be
    // 115200, so 86400 is given and then stays.
    for (int64_t nExpected : {1800, 3600, 7200, 14400, 28800, 57600, 86400, 86400}) {
        SCOPED_TRACE(nExpected);
        EXPECT_EQ(bans.TakeEnded(At(fEnd)).size(), 1u);
        // 299 s after the end is still within the 300 s window, where a single failure is enough.
        // The first round bans at 902 + 299 = 1201 for 1800 s, so the next end is 3001.
        auto ban = bans.NoteFailure("192.0.2.1", At(fEnd + 299));
        ASSERT_TRUE(ban);
        EXPECT_EQ(ban->nDuration, nExpected);
        EXPECT_EQ(ban->nFailures, 1);
        fEnd += 299 + static_cast<double>(nExpected);
    }
    // Quiet for a whole window after the end: back to the first rules.
    EXPECT_EQ(bans.TakeEnded(At(fEnd)).size(), 1u);
    // At exactly 300 s after the end the earlier ban no longer counts, so three failures are
    // needed again and the duration is back at 900.
    EXPECT_EQ(BansAfter(bans, "192.0.2.1", {fEnd + 300, fEnd + 301}), std::vector<double>{});
    auto ban = bans.NoteFailure("192.0.2.1", At(fEnd + 302));
    ASSERT_TRUE(ban);
    EXPECT_EQ(ban->nDuration, 900);
}

TEST(AutoBan, IPv6AddressesOfOneSlash64ShareTheirCount)
{
    CAutoBan bans;
    bans.SetLimits(3, 300, 900);
    EXPECT_FALSE(bans.NoteFailure("2001:db8:1:2::1", At(0)));
    EXPECT_FALSE(bans.NoteFailure("2001:db8:1:2::2", At(1)));
    // A neighbouring /64 has a count of its own, so this failure does not complete the three; the
    // next one, from the first network, does.
    EXPECT_FALSE(bans.NoteFailure("2001:db8:1:3::1", At(2)));
    auto ban = bans.NoteFailure("2001:db8:1:2:aaaa::3", At(3));
    ASSERT_TRUE(ban);
    EXPECT_EQ(ban->strAddress, "2001:db8:1:2::/64");
    EXPECT_TRUE(bans.IsBanned("2001:db8:1:2:ffff::9", At(4)));
    EXPECT_FALSE(bans.IsBanned("2001:db8:1:3::1", At(4)));
    // IPv4 addresses are each their own.
    EXPECT_FALSE(bans.NoteFailure("192.0.2.1", At(5)));
    EXPECT_FALSE(bans.NoteFailure("192.0.2.2", At(6)));
    EXPECT_FALSE(bans.NoteFailure("192.0.2.3", At(7)));
}

TEST(AutoBan, LiftingForgetsTheAddress)
{
    CAutoBan bans;
    bans.SetLimits(2, 300, 900);
    BansAfter(bans, "2001:db8::7", {0, 1});
    std::string strGroup;
    EXPECT_FALSE(bans.Lift("192.0.2.1", strGroup));
    // The group is filled in even when there was no ban to lift.
    EXPECT_EQ(strGroup, "192.0.2.1");
    // Another address of the same /64 lifts the ban, since bans are kept by group.
    EXPECT_TRUE(bans.Lift("2001:db8::99", strGroup));
    EXPECT_EQ(strGroup, "2001:db8::/64");
    EXPECT_FALSE(bans.IsBanned("2001:db8::7", At(2)));
    EXPECT_FALSE(bans.NextEnd());
    // A lifted ban is gone for good and is not reported as ended later, even at a time well past
    // its end.
    EXPECT_TRUE(bans.TakeEnded(At(2000)).empty());
    // No doubling after a lift, and the failures start again from none.
    EXPECT_FALSE(bans.NoteFailure("2001:db8::7", At(3)));
    auto ban = bans.NoteFailure("2001:db8::7", At(4));
    ASSERT_TRUE(ban);
    EXPECT_EQ(ban->nDuration, 900);
    EXPECT_TRUE(bans.Lift("2001:db8::/64", strGroup));
}

TEST(AutoBan, TurningBanningOffGivesTheBannedBack)
{
    CAutoBan bans;
    bans.SetLimits(1, 300, 900);
    BansAfter(bans, "192.0.2.2", {0});
    BansAfter(bans, "192.0.2.1", {0});
    // The same limits again (a reload) change nothing.
    EXPECT_TRUE(bans.SetLimits(1, 300, 900).empty());
    EXPECT_TRUE(bans.IsBanned("192.0.2.1", At(1)));
    EXPECT_EQ(bans.SetLimits(0, 300, 900), (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));
    EXPECT_FALSE(bans.IsBanned("192.0.2.1", At(1)));
    EXPECT_TRUE(bans.GetBans(At(1)).empty());
}

// The settings table refuses such values; the class itself keeps to its
// bounds whatever it is given.
TEST(AutoBan, LimitsBeyondTheBoundsAreTakenAsTheBounds)
{
    CAutoBan bans;
    // A duration beyond a day is a day; a window or a duration below a
    // second is a second.
    bans.SetLimits(1, 0, 10 * 24 * 3600);
    auto ban = bans.NoteFailure("192.0.2.1", At(0));
    ASSERT_TRUE(ban);
    EXPECT_EQ(ban->nDuration, CAutoBan::MAX_DURATION_SECONDS);
    bans.SetLimits(1, 300, -5);
    // Uses a second address, because the first is still under its ban of a day.
    ban = bans.NoteFailure("192.0.2.2", At(0));
    ASSERT_TRUE(ban);
    EXPECT_EQ(ban->nDuration, 1);
}

TEST(AutoBan, ManyAddressesKeepTheTableBoundedAndTheBans)
{
    CAutoBan bans;
    bans.SetLimits(2, 300, 900);
    BansAfter(bans, "192.0.2.1", {0, 0});
    // Twice as many groups as the table may hold, one failure each. At a thousand per second they
    // are close together, so age alone does not clear them and older entries have to give way. The
    // ban noted before them must survive that.
    for (size_t n = 0; n < 2 * CAutoBan::MAX_GROUPS; ++n) {
        const std::string strAddress = "10." + std::to_string(n / 65536 % 256) + "." + std::to_string(n / 256 % 256) +
                                       "." + std::to_string(n % 256);
        bans.NoteFailure(strAddress, At(1 + static_cast<double>(n) / 1000));
    }
    EXPECT_TRUE(bans.IsBanned("192.0.2.1", At(40)));
    // The most recent ones are still counted: their second failure bans.
    EXPECT_TRUE(bans.NoteFailure("10.0.127.255", At(40)));
}

TEST(AutoBan, ThreadsReportAtOnce)
{
    CAutoBan bans;
    bans.SetLimits(50, 300, 900);
    std::vector<std::thread> threads;
    threads.reserve(4);
    std::atomic<int> nBans{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Together the threads report 400 failures within one second, far above the limit of
            // 50 and well inside the ban of 900 s. Just one call may return the ban, whichever
            // thread makes it, and failures during a ban start no second one.
            for (int n = 0; n < 100; ++n) {
                if (bans.NoteFailure("192.0.2.1", At(n * 0.01)))
                    ++nBans;
                bans.IsBanned("192.0.2.1", At(n * 0.01));
                bans.GetBans(At(n * 0.01));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nBans.load(), 1);
}

} // namespace
