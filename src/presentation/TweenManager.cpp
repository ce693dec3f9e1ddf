#include "presentation/TweenManager.h"

#include "platform/core/engine.h"

SP_REGISTER(TweenManager)

void TweenManager::reflect(sp::TypeBuilder<TweenManager>& t) {
    t.op("Onstart", &TweenManager::Onstart);
}

void TweenManager::Onstart() {
    sp::debug_log("onStart Called");
    int n = 271;
    do {
        n -= 1;
        object().set_euler_angles({0, 0, static_cast<float>(n)});
        sp::debug_log(n);
    } while (n != 0);
}
