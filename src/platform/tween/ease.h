#pragma once
// Easing functions: the standard Penner equations by their usual names, plus spring.
#include <optional>
#include <string_view>

namespace sp {

enum class Ease {
    linear, spring,
    easeInQuad, easeOutQuad, easeInOutQuad,
    easeInCubic, easeOutCubic, easeInOutCubic,
    easeInQuart, easeOutQuart, easeInOutQuart,
    easeInQuint, easeOutQuint, easeInOutQuint,
    easeInSine, easeOutSine, easeInOutSine,
    easeInExpo, easeOutExpo, easeInOutExpo,
    easeInCirc, easeOutCirc, easeInOutCirc,
    easeInBounce, easeOutBounce, easeInOutBounce,
    easeInBack, easeOutBack, easeInOutBack,
    easeInElastic, easeOutElastic, easeInOutElastic,
};

// Maps progress p in [0, 1] to eased progress (0 -> 0, 1 -> 1; some overshoot).
float ease(Ease e, float p);
std::optional<Ease> ease_from_name(std::string_view name);
std::string_view ease_name(Ease e);

}  // namespace sp
