// Eases: the Penner equations by name, the spring curve, exact ends.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "platform/tween/ease.h"

namespace {

using sp::Ease;

// Linear, spring and ten families of three: 32 eases. The list is kept by hand, and an ease left
// out of it escapes the tests of ends and names.
constexpr Ease kAll[] = {
    Ease::linear, Ease::spring,
    Ease::easeInQuad, Ease::easeOutQuad, Ease::easeInOutQuad,
    Ease::easeInCubic, Ease::easeOutCubic, Ease::easeInOutCubic,
    Ease::easeInQuart, Ease::easeOutQuart, Ease::easeInOutQuart,
    Ease::easeInQuint, Ease::easeOutQuint, Ease::easeInOutQuint,
    Ease::easeInSine, Ease::easeOutSine, Ease::easeInOutSine,
    Ease::easeInExpo, Ease::easeOutExpo, Ease::easeInOutExpo,
    Ease::easeInCirc, Ease::easeOutCirc, Ease::easeInOutCirc,
    Ease::easeInBounce, Ease::easeOutBounce, Ease::easeInOutBounce,
    Ease::easeInBack, Ease::easeOutBack, Ease::easeInOutBack,
    Ease::easeInElastic, Ease::easeOutElastic, Ease::easeInOutElastic,
};

// In, Out and InOut of one Penner family.
struct Family {
    // Shown in the trace of a failing check.
    const char* name;
    Ease in, out, in_out;
    bool monotonic;  // Back, Elastic and Bounce swing back and forth
};
// Linear and spring have no In, Out and InOut forms, so they are absent here and tested
// separately.
constexpr Family kFamilies[] = {
    {"Quad", Ease::easeInQuad, Ease::easeOutQuad, Ease::easeInOutQuad, true},
    {"Cubic", Ease::easeInCubic, Ease::easeOutCubic, Ease::easeInOutCubic, true},
    {"Quart", Ease::easeInQuart, Ease::easeOutQuart, Ease::easeInOutQuart, true},
    {"Quint", Ease::easeInQuint, Ease::easeOutQuint, Ease::easeInOutQuint, true},
    {"Sine", Ease::easeInSine, Ease::easeOutSine, Ease::easeInOutSine, true},
    {"Expo", Ease::easeInExpo, Ease::easeOutExpo, Ease::easeInOutExpo, true},
    {"Circ", Ease::easeInCirc, Ease::easeOutCirc, Ease::easeInOutCirc, true},
    {"Bounce", Ease::easeInBounce, Ease::easeOutBounce, Ease::easeInOutBounce, false},
    {"Back", Ease::easeInBack, Ease::easeOutBack, Ease::easeInOutBack, false},
    {"Elastic", Ease::easeInElastic, Ease::easeOutElastic, Ease::easeInOutElastic, false},
};

// The comparison is exact on purpose: a tween has to land on its end value, not merely close to
// it.
TEST(Ease, EveryEaseMapsZeroToZeroAndOneToOneExactly) {
    for (Ease e : kAll) {
        SCOPED_TRACE(std::string(sp::ease_name(e)));
        EXPECT_EQ(sp::ease(e, 0.0f), 0.0f);
        EXPECT_EQ(sp::ease(e, 1.0f), 1.0f);
        // Progress outside [0, 1] holds at the nearer end.
        EXPECT_EQ(sp::ease(e, -0.5f), 0.0f);
        EXPECT_EQ(sp::ease(e, 2.0f), 1.0f);
    }
    // The bare formula 1-2^(-10p) gives about 0.99902 at p = 1, so this curve reaches 1 only if
    // the end is handled apart.
    EXPECT_EQ(sp::ease(Ease::easeOutExpo, 1.0f), 1.0f);
}

TEST(Ease, NamesRoundTripAndAreDistinct) {
    std::set<std::string> seen;
    for (Ease e : kAll) {
        std::string name(sp::ease_name(e));
        EXPECT_TRUE(seen.insert(name).second) << "duplicate name " << name;
        // The name goes back through the lookup and must give the ease it came from; a name shared
        // by two eases would already have failed the insert above.
        auto back = sp::ease_from_name(name);
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_EQ(*back, e) << name;
    }
    // Spelled out here because a renamed ease would still pass the round trip, while the names
    // themselves must stay as they are.
    struct { const char* name; Ease e; } known[] = {
        {"linear", Ease::linear}, {"spring", Ease::spring}, {"easeOutExpo", Ease::easeOutExpo},
        {"easeInOutExpo", Ease::easeInOutExpo}, {"easeInBounce", Ease::easeInBounce},
        {"easeInOutElastic", Ease::easeInOutElastic},
    };
    for (auto& k : known) EXPECT_EQ(sp::ease_from_name(k.name), k.e) << k.name;
    // The lookup is exact: an empty name, different capitals, a trailing space or a part of a name
    // gives no value instead of a nearest match.
    for (const char* bad : {"", "EaseOutExpo", "easeoutexpo", "easeOutExpo ", "bounce"})
        EXPECT_FALSE(sp::ease_from_name(bad).has_value()) << "'" << bad << "'";
}

TEST(Ease, KnownValuesOfThePennerCurves) {
    // The circle's height at p = 0.5: sqrt(1 - 0.25), about 0.8660. The In curve gives 1 - r there
    // and the Out curve r.
    const double r = std::sqrt(0.75);
    // The expected values come from the formulas in why, not from the code under test. The second
    // bounce arc at p = 0.5 is 7.5625 (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625, and the In bounce is 1
    // minus that, 0.234375. In Back is about -0.0877 at the same point, so Out Back is about
    // 1.0877.
    struct Case { Ease e; float p; double want; const char* why; } cases[] = {
        {Ease::linear, 0.25f, 0.25, "identity"},
        {Ease::easeInQuad, 0.5f, 0.25, "p^2"},
        {Ease::easeOutQuad, 0.5f, 0.75, "1-(1-p)^2"},
        {Ease::easeInOutQuad, 0.25f, 0.125, "first half 2p^2"},
        {Ease::easeInOutQuad, 0.75f, 0.875, "second half"},
        {Ease::easeInCubic, 0.5f, 0.125, "p^3"},
        {Ease::easeOutCubic, 0.5f, 0.875, "1-(1-p)^3"},
        {Ease::easeInOutCubic, 0.25f, 0.0625, "first half 4p^3"},
        {Ease::easeInQuart, 0.5f, 0.0625, "p^4"},
        {Ease::easeOutQuart, 0.5f, 0.9375, "1-(1-p)^4"},
        {Ease::easeInQuint, 0.5f, 0.03125, "p^5"},
        {Ease::easeOutQuint, 0.5f, 0.96875, "1-(1-p)^5"},
        {Ease::easeInSine, 0.5f, 1 - std::cos(std::numbers::pi / 4), "1-cos(p pi/2)"},
        {Ease::easeOutSine, 0.5f, std::sin(std::numbers::pi / 4), "sin(p pi/2)"},
        {Ease::easeInOutSine, 0.25f, (1 - std::cos(std::numbers::pi / 4)) / 2, "half cosine"},
        {Ease::easeInExpo, 0.5f, 1.0 / 32, "2^(10(p-1))"},
        {Ease::easeOutExpo, 0.5f, 1 - 1.0 / 32, "1-2^(-10p)"},
        {Ease::easeOutExpo, 0.1f, 0.5, "halfway after a tenth"},
        {Ease::easeInOutExpo, 0.25f, 1.0 / 64, "first half"},
        {Ease::easeInCirc, 0.5f, 1 - r, "1-sqrt(1-p^2)"},
        {Ease::easeOutCirc, 0.5f, r, "sqrt(1-(p-1)^2)"},
        {Ease::easeOutBounce, 0.2f, 7.5625 * 0.04, "first arc"},
        {Ease::easeOutBounce, 0.5f, 0.765625, "second arc"},
        {Ease::easeInBounce, 0.5f, 0.234375, "mirror of out"},
        {Ease::easeInBack, 0.5f, 0.25 * (2.70158 * 0.5 - 1.70158), "dips below 0"},
        {Ease::easeOutBack, 0.5f, 1 - 0.25 * (2.70158 * 0.5 - 1.70158), "overshoots 1"},
        {Ease::easeOutElastic, 0.5f, 1 + 0.5 / 32, "2^-5 sin(...) + 1"},
        {Ease::easeInElastic, 0.5f, -0.5 / 32, "-2^-5 sin(...)"},
    };
    // The curve returns a float while want is a double, so a small tolerance is needed here,
    // unlike at the ends.
    for (const Case& c : cases)
        EXPECT_NEAR(sp::ease(c.e, c.p), c.want, 2e-6) << sp::ease_name(c.e) << "(" << c.p << "): " << c.why;
}

TEST(Ease, SpringFollowsItsFormula) {
    // Values of (sin(p pi (0.2 + 2.5 p^3)) (1-p)^2.2 + p)(1 + 1.2 (1-p)), worked out
    // separately in double precision.
    struct { float p; double want; } cases[] = {
        {0.05f, 0.16713979852743605}, {0.1f, 0.3128766420495819}, {0.25f, 0.66333670901566},
        {0.5f, 1.0510158018655051},   {0.6f, 1.0821054796826488}, {0.75f, 0.9863451414512325},
        {0.9f, 1.004218148209761},    {0.99f, 1.001918336485859},
    };
    // At p = 0.5 the sine term is about 0.7208 and (1-p)^2.2 about 0.2176; their product plus 0.5
    // is 0.6569, and times 1.6 that gives 1.0510.
    for (auto& c : cases) EXPECT_NEAR(sp::ease(Ease::spring, c.p), c.want, 1e-5) << "p=" << c.p;
    // It overshoots and settles at 1.
    float peak = 0;
    // The whole range is scanned in thousandths because the highest point need not fall on one of
    // the table's values.
    for (int i = 0; i <= 1000; ++i) peak = std::max(peak, sp::ease(Ease::spring, i / 1000.0f));
    // The table already holds 1.0821 at p = 0.6, so this bound leaves some room.
    EXPECT_GT(peak, 1.05f);
}

TEST(Ease, OutIsTheMirrorOfInAndInOutIsPointSymmetric) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // The ends 0 and 1 are left out; they are checked exactly in the first test.
        for (int i = 1; i < 100; ++i) {
            float p = i / 100.0f;
            // For Quad at p = 0.25, Out gives 1 - 0.75^2 = 0.4375, and 1 - In(0.75) = 1 - 0.5625
            // gives the same.
            EXPECT_NEAR(sp::ease(f.out, p), 1 - sp::ease(f.in, 1 - p), 2e-5) << "p=" << p;
            // For Quad at p = 0.25 the two values are 0.125 and 0.875, which add up to 1.
            EXPECT_NEAR(sp::ease(f.in_out, p) + sp::ease(f.in_out, 1 - p), 1.0, 2e-5) << "p=" << p;
        }
    }
}

// Covers linear and the seven families marked monotonic, 22 curves in all; the other three swing
// by design.
TEST(Ease, PowerSineExpoAndCircNeverGoBack) {
    std::vector<Ease> eases{Ease::linear};
    for (const Family& f : kFamilies)
        if (f.monotonic) eases.insert(eases.end(), {f.in, f.out, f.in_out});
    for (Ease e : eases) {
        SCOPED_TRACE(std::string(sp::ease_name(e)));
        // The value at p = 0, so the first step is compared with the start of the curve.
        float prev = 0;
        for (int i = 1; i <= 1000; ++i) {
            float v = sp::ease(e, i / 1000.0f);
            // Equal neighbours pass, so a stretch too flat for a float to tell apart is no
            // failure. ASSERT ends the test at the first step back instead of reporting a long run
            // of them.
            ASSERT_GE(v, prev) << "at p=" << i / 1000.0f;
            ASSERT_LE(v, 1.0f);
            prev = v;
        }
    }
}

}  // namespace
