// The battery verb and readout: what the bar drew as JSON (the Mac and the
// desktop readouts), the picture at four times its size over white, the
// simulated states of the readout command, and one request's answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryItem.hpp"
#include "Orvelline/battery/BatteryVerb.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using nlohmann::json;

namespace {

class BatteryVerbTest : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override {
        forget();
        RemoteVerb::resetForTests();
        BTFrameworkLevels::resetForTesting();
        BTFrameworkLevels::setArmed(false);
    }
    static void forget() {
        BatteryItem::lastShown().reset();
        BatteryItem::lastDesktop().reset();
    }
    static std::set<std::string> keys(const json& j) {
        std::set<std::string> out;
        for (const auto& [k, v] : j.items()) out.insert(k);
        return out;
    }
    std::string file(const std::string& name) const { return orvtest::scratchRoot() + "/" + name; }
    // The verb's answer once it has landed: a picture is written off the main
    // thread, and the answer comes back on the main loop.
    static std::pair<std::string, bool> report(const std::optional<std::string>& png) {
        auto answers = std::make_shared<std::vector<std::pair<std::string, bool>>>();
        BatteryVerb::report(png, [answers](const std::string& s, bool landed) { answers->emplace_back(s, landed); });
        platform::Clock::advance(0.001);
        EXPECT_EQ(answers->size(), 1u) << "one answer";
        return answers->empty() ? std::pair{std::string(), false} : answers->front();
    }
    orvtest::VirtualTime time;
};

MacBattery verbMac(int percent) { return {.percent = percent}; }

const std::set<std::string> kReadoutKeys = {"state", "elements", "layout", "iconStyle", "glyph", "text", "preview",
                                            "device", "notConnected", "clamshellMark", "bluetoothFramework",
                                            "drawnAt", "imageSize", "mac"};

std::set<std::string> with(std::set<std::string> keys, std::initializer_list<const char*> more) {
    keys.insert(more.begin(), more.end());
    return keys;
}

TEST_F(BatteryVerbTest, BeforeTheItemDrewThereIsNothingToReport) {
    const auto [summary, landed] = report(file("never.png"));
    EXPECT_EQ(summary, "NOT MEASURED: the battery item is off or has not drawn yet.");
    EXPECT_FALSE(landed);
    EXPECT_FALSE(platform::fs::exists(file("never.png")));
}

TEST_F(BatteryVerbTest, WhatTheBarDrewReadsAsSortedJsonWithItsPicture) {
    BatteryItem::lastShown() = BatteryItem::compose(verbMac(76), {});
    const auto [plain, landed] = report(std::nullopt);
    ASSERT_TRUE(landed);
    const json j = json::parse(plain);
    EXPECT_EQ(keys(j), with(kReadoutKeys, {"source", "power", "bluetoothProbe"})) << "no png without a path";
    EXPECT_EQ(j["source"], "running app (what the bar drew)");
    EXPECT_EQ(j["state"], "draining");
    EXPECT_EQ(j["mac"]["percent"], 76);
    EXPECT_TRUE(j["mac"]["minutesRemaining"].is_null()) << "no estimate";
    EXPECT_EQ(j["mac"]["stateText"], "On battery");
    EXPECT_EQ(keys(j["mac"]), (std::set<std::string>{"percent", "isCharging", "isPluggedIn", "isFullyCharged",
                                                     "stateText", "minutesRemaining", "chargeInhibited"}));
    EXPECT_EQ(keys(j["bluetoothProbe"]), (std::set<std::string>{"spawns", "cachedAt", "authorizationChecks"}));
    EXPECT_LT(plain.find("\"bluetoothFramework\""), plain.find("\"clamshellMark\"")) << "keys sorted";
    EXPECT_NE(plain.find('\n'), std::string::npos) << "pretty";

    const std::string png = file("drawn.png");
    const auto [withPicture, written] = report(png);
    ASSERT_TRUE(written);
    EXPECT_EQ(json::parse(withPicture)["png"], png);
    const auto bitmap = platform::Bitmap::readPNG(png);
    ASSERT_TRUE(bitmap);
    const platform::Size size = BatteryItem::lastShown()->image->size();
    EXPECT_EQ(bitmap->pixelWidth(), int(size.width * 4));
    EXPECT_EQ(bitmap->pixelHeight(), int(size.height * 4));
    const auto px = bitmap->pixels();
    EXPECT_EQ(px.at(0, 0)[3], 255) << "opaque";
    EXPECT_EQ(px.at(0, 0)[0], 255) << "white where nothing is drawn";

    // A picture it may not or cannot write keeps the readout, says so, and does not land.
    for (const std::string& bad : {std::string("relative.png"), file("no-folder/x.png"), file("drawn.txt")}) {
        const auto [summary, ok] = report(bad);
        EXPECT_FALSE(ok) << bad;
        EXPECT_EQ(json::parse(summary)["png"], "write failed") << bad;
    }
}

TEST_F(BatteryVerbTest, TheLidMarkReadsOnOrOff) {
    BatteryComposed composed = BatteryItem::compose(verbMac(50), {});
    for (const auto& [mark, reads] : {std::pair{"", "off"}, std::pair{"\u25AC", "on"}}) {
        composed.clamshellMark = mark;
        EXPECT_EQ(BatteryVerb::json(composed, verbMac(50))["clamshellMark"].asString().value_or(""), reads);
    }
    composed.image.reset();
    BatteryItem::lastShown() = composed;
    const auto [summary, landed] = report(file("none.png"));
    EXPECT_EQ(json::parse(summary)["imageSize"], "none");
    EXPECT_FALSE(json::parse(summary).contains("png")) << "no picture to write";
    EXPECT_TRUE(landed);
}

TEST_F(BatteryVerbTest, ADesktopReadsItsEightKeys) {
    BatteryItem::lastDesktop() = BatteryItem::composeDesktop({}, std::string("Mac Studio"), std::string("macstudio"));
    const std::string png = file("desk.png");
    const auto [summary, landed] = report(png);
    ASSERT_TRUE(landed);
    const json j = json::parse(summary);
    EXPECT_EQ(keys(j), (std::set<std::string>{"state", "macModel", "identifier", "symbol", "devices", "preview",
                                              "imageSize", "source", "png"}));
    EXPECT_EQ(j["state"], "desktop");
    EXPECT_EQ(j["macModel"], "Mac Studio");
    EXPECT_FALSE(j["identifier"].get<std::string>().empty());
    EXPECT_TRUE(platform::fs::exists(png));
}

TEST_F(BatteryVerbTest, TextThatIsNotUtf8IsReplacedNotLost) {
    const std::string out = BatteryVerb::pretty({{"device", platform::Value(std::string("Mouse \xff\xfe"))}});
    const json j = json::parse(out);
    EXPECT_EQ(j["device"].get<std::string>().rfind("Mouse ", 0), 0u);
}

TEST_F(BatteryVerbTest, SimulatedStatesAndTheirMistakes) {
    struct Case {
        const char* argument;
        const char* problem; // "" when valid
        const char* state;
        int percent;
    };
    const std::vector<Case> cases = {
        {"charging:80", "", "charging", 80},  {"charging::80", "", "charging", 80}, {"full:100", "", "full", 100},
        {"held:0", "", "held", 0},           {"draining:50", "", "draining", 50},
        {"charging:101", BatteryVerb::usageLine}, {"charging:-1", BatteryVerb::usageLine},
        {"charging", BatteryVerb::usageLine},     {"charging:80:1", BatteryVerb::usageLine},
        {"charging:abc", BatteryVerb::usageLine}, {"", BatteryVerb::usageLine},
        {"Charging:80", "unknown state Charging"},
    };
    for (const Case& c : cases) {
        const auto [state, problem] = BatteryVerb::parseSimulation(c.argument);
        EXPECT_EQ(problem, c.problem) << c.argument;
        ASSERT_EQ(state.has_value(), std::string(c.problem).empty()) << c.argument;
        if (!state) continue;
        EXPECT_EQ(state->state, c.state) << c.argument;
        EXPECT_EQ(state->percent, c.percent) << c.argument;
    }

    struct Flags {
        const char* state;
        bool charging, plugged, full;
        const char* text;
    };
    for (const Flags& f : std::vector<Flags>{{"charging", true, true, false, "Charging"},
                                             {"draining", false, false, false, "On battery"},
                                             {"held", false, true, false, "Plugged in, not charging"},
                                             {"full", false, true, true, "Fully charged"}}) {
        MacBattery live{.percent = 12, .minutesRemaining = 90};
        const MacBattery mac = BatteryVerb::simulated(live, {f.state, 79});
        EXPECT_EQ(mac.percent, 79);
        EXPECT_EQ(mac.isCharging, f.charging) << f.state;
        EXPECT_EQ(mac.isPluggedIn, f.plugged) << f.state;
        EXPECT_EQ(mac.isFullyCharged, f.full) << f.state;
        EXPECT_EQ(mac.stateText(), f.text) << f.state;
        EXPECT_EQ(mac.minutesRemaining, 90) << "the rest stays live";
    }
}

TEST_F(BatteryVerbTest, ARequestAskingBluetoothGetsTheAnswerFirst) {
    BatteryVerb::arm();
    BatteryVerb::arm();
    EXPECT_TRUE(BTFrameworkLevels::armed());
    const auto handler = RemoteVerb::handlerFor(BatteryVerb::requestName());
    ASSERT_TRUE(handler);
    BatteryItem::lastShown() = BatteryItem::compose(verbMac(76), {});

    struct Answer {
        std::string summary;
        bool landed = false;
        std::optional<bool> attempted;
        int replies = 0;
    };
    Answer answer; // the last request's, as its reply arrives
    auto ask = [&](platform::UserInfo info) {
        answer = {};
        platform::Notification request{BatteryVerb::requestName(), std::string("token"), std::move(info)};
        handler(request, [&answer](const std::string& s, bool landed, std::optional<bool> attempted) {
            answer = {s, landed, attempted, answer.replies + 1};
        });
        return answer;
    };
    const Answer asked = ask({{"askBluetooth", true}});
    EXPECT_EQ(asked.replies, 1);
    EXPECT_TRUE(asked.landed);
    EXPECT_EQ(asked.attempted, true);
    const std::string first = "bluetooth: prompt raised (--remote battery ask-bluetooth)\n";
    ASSERT_EQ(asked.summary.rfind(first, 0), 0u) << asked.summary;
    EXPECT_EQ(json::parse(asked.summary.substr(first.size()))["state"], "draining");

    const Answer plain = ask({});
    EXPECT_EQ(plain.summary.rfind("{", 0), 0u) << "no Bluetooth line unless asked";
    EXPECT_FALSE(json::parse(plain.summary).contains("png"));

    // With a picture the answer waits until the picture has landed.
    const std::string png = file("asked.png");
    const Answer pending = ask({{"png", png}});
    EXPECT_EQ(pending.replies, 0) << "not before the picture is written";
    platform::Clock::advance(0.001);
    EXPECT_EQ(answer.replies, 1);
    EXPECT_TRUE(answer.landed);
    EXPECT_EQ(json::parse(answer.summary)["png"], png);
    EXPECT_TRUE(platform::Bitmap::readPNG(png));
}

} // namespace
