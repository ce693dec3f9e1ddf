#pragma once
// Stepping the game's counters. A counter at the end of int's range stays there, where
// a step past it would be undefined; only a script's `set` can take one that far.
#include <limits>

inline void CountUp(int& n) {
    if (n < std::numeric_limits<int>::max()) ++n;
}

inline void CountDown(int& n) {
    if (n > std::numeric_limits<int>::min()) --n;
}
