#include "settings/NameSuggestion.h"

#include "common/AsciiText.h"

#include <algorithm>
#include <vector>

namespace {

// Names longer than this are compared only by their start.
constexpr size_t LONGEST_COMPARED = 64;

// Letters changed, added, dropped or swapped with a neighbour (the optimal
// string alignment distance), letter case aside.
size_t EditDistance(std::string_view a, std::string_view b)
{
    const size_t nRows = a.size() + 1, nColumns = b.size() + 1;
    std::vector<size_t> d(nRows * nColumns);
    auto at = [&](size_t i, size_t j) -> size_t& { return d[i * nColumns + j]; };
    for (size_t i = 0; i < nRows; ++i)
        at(i, 0) = i;
    for (size_t j = 0; j < nColumns; ++j)
        at(0, j) = j;
    for (size_t i = 1; i < nRows; ++i) {
        for (size_t j = 1; j < nColumns; ++j) {
            const size_t nCost = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + nCost});
            if (i > 1 && j > 1 && LowerAscii(a[i - 1]) == LowerAscii(b[j - 2]) &&
                LowerAscii(a[i - 2]) == LowerAscii(b[j - 1]))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}

} // namespace

std::string SuggestName(std::string_view strGiven, std::span<const std::string_view> candidates)
{
    constexpr size_t SHORTEST_PREFIX = 4;
    const std::string_view strCompared = strGiven.substr(0, LONGEST_COMPARED);
    const size_t nAllowed = strCompared.size() <= 4 ? 1 : 2;
    std::string_view strBest;
    size_t nBest = nAllowed + 1;
    for (std::string_view strCandidate : candidates) {
        size_t nDistance = EditDistance(strCompared, strCandidate);
        if (strCompared.size() >= SHORTEST_PREFIX && StartsWithNoCase(strCandidate, strCompared))
            nDistance = std::min<size_t>(nDistance, 1);
        if (nDistance < nBest) {
            nBest = nDistance;
            strBest = strCandidate;
        }
    }
    return std::string(strBest);
}
