/*
 * Counts failed logins per address group and turns them into timed bans, in one table under one
 * lock. NoteFailure adds a time to the group's record, and at the limit BanLocked clears those
 * times and sets the ban's end. IsBanned and GetBans compare that end with the caller's time, so a
 * ban stops on time by itself, but its record stays marked until TakeEnded reports it. TakeEnded
 * therefore has to be called regularly, or ended bans stay out of MakeRoomLocked's reach.
 */
#include "filter/AutoBan.h"

#include "platform/AddressGroup.h"

#include <algorithm>

namespace {

// Rounded up, so a ban in force never shows 0 seconds left: 1.2 s gives 2, exactly 5 s stays 5.
int64_t SecondsUntil(CAutoBan::TimePoint end, CAutoBan::TimePoint now)
{
    if (end <= now)
        return 0;
    const auto left = end - now;
    const auto nWhole = std::chrono::duration_cast<std::chrono::seconds>(left);
    return nWhole.count() + (nWhole < left ? 1 : 0);
}

} // namespace

std::vector<std::string> CAutoBan::SetLimits(int32_t nFailures, int32_t nWindowSeconds, int32_t nDurationSeconds)
{
    nFailures = std::clamp(nFailures, 0, MAX_FAILURES);
    const std::chrono::seconds window(std::clamp(nWindowSeconds, 1, MAX_WINDOW_SECONDS));
    const int64_t nDuration = std::clamp(nDurationSeconds, 1, MAX_DURATION_SECONDS);
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::string> given;
    m_nFailures = nFailures;
    m_Window = window;
    m_nDuration = nDuration;
    if (nFailures == 0) {
        for (const auto& [strGroup, record] : m_Records) {
            if (record.bBanned)
                given.push_back(strGroup);
        }
        m_Records.clear();
        m_NextEnd.reset();
    }
    // With 5 failures remembered and a new limit of 3, the oldest 2 go. Bans in force keep the end
    // they were given.
    for (auto& [strGroup, record] : m_Records) {
        while (record.failures.size() > static_cast<size_t>(nFailures))
            record.failures.pop_front();
    }
    std::sort(given.begin(), given.end());
    return given;
}

// A failure exactly one window old no longer counts. With a limit of 3 and a window of 60 s,
// failures at 0, 30 and 60 s count as two, but at 0, 30 and 59 s as three.
void CAutoBan::ForgetOldFailures(SRecord& record, TimePoint now) const
{
    while (!record.failures.empty() && now - record.failures.front() >= m_Window)
        record.failures.pop_front();
}

std::optional<SBanInfo> CAutoBan::NoteFailure(const std::string& strAddress, TimePoint now)
{
    const std::string strGroup = AddressGroupOf(strAddress);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_nFailures == 0)
        return std::nullopt;
    // Room is made before the new record exists: an empty record counts as quiet and would be
    // dropped at once.
    if (m_Records.size() >= MAX_GROUPS && m_Records.count(strGroup) == 0)
        MakeRoomLocked(now);
    SRecord& record = m_Records[strGroup];
    if (record.bBanned && now < record.banEnd)
        return std::nullopt; // a login that was under way when the ban began
    // Back right after a ban: banned again at once, for twice as long.
    const TimePoint lastEnd = record.bBanned ? record.banEnd : record.lastEnd.value_or(TimePoint{});
    // An ended ban counts from its own end, whether or not TakeEnded has seen it yet.
    const bool bRecentBan = (record.bBanned || record.lastEnd) && now - lastEnd < m_Window;
    if (!bRecentBan)
        record.nLastDuration = 0;
    ForgetOldFailures(record, now);
    record.failures.push_back(now);
    if (!bRecentBan && record.failures.size() < static_cast<size_t>(m_nFailures))
        return std::nullopt;
    // With a duration of 600 s, repeated bans last 600, 1200, 2400 s and so on up to 86400.
    // Doubling the larger of the last and the set duration lets a raised setting count at once.
    const int64_t nDuration =
        bRecentBan ? std::min<int64_t>(std::max(record.nLastDuration, m_nDuration) * 2, MAX_DURATION_SECONDS)
                   : m_nDuration;
    BanLocked(record, now, nDuration);
    return InfoOf(strGroup, record, now);
}

// The count is taken before the failures are cleared. m_NextEnd is never later than the earliest
// end in the table; renewing an ended ban before TakeEnded can leave it too early, which costs one
// extra scan there.
void CAutoBan::BanLocked(SRecord& record, TimePoint now, int64_t nDuration)
{
    record.nBanFailures = static_cast<int32_t>(record.failures.size());
    record.failures.clear();
    record.bBanned = true;
    record.banEnd = now + std::chrono::seconds(nDuration);
    record.nLastDuration = nDuration;
    record.lastEnd.reset();
    if (!m_NextEnd || record.banEnd < *m_NextEnd)
        m_NextEnd = record.banEnd;
}

bool CAutoBan::IsBanned(const std::string& strAddress, TimePoint now) const
{
    const std::string strGroup = AddressGroupOf(strAddress);
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Records.find(strGroup);
    return it != m_Records.end() && it->second.bBanned && now < it->second.banEnd;
}

// m_NextEnd spares the walk over the table while no end is due. lastEnd takes the ban's own end,
// not now, so a late call does not stretch the time in which one failure bans again.
std::vector<std::string> CAutoBan::TakeEnded(TimePoint now)
{
    std::vector<std::string> ended;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_NextEnd || now < *m_NextEnd)
        return ended;
    for (auto& [strGroup, record] : m_Records) {
        if (record.bBanned && record.banEnd <= now) {
            record.bBanned = false;
            record.lastEnd = record.banEnd;
            ended.push_back(strGroup);
        }
    }
    UpdateNextEndLocked();
    std::sort(ended.begin(), ended.end());
    return ended;
}

void CAutoBan::UpdateNextEndLocked()
{
    m_NextEnd.reset();
    for (const auto& [strGroup, record] : m_Records) {
        if (record.bBanned && (!m_NextEnd || record.banEnd < *m_NextEnd))
            m_NextEnd = record.banEnd;
    }
}

std::optional<CAutoBan::TimePoint> CAutoBan::NextEnd() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_NextEnd;
}

SBanInfo CAutoBan::InfoOf(const std::string& strGroup, const SRecord& record, TimePoint now) const
{
    return SBanInfo{strGroup, record.nBanFailures, record.nLastDuration, SecondsUntil(record.banEnd, now)};
}

std::vector<SBanInfo> CAutoBan::GetBans(TimePoint now) const
{
    std::vector<SBanInfo> bans;
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const auto& [strGroup, record] : m_Records) {
        if (record.bBanned && now < record.banEnd)
            bans.push_back(InfoOf(strGroup, record, now));
    }
    std::sort(bans.begin(), bans.end(),
              [](const SBanInfo& a, const SBanInfo& b) { return a.strAddress < b.strAddress; });
    return bans;
}

// The whole record goes, so the next failure counts as a first one and draws no doubled ban.
// TakeEnded will not report a lifted ban.
bool CAutoBan::Lift(const std::string& strAddress, std::string& strGroup)
{
    strGroup = AddressGroupOf(strAddress);
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Records.find(strGroup);
    if (it == m_Records.end() || !it->second.bBanned)
        return false;
    m_Records.erase(it);
    UpdateNextEndLocked();
    return true;
}

// A record that no longer counts for anything: no ban in force, no failure
// within the window, and past the window after its last ban.
bool CAutoBan::IsQuiet(const SRecord& record, TimePoint now) const
{
    if (record.bBanned)
        return false;
    if (!record.failures.empty() && now - record.failures.back() < m_Window)
        return false;
    return !record.lastEnd || now - *record.lastEnd >= m_Window;
}

// Many addresses each failing a few times must not grow the table without
// bound: quiet records go first; if that is not enough, the eighth of the
// rest without a ban in force that has been quiet longest. Bans are never
// dropped to make room. Dropping many at once keeps the cost per failure
// flat.
void CAutoBan::MakeRoomLocked(TimePoint now)
{
    std::erase_if(m_Records, [&](const auto& entry) { return IsQuiet(entry.second, now); });
    if (m_Records.size() < MAX_GROUPS)
        return;
    std::vector<std::pair<TimePoint, std::string>> candidates;
    for (const auto& [strGroup, record] : m_Records) {
        if (!record.bBanned)
            candidates.emplace_back(record.failures.empty() ? TimePoint{} : record.failures.back(), strGroup);
    }
    // At most 2048 records go at once. nth_element only brings the longest quiet to the front,
    // without a full sort. If every record is marked banned, nothing is dropped and the table
    // grows past MAX_GROUPS.
    const size_t nDrop = std::min(candidates.size(), MAX_GROUPS / 8);
    std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(nDrop), candidates.end());
    for (size_t n = 0; n < nDrop; ++n)
        m_Records.erase(candidates[n].second);
}
