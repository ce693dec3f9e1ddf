// The shared counters are reachable by name, as the script runner uses them.
#include "shell/shell_fixture.h"

class ConfigTest : public ShellFixture {};

TEST_F(ConfigTest, CountersAreReadAndSetByName) {
    std::string err;
    ASSERT_TRUE(game().set_field("Config.AdShowIndex", "3", &err)) << err;
    ASSERT_TRUE(game().set_field("Config.ObjectCount", "2", &err)) << err;
    EXPECT_EQ(Config::AdShowIndex, 3);
    EXPECT_EQ(Config::ObjectCount, 2);
    EXPECT_EQ(game().get_field("Config.AdShowIndex", &err), nlohmann::json(3)) << err;
    EXPECT_EQ(game().get_field("TrivaObject.TrivaIndex", &err), nlohmann::json(0)) << err;
    EXPECT_FALSE(game().set_field("Config.AdShowIndex", "three", &err));
}
