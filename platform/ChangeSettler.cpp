#include "platform/ChangeSettler.h"

#include <algorithm>

void CChangeSettler::Note(const std::string& strName, Clock::time_point now)
{
    auto [it, bNew] = m_Pending.try_emplace(strName, Pending{now, now});
    if (!bNew)
        it->second.last = std::max(it->second.last, now);
}

std::vector<std::string> CChangeSettler::TakeSettled(Clock::time_point now)
{
    std::vector<std::string> settled;
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        if (SettlesAt(it->second) <= now) {
            settled.push_back(it->first);
            it = m_Pending.erase(it);
        } else {
            ++it;
        }
    }
    return settled;
}

std::optional<CChangeSettler::Clock::time_point> CChangeSettler::NextSettling() const
{
    std::optional<Clock::time_point> next;
    for (const auto& [strName, pending] : m_Pending) {
        if (!next || SettlesAt(pending) < *next)
            next = SettlesAt(pending);
    }
    return next;
}

CChangeSettler::Clock::time_point CChangeSettler::SettlesAt(const Pending& pending) const
{
    return std::min(pending.last + m_Settle, pending.first + LONGEST_WAIT_IN_SETTLE_TIMES * m_Settle);
}
