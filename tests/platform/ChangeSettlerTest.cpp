// When a burst of changes becomes one notice, on a clock the test moves.
#include "platform/ChangeSettler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = CChangeSettler::Clock;
using std::chrono::milliseconds;

// One step: at this time (ms after the start), note these names, then take
// what has settled.
struct Step
{
    int nAt;
    std::vector<std::string> noted;
    // Compared whole, so order counts and an empty list means that nothing may be told at this
    // step.
    std::vector<std::string> settled;
};

TEST(ChangeSettler, GivesOneNoticePerBurstOnceTheNameIsQuiet)
{
    const struct
    {
        const char* pName;
        std::vector<Step> steps;
    } cases[] = {
        {"one change, told after the settle time",
         {{0, {"users.dat"}, {}}, {99, {}, {}}, {100, {}, {"users.dat"}}, {500, {}, {}}}},
        {"a burst is told once, counted from its last change",
         {{0, {"users.dat"}, {}},
          {60, {"users.dat"}, {}},
          {120, {"users.dat"}, {}},
          {219, {}, {}},
          {220, {}, {"users.dat"}}}},
        {"two names settle on their own",
         {{0, {"users.dat"}, {}}, {50, {"security.dat"}, {}}, {100, {}, {"users.dat"}}, {150, {}, {"security.dat"}}}},
        {"settled together, in name order",
         {{0, {"users.dat", "security.dat"}, {}}, {100, {}, {"security.dat", "users.dat"}}}},
        {"a change after a notice is told again",
         {{0, {"users.dat"}, {}}, {100, {}, {"users.dat"}}, {150, {"users.dat"}, {}}, {250, {}, {"users.dat"}}}},
        {"changes without pause are told after ten settle times",
         {{0, {"users.dat"}, {}},
          {90, {"users.dat"}, {}},
          {180, {"users.dat"}, {}},
          {270, {"users.dat"}, {}},
          {360, {"users.dat"}, {}},
          {450, {"users.dat"}, {}},
          {540, {"users.dat"}, {}},
          {630, {"users.dat"}, {}},
          {720, {"users.dat"}, {}},
          {810, {"users.dat"}, {}},
          {900, {"users.dat"}, {}},
          {999, {}, {}},
          {1000, {}, {"users.dat"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        // A fresh settler for each case, so no name noted in one case can settle in the next. The
        // settle time of 100 ms is what the step times above are measured against.
        CChangeSettler settler(milliseconds(100));
        // The real clock is read once per case; all later times are offsets from it, so nothing
        // sleeps and a slow machine can't change the result.
        const Clock::time_point start = Clock::now();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.nAt);
            const Clock::time_point now = start + milliseconds(step.nAt);
            // Noting comes before taking, so a change noted at a step is already pending when that
            // same step asks what has settled.
            for (const std::string& strName : step.noted)
                settler.Note(strName, now);
            // Taking also removes: in the first case the name is told at 100 and the list at 500
            // is empty again.
            EXPECT_EQ(settler.TakeSettled(now), step.settled);
        }
    }
}

TEST(ChangeSettler, SaysWhenTheNextNameSettles)
{
    CChangeSettler settler(milliseconds(100));
    // With no name pending there is no time to give, and the result tests false.
    EXPECT_FALSE(settler.NextSettling());
    const Clock::time_point start = Clock::now();
    settler.Note("users.dat", start);
    settler.Note("security.dat", start + milliseconds(30));
    // The earliest of the pending names counts: users.dat is due at 0 + 100, security.dat at 30 +
    // 100.
    EXPECT_EQ(settler.NextSettling(), start + milliseconds(100));
    // Noting users.dat again moves it from 100 to 80 + 100 = 180, which leaves security.dat, due
    // at 130, as the next.
    settler.Note("users.dat", start + milliseconds(80));
    EXPECT_EQ(settler.NextSettling(), start + milliseconds(130));
    // Takes security.dat exactly when due; users.dat stays pending until 180.
    settler.TakeSettled(start + milliseconds(130));
    EXPECT_EQ(settler.NextSettling(), start + milliseconds(180));
    settler.TakeSettled(start + milliseconds(180));
    EXPECT_FALSE(settler.NextSettling());
}

} // namespace
