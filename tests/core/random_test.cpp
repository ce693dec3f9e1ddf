// The game's random source must give the same numbers with every standard library
// and word size, so a seed replays the same game in the browser build.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/core/random.h"

namespace {

TEST(Random, StreamIsFixedForASeed) {
    // xoshiro256** seeded through SplitMix64(1), computed independently.
    sp::Random r(1);
    EXPECT_EQ(r.next(), 0xb3f2af6d0fc710c5ull);
    EXPECT_EQ(r.next(), 0x853b559647364ceaull);
    EXPECT_EQ(r.next(), 0x92f89756082a4514ull);
    r.seed(1);
    EXPECT_EQ(r.next(), 0xb3f2af6d0fc710c5ull) << "seeding again restarts the stream";
}

TEST(Random, RangesStayInsideTheirBounds) {
    struct Case { const char* what; int a, b; };
    const Case cases[] = {
        {"one value", 4, 5},        {"shape index", 0, 10},
        {"negative", -7, -2},       {"whole int range", INT32_MIN, INT32_MAX},
        {"empty gives a", 3, 3},    {"reversed gives a", 9, 2},
    };
    sp::Random r(99);
    for (const Case& c : cases) {
        for (int i = 0; i < 2000; ++i) {
            int v = r.range(c.a, c.b);
            if (c.b <= c.a) ASSERT_EQ(v, c.a) << c.what;
            else ASSERT_TRUE(v >= c.a && v < c.b) << c.what << ": " << v;
        }
    }
    for (int i = 0; i < 2000; ++i) {
        float f = r.range_float(-1.5f, 2.5f);
        ASSERT_TRUE(f >= -1.5f && f <= 2.5f) << f;
        float u = r.unit_float();
        ASSERT_TRUE(u >= 0.0f && u < 1.0f) << u;
    }
    EXPECT_EQ(r.range_float(2.0f, 2.0f), 2.0f);
}

TEST(Random, SmallRangesAreEven) {
    // A biased mapping (a modulo of 32 bits) shows up at spans that do not divide 2^32;
    // 60000 draws over 3 and 10 values keep every count within 4 % of the mean.
    sp::Random r(7);
    for (int span : {3, 10}) {
        std::array<int, 10> counts{};
        const int draws = 60000;
        for (int i = 0; i < draws; ++i) ++counts[static_cast<std::size_t>(r.range(0, span))];
        for (int k = 0; k < span; ++k)
            EXPECT_NEAR(counts[static_cast<std::size_t>(k)], draws / span, draws / span * 0.04) << "span " << span << ", value " << k;
    }
}

}  // namespace
