#pragma once
// The game's own random source: xoshiro256** seeded through SplitMix64, with its own
// range mapping. Standard library distributions differ between libstdc++ and libc++,
// so `--seed N` would give another game in the browser build; this gives the same
// numbers everywhere.
#include <cstdint>

namespace sp {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { this->seed(seed); }
    void seed(std::uint64_t seed);
    // 64 uniformly random bits.
    std::uint64_t next();
    // Uniform integer in [a, b); a when b <= a. Unbiased (Lemire's multiply-and-reject).
    int range(int a, int b);
    // Uniform in [0, 1), with 24 random bits: every float it returns is exact.
    float unit_float();
    // Uniform in [0, 1), with 53 random bits.
    double unit_double();
    // Uniform float in [a, b]; a when b <= a.
    float range_float(float a, float b);

private:
    std::uint64_t s_[4];
};

}  // namespace sp
