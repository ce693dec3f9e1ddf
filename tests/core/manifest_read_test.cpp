// The manifest is read at start only as far as its shape, and each entry when first
// asked for: the shape is judged exactly as the JSON parser would judge the whole file,
// an entry asked for twice is one handle, and a broken entry stops only what asks for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/reflection.h"
#include "platform/core/engine.h"
#include "platform/core/json_outline.h"
#include "platform/core/json_text.h"
#include "platform/core/picture_header.h"
#include "platform/core/start_through.h"
#include "support/png_bytes.h"

namespace {

namespace fs = std::filesystem;

// Named only by this file's scene, so nothing has described it before the read-ahead.
class AheadProbe : public sp::Component {
    SP_COMPONENT(AheadProbe)
public:
    static inline int descriptions = 0;
    int Number = 0;
};
void AheadProbe::reflect(sp::TypeBuilder<AheadProbe>& t) {
    ++descriptions;
    t.field("Number", &AheadProbe::Number);
}
SP_REGISTER(AheadProbe)

// Whatever the text, the outline accepts it exactly when the parser (with the game's
// own limits on depth and repeated keys) does, and says why as the parser would.
TEST(JsonOutline, JudgesTheTextAsTheParserWould) {
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    const std::string deeper = std::string(101, '[') + std::string(101, ']');
    const std::vector<std::string> texts = {
        R"({"sprites": {"a": {"file": "a.png", "pixels": [1, 2]}}, "clips": {}})",
        R"({})", R"([])", R"(  {"a" : [ 1 , -0.5e+3 , true , false , null , "x" ] }  )",
        "\xEF\xBB\xBF{\"a\": 1}",                       // a byte order mark
        R"({"a": "\u00e9\n\t\"\\\/\b\f\r"})", R"({"\ud83d\ude00": 1})",
        "{\"caf\xC3\xA9\": \"\xE2\x82\xAC \xF0\x9F\x98\x80\"}",  // UTF-8 of two, three and four bytes
        R"({"a": 1e400})", R"({"a": -1e309})", R"({"a": 1e-400})", R"({"a": 1.7976931348623157e308})",
        "{\"a\": " + std::string(320, '9') + "}", R"(-0)", R"("x")", std::string("{}\0 after the end", 17),
        // not JSON
        "", " ", R"({"a": 1,})", R"({"a": [1, 2,]})", R"({"a" 1})", R"({a: 1})", R"({"a": 01})", R"({"a": 1.})",
        R"({"a": .5})", R"({"a": +1})", R"({"a": tru})", R"({"a": "\x"})", R"({"a": "\u12"})", R"({"a": "\ud800"})",
        R"({"a": "\udc00"})", R"({"a": "\ud800\u0041"})", "{\"a\": \"tab\tinside\"}", "{\"a\": \"\xC3\"}",
        "{\"a\": \"\xC0\xAF\"}", "{\"a\": \"\xED\xA0\x80\"}", "{\"a\": \"\xF4\x90\x80\x80\"}", "{\"a\": \"\xFF\"}",
        R"({"a": 1} x)", R"({"a": 1}})", R"({"a": [1})", R"({"a": "x)", std::string("{\"a\": 1}\0", 9), R"(// note
{})",
        // the game's own limits
        "{\"a\": " + deep + "}", "{\"a\": " + std::string(99, '[') + std::string(99, ']') + "}", deep, deeper,
        R"({"sprites": {"a": {}, "a": {}}})", R"({"sprites": {}, "sprites": {}})",
        R"({"sprites": {"a": {"file": "x", "file": "y"}}})", R"({"l": [{"k": 1, "k": 2}]})",
        R"({"a": {"\u0062": 1, "b": 2}})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::optional<std::string> parser;
        try {
            sp::parse_json_text(text);
        } catch (const nlohmann::json::exception&) {
            parser = "not valid JSON";
        } catch (const std::runtime_error& e) {
            parser = e.what();
        }
        sp::JsonOutline outline;
        EXPECT_EQ(sp::outline_json(text, sp::kMaxJsonDepth, outline), parser);
    }
}

TEST(JsonOutline, RecordsWhereTheTopMembersAndTheirMembersLie) {
    const std::string text = R"( {"version": 1, "sprites": {"a/b": {"file": "x.png"}, "\u00e9": [1, {"k": 2}]},
                                  "clips": {}} )";
    sp::JsonOutline o;
    ASSERT_FALSE(sp::outline_json(text, sp::kMaxJsonDepth, o));
    ASSERT_TRUE(o.object);
    ASSERT_EQ(o.members.size(), 3u);
    EXPECT_EQ(o.members[0].key, "version");
    EXPECT_EQ(o.members[0].value.of(text), "1");
    EXPECT_TRUE(o.members[0].members.empty());
    const sp::JsonMember& sprites = o.members[1];
    EXPECT_EQ(sprites.kind, '{');
    ASSERT_EQ(sprites.members.size(), 2u);
    EXPECT_EQ(sprites.members[0].key, "a/b");
    EXPECT_EQ(sprites.members[0].value.of(text), R"({"file": "x.png"})");
    EXPECT_TRUE(sprites.members[0].members.empty()) << "only two levels are outlined";
    EXPECT_EQ(sprites.members[1].key, "\xC3\xA9") << "keys are unescaped";
    EXPECT_EQ(sprites.members[1].value.of(text), R"([1, {"k": 2}])");
    EXPECT_EQ(o.members[2].value.of(text), "{}");
}

class ManifestRead : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("shapeplay-read-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sprites");
        std::ofstream(root / "sprites" / "a.png", std::ios::binary) << pngbytes::picture(8, 8);
    }
    void TearDown() override { fs::remove_all(root); }
    std::optional<std::string> load(const std::string& text) {
        std::ofstream(root / "manifest.json", std::ios::trunc) << text;
        return db.load(root);
    }
    std::string manifest() const { return (root / "manifest.json").string(); }
    fs::path root;
    sp::AssetDB db;
};

TEST_F(ManifestRead, ABrokenEntryStopsOnlyWhatAsksForItAndSaysTheSameEachTime) {
    ASSERT_FALSE(load(R"({"sprites": {"ok": {"file": "sprites/a.png", "pixels": [8, 8]},
                                      "bad": {"file": "sprites/a.png", "pixels": [8]},
                                      "out": {"file": "../a.png"}},
                          "clips": {"c": {"file": "c.wav"}, "d": {"file": "d.wav", "length": 1}}})"));
    EXPECT_FALSE(db.failure()) << "nothing asked for yet";
    const sp::Sprite ok = db.sprite("ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(db.sprite("ok"), ok) << "asked again: the same handle";
    EXPECT_EQ(ok.asset(), db.sprite("ok").asset());
    EXPECT_EQ(ok.asset()->file, root / "sprites/a.png");
    EXPECT_FALSE(db.failure());
    EXPECT_FALSE(db.sprite("none")) << "not in the manifest";
    EXPECT_FALSE(db.failure()) << "an id the manifest lacks is the asker's error, not the manifest's";

    db.read_ahead("bad");
    db.read_ahead("not an id");
    EXPECT_FALSE(db.failure()) << "read ahead, a broken entry is no failure until asked for";
    std::string why, again;
    EXPECT_FALSE(db.sprite("bad", &why));
    EXPECT_EQ(why, manifest() + ": sprite 'bad': \"pixels\" must be [width, height], whole numbers from 1 to " +
                       std::to_string(sp::kMaxPictureSide));
    EXPECT_FALSE(db.sprite("bad", &again));
    EXPECT_EQ(again, why);
    EXPECT_EQ(db.failure(), why);

    EXPECT_FALSE(db.clip("c", &why));
    EXPECT_NE(why.find("clip 'c': needs a \"length\" in seconds"), std::string::npos) << why;
    EXPECT_EQ(db.failure(), manifest() + ": sprite 'bad': \"pixels\" must be [width, height], whole numbers from 1 to " +
                       std::to_string(sp::kMaxPictureSide))
        << "the first one met";
    EXPECT_EQ(db.sprite("ok"), ok) << "a broken neighbour leaves a read entry be";
}

TEST_F(ManifestRead, ListingEveryEntryReadsThemAllAndNamesTheFirstBroken) {
    ASSERT_FALSE(load(R"({"sprites": {"z": {"file": "sprites/a.png"}, "b": {"file": "/etc/hostname"},
                                      "a": {"file": "sprites/a.png"}},
                          "clips": {"c": {"file": "c.wav", "length": 1}}})"));
    const sp::Sprite z = db.sprite("z");
    const auto& sprites = db.sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(&sprites.at("z"), z.asset()) << "handles given before the listing still hold";
    EXPECT_TRUE(sprites.count("a"));
    EXPECT_EQ(db.clips().size(), 1u);
    ASSERT_TRUE(db.failure());
    EXPECT_NE(db.failure()->find("sprite 'b': \"file\": \"/etc/hostname\" is an absolute path"), std::string::npos)
        << *db.failure();
}

TEST_F(ManifestRead, TheShapeIsJudgedAtStartAndNothingHalfLoads) {
    struct Case {
        const char* what;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"not JSON", R"({"sprites": {"a": {"file": "sprites/a.png",}}})", ": not valid JSON"},
        {"not an object", "[1, 2]", ": not valid JSON"},
        {"an id twice", R"({"sprites": {"a": {"file": "x"}, "a": {"file": "y"}}})", ": \"sprites\" holds \"a\" twice"},
        {"a field twice inside an entry", R"({"sprites": {"a": {"file": "x", "file": "y"}}})", ": \"a\" holds \"file\" twice"},
        {"sprites that are a list", R"({"sprites": [], "clips": {}})", ": sprites: expected an object"},
        {"clips that are a text", R"({"clips": "none"})", ": clips: expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(load(R"({"sprites": {"ok": {"file": "sprites/a.png"}}})"));
        EXPECT_EQ(load(c.text), manifest() + c.says);
        EXPECT_FALSE(db.sprite("ok")) << "the manifest before, unread, is dropped";
        EXPECT_FALSE(db.sprite("a")) << "nothing of the refused one is read";
        EXPECT_FALSE(db.failure());
    }
}

TEST_F(ManifestRead, WhenAskedForTheFilesAreCheckedTooIfTheOwnerWantsIt) {
    const std::string text = R"({"sprites": {"ok": {"file": "sprites/a.png", "pixels": [8, 8]},
                                             "gone": {"file": "sprites/gone.png", "pixels": [8, 8]},
                                             "lies": {"file": "sprites/a.png", "pixels": [16, 16]}},
                                 "clips": {"c": {"file": "c.wav", "length": 1}}})";
    ASSERT_FALSE(load(text));
    EXPECT_TRUE(db.sprite("gone")) << "files are the loaders' business unless asked";
    db.check_files_when_asked(true);
    ASSERT_FALSE(load(text));
    EXPECT_TRUE(db.sprite("ok"));
    std::string why;
    EXPECT_FALSE(db.sprite("gone", &why));
    EXPECT_EQ(why, "the picture " + (root / "sprites/gone.png").string() + " is missing (sprite 'gone')");
    EXPECT_FALSE(db.sprite("lies", &why));
    EXPECT_NE(why.find("is 8 x 8 pixels, but the manifest says 16 x 16 (sprite 'lies')"), std::string::npos) << why;
    EXPECT_FALSE(db.clip("c", &why));
    EXPECT_NE(why.find("c.wav is missing (clip 'c')"), std::string::npos) << why;
    EXPECT_EQ(db.failure(), "the picture " + (root / "sprites/gone.png").string() + " is missing (sprite 'gone')");
}

// The window's start thread and the picture decoders may ask while the game does.
TEST_F(ManifestRead, EntriesAskedForFromManyThreadsAtOnceAreReadOnce) {
    std::string text = R"({"sprites": {)";
    for (int i = 0; i < 200; ++i) text += (i ? "," : "") + std::string("\"s") + std::to_string(i) + "\": {\"file\": \"sprites/a.png\"}";
    ASSERT_FALSE(load(text + "}}"));
    std::vector<std::vector<const sp::SpriteAsset*>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) seen[t].push_back(db.sprite("s" + std::to_string((i * 7 + static_cast<int>(t) * 13) % 200)).asset());
        });
    for (auto& th : threads) th.join();
    for (std::size_t t = 0; t < seen.size(); ++t)
        for (int i = 0; i < 200; ++i) {
            const int k = (i * 7 + static_cast<int>(t) * 13) % 200;
            ASSERT_NE(seen[t][static_cast<std::size_t>(i)], nullptr);
            EXPECT_EQ(seen[t][static_cast<std::size_t>(i)], db.sprite("s" + std::to_string(k)).asset());
        }
}

}  // namespace

// Where no thread reads ahead, the start reads the first scenes' entries a slice at a
// time: each one read then is checked then, and an entry no scene names waits for its ask.
TEST_F(ManifestRead, TheFirstScenesEntriesAreReadAheadASliceAtATime) {
    std::ofstream(root / "sprites" / "b.png", std::ios::binary) << pngbytes::picture(8, 8);
    std::ofstream(root / "manifest.json") << R"({"sprites": {"a": {"file": "sprites/a.png", "pixels": [8, 8]},
                                                         "b": {"file": "sprites/b.png", "pixels": [8, 8]}}})";
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes" / "S.json")
        << R"({"objects": [{"name": "say \"a\"", "components": [{"type": "AheadProbe", "sprite": "a"}]}]})";
    sp::Engine engine;
    engine.assets().check_files_when_asked(true);
    ASSERT_FALSE(engine.assets().load(root));
    engine.set_scene_dir((root / "scenes").string());

    ASSERT_EQ(AheadProbe::descriptions, 0);
    sp::AssetsAhead ahead(engine, {"S", "NoSuchScene"});
    int slices = 1;
    while (!ahead.read_some(0) && slices < 100) ++slices;
    // objects, name, components, type, AheadProbe, sprite, a: one a slice, the
    // escaped name left out.
    EXPECT_EQ(slices, 7);
    EXPECT_EQ(AheadProbe::descriptions, 1) << "the component type the scene names is described ahead";

    fs::remove(root / "sprites" / "a.png");
    fs::remove(root / "sprites" / "b.png");
    EXPECT_TRUE(engine.assets().sprite("a")) << "read and checked ahead, while its file was there";
    std::string why;
    EXPECT_FALSE(engine.assets().sprite("b", &why)) << "no scene names it: checked only when asked for";
    EXPECT_NE(why.find("b.png"), std::string::npos) << why;
}
