/*
 * Sends ad requests to the installed service, or to a null one that is never ready. With an engine
 * running, a request is traced whether or not anything was shown.
 */
#include "platform/services/ads.h"

#include <string>

#include "platform/core/engine.h"

namespace sp {

namespace {
NullAdService g_null;
AdService* g_service = nullptr;

double now() { return Engine::exists() ? Engine::get().time() : 0.0; }
}  // namespace

AdService& ad_service() { return g_service ? *g_service : g_null; }

void set_ad_service(AdService* s) { g_service = s; }

bool show_ad_if_ready(std::string_view placement) {
    AdService& s = ad_service();
    bool shown = s.is_ready(placement);
    if (shown) s.show(placement);
    if (Engine::exists())
        Engine::get().emit({{"event", "ad"}, {"placement", std::string(placement)}, {"shown", shown}});
    return shown;
}

void TestAdService::initialize(std::string game_id, bool test_mode) {
    (void)test_mode;  // always a test service
    game_id_ = std::move(game_id);
    initialized_ = true;
}

void TestAdService::show(std::string_view placement) {
    (void)placement;
    // Showing again while the placeholder is up restarts its four seconds and counts once more.
    showing_until_ = now() + kShowSeconds;
    ++shown_;
}

}  // namespace sp
