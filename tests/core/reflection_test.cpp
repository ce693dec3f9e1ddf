// Fields and operations by name, types described when first asked for, and arrays
// shared by identity.
#include <atomic>
#include <thread>
#include <vector>

#include "core/engine_fixture.h"

namespace {
// Known only by name to this test, so nothing has described it before.
class LateProbe : public sp::Component {
    SP_COMPONENT(LateProbe)
public:
    static inline std::atomic<int> descriptions{0};
    int Number = 0;
};
void LateProbe::reflect(sp::TypeBuilder<LateProbe>& t) {
    ++descriptions;
    std::this_thread::yield();  // widens the window for a second describer
    t.field("Number", &LateProbe::Number);
}
SP_REGISTER(LateProbe)
}  // namespace

TEST(TypeRegistryTest, ADeclaredTypeIsDescribedOnceWhenFirstAskedForFromAnyThread) {
    ASSERT_EQ(LateProbe::descriptions, 0);
    std::vector<const sp::TypeInfo*> seen(8, nullptr);
    std::vector<std::thread> askers;
    for (std::size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back([&seen, i] { seen[i] = sp::TypeRegistry::get().find("LateProbe"); });
    for (auto& t : askers) t.join();
    for (const sp::TypeInfo* t : seen) {
        ASSERT_EQ(t, seen[0]);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->field("Number"), nullptr);  // never a half-made description
    }
    EXPECT_EQ(LateProbe::descriptions, 1);
    EXPECT_EQ(&sp::type_info_of<LateProbe>(), seen[0]);
    EXPECT_EQ(sp::TypeRegistry::get().find("NoSuchType"), nullptr);
    const auto all = sp::TypeRegistry::get().all();
    EXPECT_NE(std::find(all.begin(), all.end(), seen[0]), all.end());
    EXPECT_EQ(LateProbe::descriptions, 1);
}

TEST_F(EngineTest, FieldsAndOperationsAreReachableByName) {
    const sp::TypeInfo* t = sp::TypeRegistry::get().find("Probe");
    ASSERT_NE(t, nullptr);
    sp::ObjectRef a = engine.create_object("a");
    Probe& p = a->add_component<Probe>();
    struct Case { const char* field; const char* text; bool ok; };
    for (const Case& c : {Case{"Number", "42", true}, Case{"Number", "4x", false}, Case{"Flag", "true", true},
                          Case{"Flag", "maybe", false}, Case{"Label", "two words", true}, Case{"Speed", "2.5", true},
                          Case{"Target", "a", false}}) {
        const sp::FieldInfo* f = t->field(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        EXPECT_EQ(f->set_text(&p, c.text), c.ok) << c.field << " = " << c.text;
    }
    EXPECT_EQ(p.Number, 42);
    EXPECT_TRUE(p.Flag);
    EXPECT_EQ(p.Label, "two words");
    EXPECT_FLOAT_EQ(p.Speed, 2.5f);

    const sp::FieldInfo* counter = t->field("Counter");
    ASSERT_TRUE(counter && counter->is_static);
    EXPECT_TRUE(counter->set_text(nullptr, "9"));
    EXPECT_EQ(Probe::Counter, 9);

    const sp::OpInfo* ping = t->op("Ping");
    ASSERT_NE(ping, nullptr);
    ping->call(&p, {});
    EXPECT_EQ(Probe::journal.back(), "ping a");
    const sp::OpInfo* aim = t->op("Aim");
    ASSERT_TRUE(aim && aim->arg == sp::OpArgKind::Object);
    aim->call(&p, sp::OpArg{a});
    EXPECT_EQ(Probe::journal.back(), "aim a");
}

TEST(ArrayTest, CopiesShareStorageAndIdentityIsComparable) {
    sp::Array<int> a{1, 2, 3};
    sp::Array<int> b = a;
    b.push_back(4);
    EXPECT_EQ(a.count(), 4) << "an Array is a reference";
    EXPECT_TRUE(a.same(b));
    sp::Array<int> c = a.copy();
    EXPECT_FALSE(c.same(a));
    EXPECT_EQ(c.items(), a.items());
    EXPECT_EQ(a.at(10), 0) << "reads outside give a default";
    a.remove_at(10);
    EXPECT_EQ(a.count(), 4);
    sp::Array<int> unset;
    EXPECT_TRUE(unset.is_null());
    EXPECT_EQ(unset.count(), 0);
}
