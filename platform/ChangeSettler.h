#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Turns a stream of "this name changed" into one notice per burst: a name is
// given once nothing more has been noted for it for the settle time, or,
// when changes keep coming, once the first unreported one is ten settle
// times old, so a file written without pause is still reported. Knows no
// clock of its own: the caller says what time it is.
class CChangeSettler
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int LONGEST_WAIT_IN_SETTLE_TIMES = 10;

    explicit CChangeSettler(std::chrono::milliseconds settle) : m_Settle(settle) {}

    void Note(const std::string& strName, Clock::time_point now);
    // The names whose changes have settled by now, in name order; each is
    // given once for the changes noted before.
    std::vector<std::string> TakeSettled(Clock::time_point now);
    // When the first of the names noted and not yet given will settle;
    // none when there are none.
    std::optional<Clock::time_point> NextSettling() const;

private:
    struct Pending
    {
        Clock::time_point first;
        Clock::time_point last;
    };
    Clock::time_point SettlesAt(const Pending& pending) const;

    std::chrono::milliseconds m_Settle;
    std::map<std::string, Pending> m_Pending;
};
