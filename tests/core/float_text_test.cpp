// Floats in debug log lines: the shortest text that reads back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/float_text.h"
#include "platform/core/random.h"

namespace {

TEST(FloatText, ShortestTextThatReadsBack) {
    struct Case { float v; const char* text; };
    const Case cases[] = {
        {2.0f, "2"},           {1920.0f / 1080.0f, "1.7777778"}, {2048.0f / 1536.0f, "1.3333334"},
        {1.25f, "1.25"},       {0.1f, "0.1"},                    {-3.5f, "-3.5"},
        {0.0f, "0"},           {1e10f, "1e+10"},                 {INFINITY, "inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(sp::float_text(c.v), c.text);
}

TEST(FloatText, EveryFloatReadsBackExactly) {
    sp::Random r(3);
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = static_cast<std::uint32_t>(r.next());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        std::string t = sp::float_text(v);
        ASSERT_EQ(std::strtof(t.c_str(), nullptr), v) << t;
    }
}

}  // namespace
