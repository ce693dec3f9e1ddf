#include "platform/core/random.h"

namespace sp {
namespace {

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void Random::seed(std::uint64_t seed) {
    for (auto& s : s_) s = splitmix64(seed);  // never all zero
}

std::uint64_t Random::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int Random::range(int a, int b) {
    if (b <= a) return a;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);  // < 2^32
    // 32 random bits times the span: the high half is the pick; reject the few low
    // halves that would favour some picks.
    std::uint64_t m = (next() >> 32) * span;
    if (static_cast<std::uint32_t>(m) < span) {
        const std::uint32_t threshold = static_cast<std::uint32_t>((0x100000000ull - span) % span);
        while (static_cast<std::uint32_t>(m) < threshold) m = (next() >> 32) * span;
    }
    return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(m >> 32));
}

float Random::unit_float() { return static_cast<float>(next() >> 40) * 0x1.0p-24f; }

double Random::unit_double() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

float Random::range_float(float a, float b) {
    if (!(b > a)) return a;
    float v = a + (b - a) * unit_float();
    return v > b ? b : v;
}

}  // namespace sp
