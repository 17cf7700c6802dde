// Every word of "--remote": the request it becomes (name, user info, time
// limit) or the usage line it prints.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <unistd.h>

#include "Orvelline/app/FlagTable.hpp"
#include "Orvelline/app/RemoteClient.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"

using namespace orv;

namespace {

std::string describe(const platform::UserInfo& info) {
    std::string out;
    for (const auto& [k, v] : info) {
        out += (out.empty() ? "" : ",") + k + "=";
        if (auto b = std::any_cast<bool>(&v))
            out += *b ? "true" : "false";
        else if (auto i = std::any_cast<int64_t>(&v))
            out += std::to_string(*i);
        else if (auto s = std::any_cast<std::string>(&v))
            out += "'" + *s + "'";
        else
            out += "?";
    }
    return out;
}

struct Captured {
    std::optional<RemoteVerb::VerbCall> call;
};

class RemoteClientWords : public ::testing::Test {
protected:
    Captured got;
    void SetUp() override {
        RemoteVerb::sendOverride = [this](const RemoteVerb::VerbCall& c) {
            got.call = c;
            return 0;
        };
    }
    void TearDown() override { RemoteVerb::sendOverride = nullptr; }
};

TEST_F(RemoteClientWords, EveryVerbOfTheTable) {
    struct Row {
        std::vector<std::string> words;
        std::string suffix;
        std::optional<std::string> info; // absent: the request carries no user info
        double timeout;
    };
    const std::vector<Row> rows = {
        {{"place-divider"}, ".placeDivider", std::nullopt, 45},
        {{"collapse"}, ".setCollapsed", "collapsed=true", 30},
        {{"expand"}, ".setCollapsed", "collapsed=false", 30},
        {{"row"}, ".setRow", "open=true", 10},
        {{"row", "open"}, ".setRow", "open=true", 10},
        {{"row", "close"}, ".setRow", "open=false", 10},
        {{"reseat"}, ".reseatOwnItems", std::nullopt, 30},
        {{"restore-layout"}, ".restoreLayout", std::nullopt, 90},
        {{"render-layout", "shot.png"}, ".renderLayout", "path='/tmp/shot.png'", 60},
        {{"render-layout", "/abs/shot.png"}, ".renderLayout", "path='/abs/shot.png'", 60},
        {{"arrangement"}, ".arrangement", std::nullopt, 60},
        {{"render-pane", "panes"}, ".arrangement", "dir='/tmp/panes'", 60},
        {{"battery"}, ".battery", std::nullopt, 20},
        {{"battery", "ask-bluetooth"}, ".battery", "askBluetooth=true", 20},
        {{"battery", "b.png"}, ".battery", "png='/tmp/b.png'", 20},
        {{"census"}, ".census", std::nullopt, 30},
        {{"layout-publish"}, ".layoutSync", "action='publish',arg=''", 45},
        {{"layout-pull"}, ".layoutSync", "action='pull',arg=''", 45},
        {{"layout-realize"}, ".layoutSync", "action='realize',arg=''", 45},
        {{"layout-order"}, ".layoutSync", "action='order',arg=''", 45},
        {{"layout-seat"}, ".layoutSync", "action='seat',arg=''", 45},
        {{"layout-seat", "Desk", "Left"}, ".layoutSync", "action='seat',arg='Desk Left'", 45},
        {{"layout-profile", "Home"}, ".layoutSync", "action='profile',arg='Home'", 45},
        {{"render-row", "r.png"}, ".renderRow", "path='/tmp/r.png',row2=false", 60},
        {{"render-row", "r.png", "row2"}, ".renderRow", "path='/tmp/r.png',row2=true", 60},
        {{"combined"}, ".setCombined", "enabled=true", 30},
        {{"combined", "off"}, ".setCombined", "enabled=false", 30},
        {{"module", "dock", "on"}, ".setModule", "enabled=true,module='dock'", 15},
        {{"module", "clock", "off"}, ".setModule", "enabled=false,module='clock'", 15},
        {{"readouts"}, ".readouts", std::nullopt, 10},
        {{"wifi-hero"}, ".wifiHero", std::nullopt, 10},
        {{"wifi-hero", "h.png"}, ".wifiHero", "png='/tmp/h.png'", 10},
        {{"wifi-show-name"}, ".wifiShowName", std::nullopt, 10},
        {{"wifi-switch-band"}, ".wifiSwitchBand", std::nullopt, 75},
        {{"wifi-switch-band", "2.4"}, ".wifiSwitchBand", "band=1", 75},
        {{"wifi-switch-band", "5"}, ".wifiSwitchBand", "band=2", 75},
        {{"wifi-switch-band", "6"}, ".wifiSwitchBand", "band=3", 75},
        {{"bluetooth"}, ".bluetooth", std::nullopt, 20},
        {{"bluetooth-device", "connect", "Living", "Room", "Speaker"}, ".bluetoothRow",
         "connected=true,device='Living Room Speaker'", 50},
        {{"bluetooth-device", "disconnect", "AA:BB"}, ".bluetoothRow", "connected=false,device='AA:BB'", 50},
    };
    for (const auto& row : rows) {
        got = {};
        const auto plan = RemoteClient::plan(row.words, "/tmp");
        ASSERT_FALSE(plan.usage) << row.words[0] << ": " << *plan.usage;
        ASSERT_TRUE(plan.send);
        EXPECT_EQ(plan.send(), 0);
        ASSERT_TRUE(got.call) << row.words[0];
        const std::string request = RemoteVerb::nameFor(row.suffix);
        EXPECT_EQ(got.call->request, request) << row.words[0];
        EXPECT_EQ(got.call->reply, request + ".outcome");
        EXPECT_EQ(got.call->timeout, row.timeout) << row.words[0];
        EXPECT_EQ(got.call->userInfo.has_value(), row.info.has_value()) << row.words[0];
        if (row.info && got.call->userInfo) {
            EXPECT_EQ(describe(*got.call->userInfo), *row.info) << row.words[0];
        }
    }
}

TEST_F(RemoteClientWords, UsageLinesSendNothing) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"row", "shut"}, "usage: --remote row open|close"},
        {{"render-layout"}, "usage: --remote render-layout <path.png>"},
        {{"render-pane"}, "usage: --remote render-pane <folder>"},
        {{"render-row"}, "usage: --remote render-row <path.png> [row2]"},
        {{"render-row", "r.png", "Row2"}, "usage: --remote render-row <path.png> [row2]"},
        {{"render-row", "r.png", "row-2"}, "usage: --remote render-row <path.png> [row2]"},
        {{"combined", "yes"}, "usage: --remote combined on|off"},
        {{"module", "clock"}, "usage: --remote module clock|weather|battery|metrics|bluetooth on|off"},
        {{"module", "clock", "enable"}, "usage: --remote module clock|weather|battery|metrics|bluetooth on|off"},
        {{"module"}, "usage: --remote module clock|weather|battery|metrics|bluetooth on|off"},
        {{"wifi-switch-band", "2"}, "usage: --remote wifi-switch-band [2.4|5|6]"},
        {{"bluetooth-device", "connect"},
         "usage: --remote bluetooth-device connect|disconnect <device name or address>"},
        {{"bluetooth-device", "pair", "Speaker"},
         "usage: --remote bluetooth-device connect|disconnect <device name or address>"},
        {{"Collapse"}, std::string("unknown remote verb 'Collapse'; ") + RemoteClient::knownVerbs},
        {{"move-icon"}, std::string("unknown remote verb 'move-icon'; ") + RemoteClient::knownVerbs},
        {{}, std::string("usage: --remote <verb> [arguments]; ") + RemoteClient::knownVerbs},
    };
    for (const auto& [words, line] : rows) {
        const auto plan = RemoteClient::plan(words, "/tmp");
        ASSERT_TRUE(plan.usage) << line;
        EXPECT_EQ(*plan.usage, line);
        EXPECT_FALSE(plan.send);
    }
    // Through the flag table: printed alone, status 2, nothing sent.
    ::testing::internal::CaptureStdout();
    const std::vector<std::string> args = {"orvelline", "--remote", "module", "clock"};
    EXPECT_EQ(dispatchFlags(args, flagTable()), std::optional<int>(2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "usage: --remote module clock|weather|battery|metrics|bluetooth on|off\n");
    EXPECT_FALSE(got.call);
}

TEST_F(RemoteClientWords, FlagNeedsAVerbAndTakesTheFirstRemote) {
    // "--remote" alone: the verbs it knows, status 2.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dispatchFlags({"orvelline", "--remote"}, flagTable()), std::optional<int>(2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string("usage: --remote <verb> [arguments]; ") + RemoteClient::knownVerbs + "\n");
    EXPECT_EQ(dispatchFlags({"orvelline", "--remote", "expand", "--remote", "collapse"}, flagTable()),
              std::optional<int>(0));
    ASSERT_TRUE(got.call);
    EXPECT_EQ(describe(*got.call->userInfo), "collapsed=false");
}

TEST_F(RemoteClientWords, AnUnreadableCurrentFolderRefusesOnlyRelativePaths) {
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"render-layout", "shot.png"}, {"render-pane", "out"}, {"battery", "b.png"}, {"render-row", "r.png"},
             {"wifi-hero", "w.png"}}) {
        const auto plan = RemoteClient::plan(words, "");
        ASSERT_TRUE(plan.usage) << words[0];
        EXPECT_NE(plan.usage->find("the current folder cannot be read"), std::string::npos) << *plan.usage;
        EXPECT_FALSE(plan.send);
    }
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"render-layout", "/tmp/shot.png"}, {"battery", "ask-bluetooth"}, {"battery"}, {"collapse"}, {"wifi-hero"}})
        EXPECT_TRUE(RemoteClient::plan(words, "").send) << words[0];

    // Run from a folder deleted under it: status 2, nothing sent.
    const std::string back = std::filesystem::current_path().string();
    std::string gone = (std::filesystem::temp_directory_path() / "orv-gone-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(gone.data()));
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    ::testing::internal::CaptureStdout();
    const auto status = dispatchFlags({"orvelline", "--remote", "render-layout", "shot.png"}, flagTable());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(::chdir(back.c_str()), 0);
    EXPECT_EQ(status, std::optional<int>(2));
    EXPECT_NE(printed.find("the current folder cannot be read"), std::string::npos) << printed;
    EXPECT_FALSE(got.call);
}

TEST(RemoteClientPaths, RelativeJoinsTheCurrentFolderUnnormalised) {
    EXPECT_EQ(RemoteClient::absolute("shot.png", "/tmp"), "/tmp/shot.png");
    EXPECT_EQ(RemoteClient::absolute("../x/shot.png", "/home/a"), "/home/a/../x/shot.png");
    EXPECT_EQ(RemoteClient::absolute("/abs.png", "/tmp"), "/abs.png");
}

} // namespace
