// Charge health: the judgement, the limit parsers, the warden's notice on
// virtual time, and the charging-now signal with pmset mapped to fixtures.
#include <algorithm>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/power/ChargeNow.hpp"
#include "Orvelline/power/ChargeWarden.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/DarwinNotify.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/usernotify/UserNotifications.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;
using Kind = ChargeHealth::Kind;

namespace {

// A pmset stand-in that leaves a mark each time it runs.
std::string pmsetFixture(const std::string& name, const std::string& body) {
    const std::string path = fs::join(orvtest::scratchRoot(), "fixtures/" + name);
    EXPECT_TRUE(fs::makeDirs(fs::join(orvtest::scratchRoot(), "fixtures")));
    EXPECT_TRUE(fs::writeAtomic(path, "#!/bin/sh\necho run >> \"$(dirname \"$0\")/" + name + ".runs\"\n" + body, 0755));
    ::chmod(path.c_str(), 0755);
    platform::ToolTable::shared().map("/usr/bin/pmset", path);
    return path + ".runs";
}

int runsOf(const std::string& marks) {
    const auto text = fs::readFile(marks);
    return text ? int(std::count(text->begin(), text->end(), '\n')) : 0;
}

std::vector<platform::usernotify::Notice> notices() {
    platform::usernotify::forgetCache();
    return platform::usernotify::delivered();
}

class ChargeWardenTest : public ::testing::Test {
protected:
    void SetUp() override { ChargeWarden::shared().resetForTests(); }
    void TearDown() override {
        ChargeWarden::shared().resetForTests();
        platform::Defaults::standard().remove(ChargeWarden::enabledKey);
    }
    orvtest::VirtualTime time;
};

class ChargeNowTest : public ::testing::Test {
protected:
    void TearDown() override {
        (void)orvtest::settleOffMainWork(); // the limit watch() reads off the main thread
        ChargeNow::Signal::set({});
        platform::ToolTable::shared().resetForTests();
        platform::darwinnotify::setRegistrationFailsForTests(false);
        (void)platform::power::reset();
    }
    orvtest::VirtualTime time;
};

const ChargeHealth kSlow = ChargeHealth::slow(18, 65, 4);
const ChargeHealth kLosing = ChargeHealth::losing(10, 30, 20);

} // namespace

TEST(ChargeAssessor, JudgesEachReading) {
    const struct {
        const char* name;
        bool plugged;
        int percent;
        std::optional<double> pack, in;
        std::optional<int64_t> adapter;
        bool thermal, hold, inhibited;
        std::optional<int> limit;
        ChargeHealth expected;
    } cases[] = {
        {"on battery", false, 50, -8, 0, std::nullopt, false, false, false, {}, ChargeHealth::of(Kind::unplugged)},
        {"0 W in, a still -0.3 W pack", true, 60, -0.3, 0, 96, false, false, false, {}, ChargeHealth::of(Kind::unknown)},
        {"no input reading", true, 60, 5, std::nullopt, 96, false, false, false, {}, ChargeHealth::of(Kind::unknown)},
        {"99 % at 1.9 W", true, 99, 1.9, 10, 96, false, false, false, {}, ChargeHealth::of(Kind::full)},
        {"98 % flat", true, 98, 0.1, 10, 96, false, false, false, {}, ChargeHealth::of(Kind::good)},
        {"79 % flat, no hold", true, 79, 0.1, 10, 96, false, false, false, {}, ChargeHealth::slow(10, 96, 0.1)},
        {"79 % flat, no adapter", true, 79, 0.1, 10, std::nullopt, false, false, false, {}, ChargeHealth::slow(10, 0, 0.1)},
        {"96 W adapter giving 40 W, 9 W in the pack", true, 50, 9, 40, 96, false, false, false, {}, ChargeHealth::slow(40, 96, 9)},
        {"96 W adapter giving 50 W", true, 50, 9, 50, 96, false, false, false, {}, ChargeHealth::of(Kind::good)},
        {"thermally limited at 12 W", true, 50, 12, 60, 96, true, false, false, {}, ChargeHealth::of(Kind::good)},
        {"thermally limited at 9 W", true, 50, 9, 60, 96, true, false, false, {}, ChargeHealth::slow(60, 96, 9)},
        {"draining on the charger", true, 50, -6, 20, 96, false, false, false, {}, ChargeHealth::losing(20, 26, 6)},
        {"held above the limit", true, 95, -23.4, 0, 96, false, false, true, 80, ChargeHealth::aboveLimit(80, 23.4)},
        {"at the limit is not above it", true, 80, -5, 20, 96, false, false, true, 80, ChargeHealth::losing(20, 25, 5)},
        {"a declared hold charging", true, 50, 5, 20, 96, false, true, false, {}, ChargeHealth::of(Kind::good)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChargeAssessor::assess(c.plugged, c.percent, c.pack, c.in, c.adapter, c.thermal, c.hold, c.inhibited,
                                         c.limit),
                  c.expected)
            << c.name;
}

TEST(ChargeHealthText, BodiesCarryTheReadings) {
    EXPECT_EQ(ChargeHealth::slow(18, 65, 4.25).body(42),
              "At 42%. 18W is coming in from a 65W adapter, and only 4.2W of it is reaching the battery. Re-seat the "
              "connector, or try a different socket.");
    EXPECT_EQ(ChargeHealth::aboveLimit(80, 23.4).headline(), "Above your 80% charge limit");
    EXPECT_EQ(ChargeHealth::of(Kind::good).headline(), "");
    EXPECT_EQ(ChargeHealth::of(Kind::full).body(100), "");
}

TEST(ChargeLimitParsers, ReadTheLimitsInForce) {
    const struct {
        const char* text;
        std::optional<int> warden;
        ChargeNow::Limit now;
    } cases[] = {
        {"Battery level limits:\n(\n    chargeSocLimitSoc = 45\n    chargeSocLimitSoc = 80\n)\n", 80, ChargeNow::Limit::percent(45)},
        {"Battery level limits:\n(\n    chargeSocLimitSoc = 101\n)\n", std::nullopt, ChargeNow::Limit::none()},
        {"Battery level limits:\n(\n    chargeSocLimitSoc = 100\n)\n", 100, ChargeNow::Limit::none()},
        {"Battery level limits:\n(\n    chargeSocLimitSoc = 0\n    chargeSocLimitSoc = 85\n)\n", 85, ChargeNow::Limit::percent(85)},
        {"Battery level limits:\n(\n)\n", std::nullopt, ChargeNow::Limit::none()},
        {"", std::nullopt, ChargeNow::Limit::unknown()},
        {"garbage \x01\x02 here", std::nullopt, ChargeNow::Limit::unknown()},
        // Another number on the line is not part of the limit.
        {"limits\nchargeSocLimitSoc = 80 (set 3 May)\n", 80, ChargeNow::Limit::percent(80)},
        {"chargeSocLimitSoc = 99999999999999999999999\n", std::nullopt, ChargeNow::Limit::none()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChargeLimit::parse(c.text), c.warden) << c.text;
        EXPECT_EQ(ChargeNow::parseLimit(c.text), c.now) << c.text;
    }
}

TEST(ChargeLimitCurrent, CachesEvenAFailedAnswerButNotAToolThatCannotStart) {
    orvtest::VirtualTime time;
    ChargeLimit::forgetForTests();
    platform::ToolTable::shared().map("/usr/bin/pmset", "/nonexistent/pmset");
    EXPECT_EQ(ChargeLimit::current(), std::nullopt);
    const std::string marks = pmsetFixture("pmset-limit", "echo 'chargeSocLimitSoc = 80'\n");
    EXPECT_EQ(ChargeLimit::current(), 80) << "a tool that could not start left no answer behind";
    EXPECT_EQ(ChargeLimit::current(), 80);
    EXPECT_EQ(runsOf(marks), 1);
    pmsetFixture("pmset-limit", "exit 3\n");
    platform::Clock::advance(ChargeLimit::cacheSeconds);
    EXPECT_EQ(ChargeLimit::current(), std::nullopt);
    EXPECT_EQ(ChargeLimit::current(), std::nullopt);
    EXPECT_EQ(runsOf(marks), 2) << "a failed answer is cached like any other";
    ChargeLimit::forgetForTests();
    platform::ToolTable::shared().resetForTests();
}

TEST_F(ChargeWardenTest, ConfirmsRestatesSwitchesAndClears) {
    auto& w = ChargeWarden::shared();
    w.consider(kSlow, 50);
    w.consider(kSlow, 50);
    w.consider(ChargeHealth::of(Kind::good), 50);
    EXPECT_TRUE(notices().empty()) << "two troubled readings then a good one post nothing";
    EXPECT_EQ(w.consecutiveBad, 0);

    for (int i = 0; i < 3; ++i) w.consider(kSlow, 50);
    auto shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].identifier, "orvelline.charge-health");
    EXPECT_EQ(shown[0].title, "Charging very slowly");
    EXPECT_EQ(shown[0].category, "CHARGE_HEALTH");
    EXPECT_TRUE(w.askedForPermission);
    const double firstAt = shown[0].deliveredAt;

    platform::Clock::advance(600);
    w.consider(kSlow, 49);
    EXPECT_EQ(notices().at(0).deliveredAt, firstAt) << "a fourth reading 10 minutes later posts nothing";

    platform::Clock::advance(1201);
    w.consider(kSlow, 47);
    shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(shown[0].deliveredAt, firstAt);
    EXPECT_TRUE(shown[0].body.ends_with(" Down 3 points since this started.")) << shown[0].body;

    w.consider(kLosing, 46);
    shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Losing charge while plugged in") << "a different kind is posted at once";
    EXPECT_EQ(w.percentWhenPosted, 46);

    testing::internal::CaptureStderr();
    w.consider(ChargeHealth::of(Kind::good), 48);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(notices().empty());
    EXPECT_NE(log.find("[Orvelline] charge warden: cleared, charge recovered at 48%"), std::string::npos) << log;
    EXPECT_EQ(w.posted, ChargeHealth::of(Kind::good));
    EXPECT_FALSE(w.postedAt);
}

TEST_F(ChargeWardenTest, StoredFalseFreezesAndTextReadsOn) {
    auto& defaults = platform::Defaults::standard();
    ASSERT_TRUE(defaults.set(ChargeWarden::enabledKey, platform::Value(false)));
    for (int i = 0; i < 4; ++i) ChargeWarden::shared().consider(kSlow, 50);
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(ChargeWarden::shared().consecutiveBad, 0) << "switched off, no field changes";

    ASSERT_TRUE(defaults.set(ChargeWarden::enabledKey, platform::Value("no")));
    EXPECT_TRUE(ChargeWarden::isEnabled());
    for (int i = 0; i < 3; ++i) ChargeWarden::shared().consider(kSlow, 50);
    EXPECT_EQ(notices().size(), 1u);
}

TEST(ChargeReport, RowsForFixtureReadings) {
    const auto reading = [](bool plugged, int percent, std::optional<double> pack, std::optional<double> in,
                            std::optional<int64_t> adapter) {
        MacBattery b;
        b.isPluggedIn = plugged;
        b.percent = percent;
        b.packWatts = pack;
        b.inputWatts = in;
        b.adapterWatts = adapter;
        return b;
    };
    MacBattery held = reading(true, 80, 0.1, 8, 96);
    held.notChargingReason = 1;
    MacBattery above = reading(true, 95, -23.4, 0, 96);
    above.chargerInhibitReason = 4;
    const struct {
        std::optional<MacBattery> b;
        std::optional<int> limit;
        const char* expected;
    } cases[] = {
        {std::nullopt, {}, R"([{"title":"No battery found on this Mac","subtitle":"Nothing to measure.","arg":"none"}])"},
        {reading(false, 76, -7.6, 0, {}), {}, R"([{"title":"76%: on battery","subtitle":"Drawing 8W. Not plugged in.","arg":"none"}])"},
        {reading(true, 60, std::nullopt, std::nullopt, {}), {},
         R"([{"title":"60%: the charger cannot be read right now","subtitle":"Nothing is being reported as healthy or unhealthy.","arg":"none"}])"},
        {reading(true, 100, 0.5, 9, 96), {}, R"([{"title":"100%: full","subtitle":"Holding at the wall.","arg":"none"}])"},
        {held, 80, R"([{"title":"80%: holding here on purpose","subtitle":"8W is coming in, which is what the Mac is using. Your charge limit is doing its job.","arg":"none"}])"},
        {reading(true, 40, 43, 60, std::nullopt), {},
         R"([{"title":"40%: charging well, 43W into the battery","subtitle":"60W from the wall, 17W running the Mac.","arg":"none"}])"},
        {above, 80, R"([{"title":"95%: Above your 80% charge limit","subtitle":"Above your 80% limit, so macOS is running on battery until it comes down to 80%. The charger is fine.","arg":"none"}])"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChargeWarden::reportRow(c.b, c.limit), c.expected);
}

TEST(ChargeNowJudge, ASignalDecidesOnlyWhenTheLimitChanged) {
    using L = ChargeNow::Limit;
    const struct Case {
        const char* name;
        std::optional<L> before;
        L after;
        bool reported, plugged;
        int percent;
        bool answer;
    } cases[] = {
        {"lifted at 80 %, held reported", L::percent(80), L::none(), false, true, 80, true},
        {"set to 80 at 85 %, charging reported", L::none(), L::percent(80), true, true, 85, false},
        {"lowered 90 to 80 at 85 %", L::percent(90), L::percent(80), true, true, 85, false},
        {"raised 80 to 90 at 85 %", L::percent(80), L::percent(90), false, true, 85, true},
        {"a pause with no limit", L::none(), L::none(), false, true, 80, false},
        {"a pause under the same limit", L::percent(80), L::percent(80), false, true, 80, false},
        {"charging resumed under the same limit", L::percent(80), L::percent(80), true, true, 70, true},
        {"nothing known before", std::nullopt, L::none(), false, true, 80, false},
        {"an unknown limit before", L::unknown(), L::none(), false, true, 80, false},
        {"an unreadable limit now", L::percent(80), L::unknown(), false, true, 50, false},
        {"lifted but unplugged", L::percent(80), L::none(), true, false, 80, false},
        {"lifted at 100 %", L::percent(80), L::none(), true, true, 100, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChargeNow::charging(c.reported, c.plugged, c.percent, c.before, c.after, true), c.answer) << c.name;
        EXPECT_EQ(ChargeNow::charging(c.reported, c.plugged, c.percent, c.before, c.after, false), c.reported)
            << c.name << ": no signal, the report holds";
    }
}

TEST_F(ChargeNowTest, NoSignalBelievesTheReportWithoutRunningPmset) {
    const std::string marks = pmsetFixture("pmset-none", "echo 'limits'\n");
    EXPECT_FALSE(ChargeNow::resolve(false, true, 80));
    EXPECT_TRUE(ChargeNow::resolve(true, true, 80));
    EXPECT_EQ(runsOf(marks), 0);
}

TEST_F(ChargeNowTest, APendingSignalDecidesUntilAReadingAgrees) {
    const std::string marks = pmsetFixture("pmset-lifted", "printf 'Battery level limits:\\n(\\n)\\n'\n");
    const double now = platform::Clock::wall();
    const auto at80 = ChargeNow::Limit::percent(80);
    ChargeNow::Signal::set({now, false, at80});
    EXPECT_TRUE(ChargeNow::resolve(false, true, 80)) << "the limit was lifted: charging";
    EXPECT_TRUE(ChargeNow::pendingSignal()) << "the report disagreed: still pending";
    EXPECT_TRUE(ChargeNow::resolve(true, true, 80));
    EXPECT_FALSE(ChargeNow::pendingSignal()) << "an agreeing reading closes it";
    EXPECT_EQ(runsOf(marks), 2);

    EXPECT_EQ(ChargeNow::Signal::get().known, ChargeNow::Limit::none()) << "the limit read is remembered";

    ChargeNow::Signal::set({now, false, at80});
    EXPECT_FALSE(ChargeNow::resolve(true, false, 50)) << "unplugged is never charging";
    EXPECT_FALSE(ChargeNow::resolve(false, false, 50));
    EXPECT_FALSE(ChargeNow::pendingSignal());

    // The notice of a charge that merely paused, with no limit before or after.
    ChargeNow::Signal::set({now, false, ChargeNow::Limit::none()});
    EXPECT_FALSE(ChargeNow::resolve(false, true, 80)) << "held, not charging";
    EXPECT_FALSE(ChargeNow::pendingSignal()) << "the reading is believed and the signal closed";

    pmsetFixture("pmset-hung", "exit 1\n");
    ChargeNow::Signal::set({now, false, at80});
    EXPECT_FALSE(ChargeNow::resolve(false, true, 50)) << "an unreadable limit never drives a guess";

    ChargeNow::Signal::set({now, false});
    EXPECT_TRUE(ChargeNow::pendingSignal(now + 299));
    EXPECT_FALSE(ChargeNow::pendingSignal(now + 300));
    EXPECT_TRUE(ChargeNow::pendingSignal(now - 5)) << "a clock set back still counts as pending";
}

TEST_F(ChargeNowTest, WatchRunsOnTheMainQueueAndAFailedRegistrationAnswersNone) {
    int calls = 0;
    const auto token = ChargeNow::watch([&] {
        EXPECT_TRUE(platform::MainLoop::isMainThread());
        ++calls;
    });
    ASSERT_TRUE(token);
    ASSERT_TRUE(platform::darwinnotify::post(ChargeNow::systemSignal));
    for (orvtest::Patience patience; calls == 0 && patience.left();) platform::MainLoop::runFor(0.005);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ChargeNow::pendingSignal());

    // The simulated Mac posts the name when the battery's charging or held
    // state changes, and not for other changes.
    ASSERT_TRUE(platform::power::setEstimate(600));
    ASSERT_TRUE(platform::power::setBattery(80, "held"));
    for (orvtest::Patience patience; calls < 2 && patience.left();) platform::MainLoop::runFor(0.005);
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(platform::power::setChargeLimits({80}));
    for (orvtest::Patience patience; calls < 3 && patience.left();) platform::MainLoop::runFor(0.005);
    EXPECT_EQ(calls, 3);
    ChargeNow::stop(token);
    EXPECT_EQ(platform::darwinnotify::registrationCount(), 0u);

    platform::darwinnotify::setRegistrationFailsForTests(true);
    EXPECT_FALSE(ChargeNow::watch([] {}));
}
