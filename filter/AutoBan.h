#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One ban as the administrator sees it.
struct SBanInfo
{
    std::string strAddress;   // the address group (AddressGroupOf)
    int32_t nFailures = 0;    // the failed logins that led to it
    int64_t nDuration = 0;    // seconds, as it was set
    int64_t nSecondsLeft = 0; // rounded up
};

// Bans addresses from which logins fail too often: nFailures failed logins
// from one address group within a window of seconds ban the group for a
// duration. A failure within one window after a ban has ended bans again at
// once, for twice as long as the last ban (up to a day), so a guesser that
// comes back at the end of each ban gets ever longer ones. Bans live in
// memory only. Every operation takes a time point, so that the rules can be
// shown without waiting; connection threads and the administration side
// call it at once (one lock).
class CAutoBan
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // Bounds on the settings (the settings table refuses values beyond
    // them): failures remembered per address, the longest window and the
    // longest ban; and the number of address groups kept (beyond it those
    // without a ban go first, the longest quiet first).
    static constexpr int32_t MAX_FAILURES = 1000;
    static constexpr int32_t MAX_WINDOW_SECONDS = 24 * 60 * 60;
    static constexpr int32_t MAX_DURATION_SECONDS = 24 * 60 * 60;
    static constexpr size_t MAX_GROUPS = 16384;

    // nFailures 0 turns banning off: every record goes, and the groups that
    // were banned are given back. Values beyond the bounds above are taken
    // as the nearest bound. Unchanged limits change nothing.
    std::vector<std::string> SetLimits(int32_t nFailures, int32_t nWindowSeconds, int32_t nDurationSeconds);

    // A failed login from the address; the ban it starts, if any.
    std::optional<SBanInfo> NoteFailure(const std::string& strAddress, TimePoint now);
    bool IsBanned(const std::string& strAddress, TimePoint now) const;
    // The groups whose ban has ended by now, each reported once.
    std::vector<std::string> TakeEnded(TimePoint now);
    // When the next ban in force ends.
    std::optional<TimePoint> NextEnd() const;
    // The bans in force, by address group.
    std::vector<SBanInfo> GetBans(TimePoint now) const;
    // Lifts the ban of the address's group (the address, or the group's own
    // text) and forgets its failures. FALSE when it is not banned; the group
    // in strGroup either way.
    bool Lift(const std::string& strAddress, std::string& strGroup);

private:
    struct SRecord
    {
        std::deque<TimePoint> failures; // within the window, oldest first
        bool bBanned = false;           // until its end is reported
        TimePoint banEnd{};
        int32_t nBanFailures = 0;
        int64_t nLastDuration = 0;        // seconds; 0 when no ban came before
        std::optional<TimePoint> lastEnd; // the end of the last ban
    };

    void BanLocked(SRecord& record, TimePoint now, int64_t nDuration);
    void ForgetOldFailures(SRecord& record, TimePoint now) const;
    bool IsQuiet(const SRecord& record, TimePoint now) const;
    void MakeRoomLocked(TimePoint now);
    void UpdateNextEndLocked();
    SBanInfo InfoOf(const std::string& strGroup, const SRecord& record, TimePoint now) const;

    mutable std::mutex m_Lock;
    std::unordered_map<std::string, SRecord> m_Records;
    int32_t m_nFailures = 0;
    std::chrono::seconds m_Window{1};
    int64_t m_nDuration = 1;
    std::optional<TimePoint> m_NextEnd;
};
