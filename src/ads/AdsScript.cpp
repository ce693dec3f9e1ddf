#include "ads/AdsScript.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/services/ads.h"

SP_REGISTER(AdsScript)

void AdsScript::reflect(sp::TypeBuilder<AdsScript>& t) {
    t.static_field("instance", &AdsScript::instance).op("DisplayIntersitial", &AdsScript::DisplayIntersitial);
}

namespace {
// What the log line shows for the instance: its object's name, nothing when empty.
std::string TextOf(const sp::Ref<AdsScript>& ads) {
    return ads ? ads.object()->name() : std::string();
}
}  // namespace

void AdsScript::on_create() {
    // Every return to the menu brings a fresh copy; only the first one stays.
    if (!instance) {
        sp::debug_log("instance ::" + TextOf(instance));
        instance = get_component<AdsScript>();
        object().dont_destroy_on_load();
    } else {
        sp::debug_log("instance ::" + TextOf(instance));
        sp::destroy(gameObject());
    }
}

AdsScript::~AdsScript() {
    if (!instance.object().is_null() && instance.object() == gameObject()) instance = {};
}

void AdsScript::on_start() {
    sp::ad_service().initialize(SHAPEPLAY_AD_GAME_ID, false);
}

void AdsScript::DisplayIntersitial() {
    sp::show_ad_if_ready("video");
}
