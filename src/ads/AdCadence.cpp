#include "ads/AdCadence.h"

#include "ads/AdsScript.h"
#include "common/Config.h"

namespace {

template <class DueAt>
void CountTowardsAdvert(DueAt due) {
    if (Config::AdShowIndex >= 2 && due(Config::AdShowIndex)) {
        AdsScript::instance->DisplayIntersitial();
        Config::AdShowIndex = 0;
    } else {
        Config::AdShowIndex += 1;
    }
}

}  // namespace

void CountTowardsAdvertMultipleOfThree() {
    CountTowardsAdvert([](int n) { return n % 3 == 0; });
}

void CountTowardsAdvertEven() {
    CountTowardsAdvert([](int n) { return n % 2 == 0; });
}
