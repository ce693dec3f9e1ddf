#include "platform/core/reflection.h"

namespace sp {

const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::op(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

TypeRegistry& TypeRegistry::get() {
    static TypeRegistry registry;
    return registry;
}

void TypeRegistry::declare(std::string_view name, Describe describe) {
    std::lock_guard lock(mutex_);
    if (types_.find(name) == types_.end()) undescribed_.emplace(std::string(name), describe);
}

// Described outside the lock: a description adds its type, and type_info_of's own
// once-only start keeps two threads describing one type from making two.
const TypeInfo* TypeRegistry::find(std::string_view name) const {
    Describe describe = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = types_.find(name);
        if (it != types_.end()) return it->second.get();
        auto undescribed = undescribed_.find(name);
        if (undescribed == undescribed_.end()) return nullptr;
        describe = undescribed->second;
    }
    return &describe();
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<Describe> waiting;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [_, describe] : undescribed_) waiting.push_back(describe);
    }
    for (Describe describe : waiting) describe();
    std::lock_guard lock(mutex_);
    std::vector<const TypeInfo*> out;
    for (const auto& [_, t] : types_) out.push_back(t.get());
    return out;
}

const TypeInfo& TypeRegistry::publish(std::unique_ptr<TypeInfo> info) {
    std::lock_guard lock(mutex_);
    undescribed_.erase(info->name);
    auto& slot = types_[info->name];
    if (slot) *slot = std::move(*info);
    else slot = std::move(info);
    return *slot;
}

TypeInfo& TypeRegistry::add(std::string name) {
    std::lock_guard lock(mutex_);
    undescribed_.erase(name);
    auto& slot = types_[name];
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        slot->name = std::move(name);
    }
    return *slot;
}

}  // namespace sp
