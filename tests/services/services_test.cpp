// Advertising requests and the URL opener, as the trace reports them.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/services/ads.h"
#include "platform/services/url_opener.h"

namespace sp {
namespace {

struct Trace : TraceSink {
    std::vector<Json> events;
    void emit(Json e) override { events.push_back(std::move(e)); }
};

class ServicesRig : public ::testing::Test {
protected:
    void SetUp() override { e.set_trace(&trace); }
    void TearDown() override {
        set_ad_service(nullptr);
        set_url_opener(nullptr);
    }
    Engine e;
    Trace trace;
};

TEST_F(ServicesRig, WithoutAServiceNothingIsShown) {
    EXPECT_FALSE(show_ad_if_ready("video"));
    ASSERT_EQ(trace.events.size(), 1u);
    EXPECT_EQ(trace.events[0], (Json{{"event", "ad"}, {"placement", "video"}, {"shown", false}}));
}

TEST_F(ServicesRig, TestServiceShowsWhenReady) {
    TestAdService ads;
    ads.initialize("4711", true);
    EXPECT_TRUE(ads.initialized());
    EXPECT_EQ(ads.game_id(), "4711");
    set_ad_service(&ads);
    for (int i = 0; i < 3; ++i) e.step(0.5f);

    EXPECT_TRUE(show_ad_if_ready("video"));
    EXPECT_EQ(ads.shown_count(), 1);
    EXPECT_DOUBLE_EQ(ads.showing_until(), 1.5 + TestAdService::kShowSeconds);
    EXPECT_TRUE(ads.showing(e.time()));
    EXPECT_FALSE(ads.showing(e.time() + TestAdService::kShowSeconds));
    EXPECT_EQ(trace.events.back()["shown"], true);

    ads.set_ready(false);
    EXPECT_FALSE(show_ad_if_ready("video"));
    EXPECT_EQ(ads.shown_count(), 1) << "not ready: not shown";
    EXPECT_EQ(trace.events.back(), (Json{{"event", "ad"}, {"placement", "video"}, {"shown", false}}));

    set_ad_service(nullptr);
    EXPECT_FALSE(show_ad_if_ready("video")) << "null restores the empty service";
}

struct Opener : UrlOpener {
    std::vector<std::string> opened;
    bool ok = true;
    bool open(std::string_view url) override {
        opened.emplace_back(url);
        return ok;
    }
};

TEST_F(ServicesRig, OpenUrlReportsAndOpens) {
    open_url("https://example.org/a");
    EXPECT_EQ(trace.events.back(), (Json{{"event", "url"}, {"url", "https://example.org/a"}}));

    Opener o;
    set_url_opener(&o);
    open_url("https://example.org/b");
    EXPECT_EQ(o.opened, std::vector<std::string>{"https://example.org/b"});
    o.ok = false;
    trace.events.clear();
    open_url("https://example.org/c");
    ASSERT_EQ(trace.events.size(), 2u);
    EXPECT_EQ(trace.events[1]["event"], "warning") << "a failed open is a warning, never a crash";
}

}  // namespace
}  // namespace sp
