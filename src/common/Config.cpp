#include "common/Config.h"

#include "platform/core/reflection.h"

namespace {

// Config has no instances, so it is not a component: it is only made known by name,
// for the script runner's `get` / `set Config.AdShowIndex 3`. Scene files cannot add it.
const bool kConfigRegistered = [] {
    sp::TypeBuilder<Config> t(sp::TypeRegistry::get().add("Config"));
    t.static_field("ObjectCount", &Config::ObjectCount).static_field("AdShowIndex", &Config::AdShowIndex);
    return true;
}();

}  // namespace
