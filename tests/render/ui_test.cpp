// The canvas, buttons and their click bindings from scene files.
#include <gtest/gtest.h>

#include <map>

#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/render/ui.h"
#include "render_probe.h"

namespace sp::test {
namespace {

// Changes the global screen size for one scope, then sets 1920 x 1080 whatever was there before.
// The unnamed namespace keeps it apart from the type of the same name in the camera tests.
struct ScreenGuard {
    ScreenGuard(int w, int h) { screen::set_size(w, h); }
    ~ScreenGuard() { screen::set_size(1920, 1080); }
};

TEST(Canvas, ScalesByScreenHeightAroundTheCentre) {
    struct Case {
        int w, h;
        float factor;
        Vec2 visible;
    };
    // The factor is the screen height over 1080, and the visible size is the screen size over the
    // factor. For 2048 x 1536 the factor is about 1.422, so the width shows 2048 / 1.422 = 1440
    // canvas units. Width has no say in the factor: 2400 x 1080 stays at 1 and just shows more at
    // the sides.
    const Case cases[] = {
        {1920, 1080, 1.0f, {1920, 1080}},
        {1280, 720, 720.0f / 1080, {1920, 1080}},
        {2048, 1536, 1536.0f / 1080, {1440, 1080}},
        {2400, 1080, 1.0f, {2400, 1080}},
    };
    for (const Case& c : cases) {
        ScreenGuard g(c.w, c.h);
        Engine e;
        Canvas& canvas = e.create_object("Canvas")->add_component<Canvas>();
        EXPECT_FLOAT_EQ(canvas.scale_factor(), c.factor) << c.w << "x" << c.h;
        EXPECT_NEAR(canvas.visible_size().x, c.visible.x, 1e-2f) << c.w << "x" << c.h;
        EXPECT_NEAR(canvas.visible_size().y, c.visible.y, 1e-2f) << c.w << "x" << c.h;
        // The canvas origin is the middle of the screen, so half the visible size on both axes
        // must reach the top-right corner.
        EXPECT_EQ(canvas.canvas_to_screen({0, 0, 0}), (Vec2{c.w / 2.0f, c.h / 2.0f}));
        Vec2 top_right = canvas.canvas_to_screen({c.visible.x / 2, c.visible.y / 2, 0});
        EXPECT_NEAR(top_right.x, c.w, 0.05f);
        EXPECT_NEAR(top_right.y, c.h, 0.05f);
        // An off-centre point with unequal coordinates of opposite sign exposes a swapped axis or
        // a lost sign on the way back.
        Vec2 back = canvas.screen_to_canvas(canvas.canvas_to_screen({-310, 125, 0}));
        EXPECT_NEAR(back.x, -310, 1e-3f);
        EXPECT_NEAR(back.y, 125, 1e-3f);
    }
}

TEST(Canvas, OfFindsTheNearestCanvasAbove) {
    Engine e;
    ObjectRef root = e.create_object("Canvas");
    Canvas& outer = root->add_component<Canvas>();
    ObjectRef panel = e.create_object("Panel", root);
    ObjectRef label = e.create_object("Label", panel);
    ObjectRef popup = e.create_object("Popup", panel);
    // A canvas nested inside another: Ok must find this one, although the outer canvas is also
    // among its ancestors.
    Canvas& inner = popup->add_component<Canvas>();
    ObjectRef ok = e.create_object("Ok", popup);
    ObjectRef world = e.create_object("Tree");

    // Label has no canvas and neither does Panel, so the search has to climb two levels.
    EXPECT_EQ(Canvas::of(*label), &outer);
    EXPECT_EQ(Canvas::of(*root), &outer) << "the canvas object itself";
    EXPECT_EQ(Canvas::of(*ok), &inner);
    EXPECT_EQ(Canvas::of(*world), nullptr);
    // The inert object stands for nothing in the scene, and the lookup must answer null for it
    // too.
    EXPECT_EQ(Canvas::of(GameObject::inert()), nullptr);
}

TEST(Button, HitSizeFallsBackToImageThenText) {
    Engine e;
    ObjectRef o = e.create_object("B");
    o->set_local_scale({2, 0.5f, 1});
    Button& b = o->add_component<Button>();
    // With no explicit size, image or text there is nothing to hit, so the size is zero.
    EXPECT_EQ(b.hit_size(), (Vec2{0, 0}));
    o->add_component<Text>().size = {300, 80};
    // The text's size times the object's scale: 300 * 2 and 80 * 0.5.
    EXPECT_EQ(b.hit_size(), (Vec2{600, 40}));
    // The text stays on the object, so this checks precedence and not just presence.
    o->add_component<Image>().size = {100, 100};
    EXPECT_EQ(b.hit_size(), (Vec2{200, 50})) << "an image wins over a text";
    b.size_ = {10, 20};
    EXPECT_EQ(b.hit_size(), (Vec2{20, 10})) << "an explicit size wins";
    // The explicit 10 x 20 scales to 20 x 10, which reaches 10 to either side of the centre and 5
    // up and down. So (9, 4) is inside and (11, 0) is outside.
    EXPECT_TRUE(b.contains_canvas_point({9, 4}));
    EXPECT_FALSE(b.contains_canvas_point({11, 0}));
}

// Loads the shared UI scene for each test. A failed load is fatal in SetUp, so the test body does
// not run. The helpers dereference what they find without a check, so they need names that exist
// in the scene and carry the component.
class UiScene : public ::testing::Test {
protected:
    void SetUp() override {
        e.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
        auto err = e.load_scene_now("render_ui");
        ASSERT_FALSE(err) << *err;
    }
    RenderProbe& probe() { return *e.find("Controller")->get_component<RenderProbe>().get(); }
    Button& button(const char* name) { return *e.find(name)->get_component<Button>().get(); }
    Engine e;
};

TEST_F(UiScene, FieldsLoadByTheirSceneNames) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->orthographic_size(), 4);
    EXPECT_EQ(cam->background_, (Color{0, 0, 0, 1}));
    Ref<Canvas> canvas = e.find("Canvas")->get_component<Canvas>();
    EXPECT_EQ(canvas->sorting_order, 2);
    Ref<Text> text = e.find("Back")->get_component<Text>();
    EXPECT_EQ(text->text, "Back");
    EXPECT_FLOAT_EQ(text->font_size, 60);
    EXPECT_FLOAT_EQ(button("Back").hold_seconds, 1.5f);
    EXPECT_TRUE(button("Back").enabled());
    EXPECT_EQ(button("Shape_3").hit_size(), (Vec2{300, 180})) << "the image's size times the scale";
}

TEST_F(UiScene, ClickRunsTheBindingsInOrderWithTheirArguments) {
    button("Shape_3").click();
    // Comparing the whole list checks the order, the arguments and that nothing else was called.
    // The first argument is the clicked button's own object.
    EXPECT_EQ(probe().calls, (std::vector<std::string>{"HitWith:Shape_3", "Amount:7"}));
    // Both buttons report to the same probe, so the first click's calls are removed before the
    // second.
    probe().calls.clear();
    button("Back").click();
    EXPECT_EQ(probe().calls, (std::vector<std::string>{"HitWith:Spark", "Say:menu", "Hit"}));
}

TEST_F(UiScene, BindingsFollowACopiedTemplate) {
    // A copy of a button bound to "$button" passes the copy; its bindings to objects
    // outside the template still point at them.
    ObjectRef copy = e.instantiate(e.find("Shape_3"), {0, 0, 0});
    copy->get_component<Button>()->click();
    EXPECT_EQ(probe().calls.size(), 2u) << "the controller is outside the template: still bound";
    // Compares the object itself, because the recorded call holds just a name and could not tell a
    // copy from a template of the same name.
    EXPECT_EQ(probe().last_object, copy);
    ObjectRef self_bound = e.create_object("Self", e.find("Canvas"));
    self_bound->add_component<RenderProbe>();
    Button& b = self_bound->add_component<Button>();
    // The target is the button's own object, which lies inside the template. The last two fields
    // are the argument, left empty because Hit takes none.
    b.on_click.push_back({self_bound, "RenderProbe", "Hit", {}, {}});
    ObjectRef copy2 = e.instantiate(self_bound, {0, 0, 0});
    copy2->get_component<Button>()->click();
    // Copying has to redirect a target inside the template to its counterpart in the copy. The
    // copy's probe gets the call and the original's stays empty.
    EXPECT_EQ(copy2->get_component<RenderProbe>()->calls, std::vector<std::string>{"Hit"});
    EXPECT_TRUE(self_bound->get_component<RenderProbe>()->calls.empty());
}

TEST(UiSceneErrors, ABadBindingStopsTheLoadNamingWhereItIs) {
    Engine e;
    e.set_scene_dir(SHAPEPLAY_TEST_FIXTURES "/scenes");
    auto err = e.load_scene_now("render_bad_binding");
    // Fatal, because the message is dereferenced below.
    ASSERT_TRUE(err);
    // The message must lead down from the scene to the object, the component, the field and the
    // binding's index, ending with the name that failed. The index counts from 0, so this is the
    // second binding.
    for (const char* part : {"render_bad_binding", "Next", "Button", "on_click", "binding 1", "NextButon"})
        EXPECT_NE(err->find(part), std::string::npos) << "missing '" << part << "' in: " << *err;
    EXPECT_TRUE(e.find("Controller").is_null()) << "nothing half-loads";
}

// Resolves ids to objects made by the test; sprites and clips are not needed.
class TestContext : public LoadContext {
public:
    std::map<std::string, ObjectRef> ids;
    // An unknown id throws instead of returning an empty reference. The cases below with the id
    // "nobody" expect this text to come through in the codec's message.
    ObjectRef object(std::string_view id) override {
        auto it = ids.find(std::string(id));
        if (it == ids.end()) throw LoadError("no object with id '" + std::string(id) + "'");
        return it->second;
    }
    Sprite sprite(std::string_view) override { throw LoadError("no sprites here"); }
    AudioClip clip(std::string_view) override { throw LoadError("no clips here"); }
};

TEST(ClickBindingCodec, RejectsWhatCannotBeCalled) {
    Engine e;
    TestContext ctx;
    ctx.ids["ctl"] = e.create_object("Controller");
    ctx.ids["ctl"]->add_component<RenderProbe>();
    // Has no RenderProbe, so it serves both as a target that must be refused and, further down, as
    // a valid object argument.
    ctx.ids["plain"] = e.create_object("Plain");
    // Builds a binding that is valid by default, so a case changes just the part it tests.
    auto binding = [](const char* op, Json arg = nullptr, const char* object = "ctl", const char* type = "RenderProbe") {
        Json b = {{"object", object}, {"component", type}, {"operation", op}};
        // A null argument leaves the key out altogether, which is how the cases express a missing
        // argument.
        if (!arg.is_null()) b["argument"] = arg;
        return b;
    };
    struct Case {
        const char* what;
        Json scene;
        const char* error;  // a piece of the message
    };
    // The argument must fit the operation's parameter: none for Hit, an object for HitWith, a
    // number for Amount and a text for Say. An object is given as {"object": id} or as "$button",
    // so the bare text "Spark" is refused. In the other direction, "$button" is refused where a
    // text is wanted, although it is a string.
    const Case cases[] = {
        {"not a list", Json::object(), "expected a list of bindings"},
        {"entry not an object", Json::array({1}), "binding 0: expected a binding"},
        {"unknown key", Json::array({Json{{"object", "ctl"}, {"component", "RenderProbe"}, {"operation", "Hit"}, {"extra", 1}}}), "unknown key \"extra\""},
        {"missing operation", Json::array({Json{{"object", "ctl"}, {"component", "RenderProbe"}}}), "missing \"operation\""},
        {"object not a text", Json::array({Json{{"object", 3}, {"component", "RenderProbe"}, {"operation", "Hit"}}}), "\"object\": expected a text"},
        {"unknown object", Json::array({binding("Hit", nullptr, "nobody")}), "no object with id 'nobody'"},
        {"unknown type", Json::array({binding("Hit", nullptr, "ctl", "Nope")}), "unknown component type 'Nope'"},
        {"type not on the object", Json::array({binding("Hit", nullptr, "plain")}), "object 'plain' has no RenderProbe"},
        {"unknown operation", Json::array({binding("Miss")}), "RenderProbe has no operation 'Miss'"},
        {"argument to a no-argument op", Json::array({binding("Hit", 3)}), "takes no argument"},
        {"number to an object op", Json::array({binding("HitWith", 3)}), "takes an object"},
        {"no argument to an object op", Json::array({binding("HitWith")}), "takes an object"},
        {"a text that is not $button", Json::array({binding("HitWith", "Spark")}), "takes an object"},
        {"unknown argument object", Json::array({binding("HitWith", Json{{"object", "nobody"}})}), "no object with id 'nobody'"},
        {"text to a number op", Json::array({binding("Amount", "x")}), "takes a number"},
        {"$button to a text op", Json::array({binding("Say", "$button")}), "takes a text"},
        {"second entry bad", Json::array({binding("Hit"), binding("Hit", 1)}), "binding 1:"},
    };
    for (const Case& c : cases) {
        // A new list for each case, so entries from a partly read one cannot carry over.
        std::vector<ClickBinding> out;
        try {
            FieldCodec<std::vector<ClickBinding>>::load(out, c.scene, ctx);
            // Reached only if the bad scene was accepted. It is not fatal, so one wrong case does
            // not hide the others.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const LoadError& err) {
            // Matches a piece of the message, which leaves the codec free to put the binding's
            // index or other context around it.
            EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos)
                << c.what << ": got '" << err.what() << "', want '" << c.error << "'";
        }
    }

    std::vector<ClickBinding> ok;
    // One binding of each accepted form: no argument, the button itself, a named object, a number
    // and a text.
    FieldCodec<std::vector<ClickBinding>>::load(
        ok, Json::array({binding("Hit"), binding("HitWith", "$button"), binding("HitWith", Json{{"object", "plain"}}),
                         binding("Amount", 2), binding("Say", "hi")}),
        ctx);
    ASSERT_EQ(ok.size(), 5u);
    // Ids are resolved during loading, so the binding holds the very object the context returned,
    // for the argument as well as for the target.
    EXPECT_EQ(ok[2].argument_object, ctx.ids["plain"]);
    EXPECT_EQ(ok[0].object, ctx.ids["ctl"]);
}

}  // namespace
}  // namespace sp::test
