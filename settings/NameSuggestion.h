#pragma once
#include <span>
#include <string>
#include <string_view>

// The "did you mean" of a misspelt name: the candidate nearest to the given
// name, letter case aside (one or two letters wrong, missing, extra or
// swapped, or the given name is the start of it), or "" when none is that
// near. Of two as near, the first.
std::string SuggestName(std::string_view strGiven, std::span<const std::string_view> candidates);
