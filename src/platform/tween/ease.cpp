/*
 * Turns linear progress into eased progress and converts eases to and from their names. ease()
 * settles the ends itself and passes only values strictly between 0 and 1 to eval, whose formulas
 * count on that range. One table, kNames, serves both name lookups, so the two directions agree.
 */
#include "platform/tween/ease.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace sp {

namespace {

constexpr double kPi = std::numbers::pi;

// Four parabolas, each shifted sideways and raised. Because k equals d squared, the first reaches
// exactly 1 at t = 1 / d, and the later arcs start and end at 1 as well.
double out_bounce(double t) {
    constexpr double k = 7.5625, d = 2.75;
    if (t < 1 / d) return k * t * t;
    // This arc is lowest at t = 1.5 / d, about 0.545, where it gives 0.75. The next two dip only
    // to 0.9375 and 0.984375.
    if (t < 2 / d) { t -= 1.5 / d; return k * t * t + 0.75; }
    if (t < 2.5 / d) { t -= 2.25 / d; return k * t * t + 0.9375; }
    t -= 2.625 / d;
    return k * t * t + 0.984375;
}

// In, out and in-out forms of t^n.
double in_pow(double t, int n) { return std::pow(t, n); }
// The in form turned round, 1 - in(1 - t): for n = 2, t = 0.5 gives 0.75 where the in form gives
// 0.25.
double out_pow(double t, int n) { return 1 - std::pow(1 - t, n); }
// Each half runs at double speed and half height, and they meet at 0.5. For n = 2, t = 0.25 gives
// 0.125 and t = 0.75 gives 0.875.
double in_out_pow(double t, int n) {
    return t < 0.5 ? std::pow(2 * t, n) / 2 : 1 - std::pow(2 - 2 * t, n) / 2;
}

// Needs t within [0, 1]: beyond it, the square roots and the fractional power can yield NaN.
// Results may leave that range, as the back and elastic forms do.
double eval(Ease e, double t) {
    constexpr double s = 1.70158;  // Back overshoot (about 10%)
    switch (e) {
        case Ease::linear: return t;
        case Ease::spring:
            // The sine ripple is damped by the power of 1 - t, which reaches 0 at t = 1, so the
            // curve settles on its target.
            return (std::sin(t * kPi * (0.2 + 2.5 * t * t * t)) * std::pow(1 - t, 2.2) + t) * (1 + 1.2 * (1 - t));
        case Ease::easeInQuad: return in_pow(t, 2);
        case Ease::easeOutQuad: return out_pow(t, 2);
        case Ease::easeInOutQuad: return in_out_pow(t, 2);
        case Ease::easeInCubic: return in_pow(t, 3);
        case Ease::easeOutCubic: return out_pow(t, 3);
        case Ease::easeInOutCubic: return in_out_pow(t, 3);
        case Ease::easeInQuart: return in_pow(t, 4);
        case Ease::easeOutQuart: return out_pow(t, 4);
        case Ease::easeInOutQuart: return in_out_pow(t, 4);
        case Ease::easeInQuint: return in_pow(t, 5);
        case Ease::easeOutQuint: return out_pow(t, 5);
        case Ease::easeInOutQuint: return in_out_pow(t, 5);
        case Ease::easeInSine: return 1 - std::cos(t * kPi / 2);
        case Ease::easeOutSine: return std::sin(t * kPi / 2);
        case Ease::easeInOutSine: return -(std::cos(kPi * t) - 1) / 2;
        // Starts at 2^-10, about 0.001, not at 0; ease() supplies the exact end.
        case Ease::easeInExpo: return std::exp2(10 * (t - 1));
        case Ease::easeOutExpo: return 1 - std::exp2(-10 * t);
        case Ease::easeInOutExpo:
            return t < 0.5 ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
        case Ease::easeInCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::easeOutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::easeInOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                           : (std::sqrt(1 - (2 * t - 2) * (2 * t - 2)) + 1) / 2;
        case Ease::easeInBounce: return 1 - out_bounce(1 - t);
        case Ease::easeOutBounce: return out_bounce(t);
        case Ease::easeInOutBounce:
            // The first half is the bounce reversed and the second the bounce forwards, each
            // squeezed into half the time and height: t = 0.25 gives about 0.117.
            return t < 0.5 ? (1 - out_bounce(1 - 2 * t)) / 2 : (1 + out_bounce(2 * t - 1)) / 2;
        // Dips below 0 before rising: t = 0.25 gives about -0.064.
        case Ease::easeInBack: return t * t * ((s + 1) * t - s);
        case Ease::easeOutBack: { double u = t - 1; return u * u * ((s + 1) * u + s) + 1; }
        case Ease::easeInOutBack: {
            // Each half is divided by 2 below, which would shrink the overshoot too; the larger
            // factor keeps it at about 10%.
            constexpr double s2 = s * 1.525;
            double u = 2 * t;
            if (u < 1) return u * u * ((s2 + 1) * u - s2) / 2;
            u -= 2;
            return (u * u * ((s2 + 1) * u + s2) + 2) / 2;
        }
        case Ease::easeInElastic: {
            // A shift of a quarter period puts the sine at -1 when u is 0, so the curve arrives at
            // 1 at full swing.
            constexpr double period = 0.3, shift = period / 4;
            double u = t - 1;
            return -std::exp2(10 * u) * std::sin((u - shift) * 2 * kPi / period);
        }
        case Ease::easeOutElastic: {
            constexpr double period = 0.3, shift = period / 4;
            // At t = 1 a trace of the wave is left, giving about 1.0005, which ease() replaces
            // with exactly 1.
            return std::exp2(-10 * t) * std::sin((t - shift) * 2 * kPi / period) + 1;
        }
        case Ease::easeInOutElastic: {
            constexpr double period = 0.3 * 1.5, shift = period / 4;
            double u = 2 * t - 1;
            // At u = 0 both branches give 0.5, so the halves join without a step.
            if (u < 0) return -0.5 * std::exp2(10 * u) * std::sin((u - shift) * 2 * kPi / period);
            return 0.5 * std::exp2(-10 * u) * std::sin((u - shift) * 2 * kPi / period) + 1;
        }
    }
    // A value matching no case behaves as linear, the name ease_name falls back to as well.
    return t;
}

// The size is written by hand: too many entries fail to compile, but too few leave blank pairs at
// the end, so change it together with the list.
constexpr std::array<std::pair<Ease, std::string_view>, 32> kNames{{
    {Ease::linear, "linear"}, {Ease::spring, "spring"},
    {Ease::easeInQuad, "easeInQuad"}, {Ease::easeOutQuad, "easeOutQuad"}, {Ease::easeInOutQuad, "easeInOutQuad"},
    {Ease::easeInCubic, "easeInCubic"}, {Ease::easeOutCubic, "easeOutCubic"}, {Ease::easeInOutCubic, "easeInOutCubic"},
    {Ease::easeInQuart, "easeInQuart"}, {Ease::easeOutQuart, "easeOutQuart"}, {Ease::easeInOutQuart, "easeInOutQuart"},
    {Ease::easeInQuint, "easeInQuint"}, {Ease::easeOutQuint, "easeOutQuint"}, {Ease::easeInOutQuint, "easeInOutQuint"},
    {Ease::easeInSine, "easeInSine"}, {Ease::easeOutSine, "easeOutSine"}, {Ease::easeInOutSine, "easeInOutSine"},
    {Ease::easeInExpo, "easeInExpo"}, {Ease::easeOutExpo, "easeOutExpo"}, {Ease::easeInOutExpo, "easeInOutExpo"},
    {Ease::easeInCirc, "easeInCirc"}, {Ease::easeOutCirc, "easeOutCirc"}, {Ease::easeInOutCirc, "easeInOutCirc"},
    {Ease::easeInBounce, "easeInBounce"}, {Ease::easeOutBounce, "easeOutBounce"}, {Ease::easeInOutBounce, "easeInOutBounce"},
    {Ease::easeInBack, "easeInBack"}, {Ease::easeOutBack, "easeOutBack"}, {Ease::easeInOutBack, "easeInOutBack"},
    {Ease::easeInElastic, "easeInElastic"}, {Ease::easeOutElastic, "easeOutElastic"}, {Ease::easeInOutElastic, "easeInOutElastic"},
}};

}  // namespace

// NaN progress gives 0, because it fails p > 0.
float ease(Ease e, float p) {
    // The ends are exact for every ease (several formulas miss 1 by a rounding step),
    // and progress outside [0, 1] is held at the nearer end.
    if (!(p > 0)) return 0.0f;
    if (p >= 1) return 1.0f;
    return static_cast<float>(eval(e, p));
}

// The match is exact, including case: "easeinquad" finds nothing, and the caller must handle the
// empty result.
std::optional<Ease> ease_from_name(std::string_view name) {
    for (const auto& [e, n] : kNames)
        if (n == name) return e;
    return std::nullopt;
}

// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view ease_name(Ease e) {
    for (const auto& [k, n] : kNames)
        if (k == e) return n;
    return "linear";
}

}  // namespace sp
