/*
 * Traces a requested address when an engine exists, then hands it to the opener, if one is set.
 */
#include "platform/services/url_opener.h"

#include <string>

#include "platform/core/engine.h"

namespace sp {

namespace {
UrlOpener* g_opener = nullptr;
}  // namespace

void set_url_opener(UrlOpener* o) { g_opener = o; }

void open_url(std::string_view url) {
    if (Engine::exists()) Engine::get().emit({{"event", "url"}, {"url", std::string(url)}});
    // Having no opener is not a failure and gives no warning.
    if (g_opener && !g_opener->open(url) && Engine::exists())
        Engine::get().warn("could not open " + std::string(url));
}

}  // namespace sp
