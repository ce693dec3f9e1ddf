// Cost of one headless frame in busy scenes, and allocations of an idle frame.
//   build/release/bench/bench_frame
#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/input/pointer.h"
#include "platform/physics/box_collider_2d.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/platform.h"
#include "platform/render/camera.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tween.h"

namespace {

// A component whose routine waits a long time: the scheduler must skip it cheaply.
class Sleeper : public sp::Component {
    SP_COMPONENT(Sleeper)
public:
    sp::Routine Nap() {
        co_await sp::wait(1e6);
    }
    void on_start() override { start_routine(Nap()); }
};
SP_REGISTER(Sleeper)
void Sleeper::reflect(sp::TypeBuilder<Sleeper>&) {}

struct Scene {
    explicit Scene(int objects, int routines, int tweens, int colliders, int moving) {
        sp::PlatformOptions o;
        o.asset_root = std::string(SHAPEPLAY_BENCH_FIXTURES) + "/assets";
        platform = std::make_unique<sp::Platform>(o);
        sp::Engine& e = platform->engine();
        sp::ObjectRef cam = e.create_object("Main Camera");
        cam->set_local_position({0, 0, -10});
        cam->add_component<sp::Camera>();
        sp::Sprite red = e.assets().sprite("test/red");
        for (int i = 0; i < objects; ++i) {
            sp::ObjectRef o = e.create_object("o" + std::to_string(i));
            // Spaced so that unit boxes do not touch: like a scene's pieces on a table.
            o->set_local_position({1.5f * static_cast<float>(i % 40) - 30, 1.5f * static_cast<float>(i / 40) - 18, 0});
            o->add_component<sp::SpriteRenderer>().sprite = red;
            if (i < routines) o->add_component<Sleeper>();
            if (i < colliders) {
                o->add_component<sp::BoxCollider2D>();
                o->add_component<sp::Rigidbody2D>().gravity_scale_ = 0;
            }
            if (i >= objects - tweens) sp::tween::move_to(o, {5, 5, 0}, {.time = 1e6f, .ease = sp::Ease::linear});
            if (i < moving) movers.push_back(o);
        }
        e.step(1.0f / 60);
        e.step(1.0f / 60);
    }
    void frame() {
        // The moved colliders are pushed into the physics world every frame.
        for (sp::ObjectRef m : movers) m->set_position(m->position() + sp::Vec3{0.001f, 0, 0});
        platform->engine().step(1.0f / 60);
    }
    std::unique_ptr<sp::Platform> platform;
    std::vector<sp::ObjectRef> movers;
};

void BM_Frame_1000Objects_300Routines(benchmark::State& state) {
    Scene s(1000, 300, 0, 0, 0);
    for (auto _ : state) s.frame();
}
BENCHMARK(BM_Frame_1000Objects_300Routines)->Unit(benchmark::kMicrosecond);

void BM_Frame_1000Objects_300Tweens_300Routines_100Colliders(benchmark::State& state) {
    Scene s(1000, 300, 300, 100, 20);
    for (auto _ : state) s.frame();
}
BENCHMARK(BM_Frame_1000Objects_300Tweens_300Routines_100Colliders)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameAllocations(benchmark::State& state) {
    Scene s(1000, 300, 0, 0, 0);
    long long before = 0, total = 0, frames = 0;
    for (auto _ : state) {
        before = allocations_so_far();
        s.frame();
        total += allocations_so_far() - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] = static_cast<double>(total) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_IdleFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
