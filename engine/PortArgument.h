#pragma once
#include <cstdint>
#include <string>

// PORT's argument "h1,h2,h3,h4,p1,p2" applied to the data set-up: four
// fields or more name the host, the fifth times 256 plus the sixth the
// port; fields missing leave their part as it was, later ones are ignored.
// A field that is no number reads as 0. No range is tested here (the data
// connection refuses what it must not reach); a port beyond 32 bits is held
// at its bound rather than wrapped.
void ApplyPortArgument(const std::string& strArgument, std::string& strHost, int32_t& nPort);
