#include "ads/AdCadence.h"

#include "ads/AdsScript.h"
#include "common/Config.h"
#include "common/Counting.h"

namespace {

template <class DueAt>
void CountTowardsAdvert(DueAt due) {
    if (Config::AdShowIndex >= 2 && due(Config::AdShowIndex)) {
        AdsScript::instance->DisplayIntersitial();
        Config::AdShowIndex = 0;
    } else {
        CountUp(Config::AdShowIndex);
    }
}

}  // namespace

void CountTowardsAdvertMultipleOfThree() {
    CountTowardsAdvert([](int n) { return n % 3 == 0; });
}

void CountTowardsAdvertEven() {
    CountTowardsAdvert([](int n) { return n % 2 == 0; });
}
