// Own-item seats per setup and the per-setup readout switches.
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/profiles/ProfileTestSupport.hpp"
#include "tests/support/RunningAppRole.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace dp = orv::DisplayProfiles;
namespace dr = orv::ReadoutSwitches;

namespace {

using OwnSeatsPerSetup = orvtest::ProfileTest;
using Readouts = orvtest::ProfileTest;

TEST_F(OwnSeatsPerSetup, WhatIsWrittenBack) {
    const std::vector<std::string> owned = {"orvelline.logo", "orvelline.clock", "orvelline.hide.separator"};
    using S = OwnSeats::Seats;
    struct Row {
        const char* what;
        S live, stored, want;
    } rows[] = {
        {"desk seats back", {{"orvelline.logo", 207}, {"orvelline.clock", 88}, {"orvelline.hide.separator", 467}},
         {{"orvelline.logo", 636}, {"orvelline.clock", 88}, {"orvelline.hide.separator", 688}},
         {{"orvelline.logo", 636}, {"orvelline.hide.separator", 688}}},
        {"under half a point is the same seat", {{"orvelline.logo", 100.0}}, {{"orvelline.logo", 100.25}}, {}},
        {"half a point is rewritten", {{"orvelline.logo", 100.0}}, {{"orvelline.logo", 100.5}},
         {{"orvelline.logo", 100.5}}},
        {"no live seat", {}, {{"orvelline.clock", 88}}, {{"orvelline.clock", 88}}},
        {"not owned", {}, {{"com.other.app", 5}}, {}},
    };
    for (const auto& r : rows) EXPECT_EQ(OwnSeats::changes(r.live, r.stored, owned), r.want) << r.what;
}

TEST_F(OwnSeatsPerSetup, OnlyTheRunningAppFilesSeats) {
    const OwnSeats::Seats seats = {{"orvelline.logo", 636}};
    OwnSeats::save(seats, laptopID, 10);
    EXPECT_FALSE(platform::fs::exists(OwnSeats::path(laptopID)));
    orvtest::RunningAppRole app;
    OwnSeats::save({}, laptopID, 10);
    OwnSeats::save(seats, "", 10);
    OwnSeats::save(seats, "../seats", 10);
    EXPECT_FALSE(platform::fs::exists(OwnSeats::path(laptopID)));
    OwnSeats::save(seats, laptopID, 10);
    platform::fs::WriteBehind::drain(); // a save on the main thread lands behind
    EXPECT_EQ(*platform::fs::readFile(OwnSeats::path(laptopID)), R"({"savedAt":10.0,"seats":{"orvelline.logo":636.0}})");
    EXPECT_EQ(OwnSeats::stored(laptopID), seats);
}

// A readout standing aside for the logo on the laptop is filed at the
// person's seat, so a later return to the laptop does not bring it back
// behind the curtain unnoticed; a seat moved since is filed as it is.
TEST_F(OwnSeatsPerSetup, AReadoutStandingAsideIsFiledAtThePersonsSeat) {
    orvtest::RunningAppRole app;
    SeatStore::standAside({"orvelline.metrics", 675, 928}, SeatStore::Reason::logoRoom);
    SeatStore::standAside({"orvelline.wifi", 663, 948}, SeatStore::Reason::logoRoom);
    OwnSeats::save({{OwnItems::logoName, 906}, {"orvelline.metrics", 928}, {"orvelline.wifi", 700}}, laptopID, 10);
    SeatStore::endStandAsides();
    const OwnSeats::Seats want = {{OwnItems::logoName, 906}, {"orvelline.metrics", 675}, {"orvelline.wifi", 700}};
    EXPECT_EQ(OwnSeats::stored(laptopID), want);
}

TEST_F(OwnSeatsPerSetup, RecordsThatReadAsNothing) {
    for (const char* text : {R"({"savedAt":1,"seats":{}})", R"({"seats":{"orvelline.logo":1}})",
                             R"({"savedAt":1,"seats":{"orvelline.logo":"x"}})", "[]", "{",
                             // no whole number holds these: never a seat
                             R"({"savedAt":1,"seats":{"orvelline.logo":1e308}})",
                             R"({"savedAt":1,"seats":{"orvelline.logo":-1e300,"orvelline.clock":88}})"}) {
        ASSERT_TRUE(platform::fs::writeOwnFile(OwnSeats::path(laptopID), text));
        EXPECT_FALSE(OwnSeats::stored(laptopID)) << text;
    }
    EXPECT_FALSE(OwnSeats::stored(""));
}

TEST_F(OwnSeatsPerSetup, RestoringWritesTheChangedSeatsAndRebuildsTheItems) {
    int rebuilt = 0;
    SettingsBridge::rebuildOwnItems = [&] { ++rebuilt; };
    SeatStore::setSeat(OwnItems::logoName, 207);
    SeatStore::setSeat("orvelline.clock", 88);
    {
        orvtest::RunningAppRole app;
        OwnSeats::save({{OwnItems::logoName, 636}, {"orvelline.clock", 88}, {OwnItems::separatorName, 688}},
                       deskID, 1);
    }
    EXPECT_EQ(OwnSeats::restore(deskID), 0) << "a command-line process never changes the preferences";
    EXPECT_EQ(SeatStore::seat(OwnItems::logoName), 207.0);

    orvtest::RunningAppRole app;
    EXPECT_EQ(OwnSeats::restore(laptopID), 0) << "nothing stored";
    EXPECT_EQ(OwnSeats::restore(deskID), 2);
    EXPECT_EQ(SeatStore::seat(OwnItems::logoName), 636.0);
    EXPECT_EQ(SeatStore::seat(OwnItems::separatorName), 688.0);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(OwnItems::storedSnapshot().at(OwnItems::logoName), 636.0) << "the snapshot knows the new seats";
    EXPECT_NE(eventLogText().find("2 Orvelline seat(s) back to this display setup's own: hide.separator 688, logo 636"),
              std::string::npos);
    EXPECT_EQ(OwnSeats::restore(deskID), 0) << "already in place";
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(OwnSeatsPerSetup, TheSeatSelfTestPassesOnAPrivateFolder) {
    std::vector<std::pair<std::string, bool>> checks;
    OwnSeats::selfTest([&](const std::string& label, bool ok) { checks.emplace_back(label, ok); },
                       platform::fs::home());
    ASSERT_EQ(checks.size(), 6u);
    for (const auto& [label, ok] : checks) EXPECT_TRUE(ok) << label;
    EXPECT_FALSE(checks[4].first.empty());
    for (const auto& n : platform::fs::listNames(platform::fs::home()))
        EXPECT_EQ(n.find("orvelline-seats-selftest-"), std::string::npos) << "the round trip's file is removed";
}

TEST_F(Readouts, ThreeLayers) {
    const dr::Overrides clockOff = {{"clockEnabled", false}};
    struct Row {
        const char* key;
        std::optional<dr::Overrides> overrides;
        bool global, want;
    } rows[] = {
        {"clockEnabled", std::nullopt, true, true},
        {"clockEnabled", clockOff, true, false},
        {"weatherEnabled", clockOff, true, true},
        {"clockEnabled", dr::Overrides{}, true, true},
        {"clockEnabled", dr::Overrides{{"clockEnabled", true}}, false, true},
    };
    for (const auto& r : rows) EXPECT_EQ(dr::resolve(r.key, r.overrides, r.global), r.want) << r.key;
    EXPECT_EQ(dr::keys(), (std::vector<std::string>{"clockEnabled", "weatherEnabled", "batteryEnabled", "metricsEnabled"}));
}

TEST_F(Readouts, AnOverrideSetIsWrittenReadAndRemoved) {
    EXPECT_FALSE(dr::overrides(laptopID));
    dr::write("clockEnabled", false, laptopID);
    EXPECT_FALSE(dr::hasOverride(laptopID)) << "a key is set only in an existing override set";
    dr::enableOverride(laptopID, {{"clockEnabled", false}});
    dr::write("weatherEnabled", true, laptopID);
    EXPECT_EQ(*platform::fs::readFile(dr::path(laptopID)), R"({"clockEnabled":false,"weatherEnabled":true})");
    dr::disableOverride(laptopID);
    EXPECT_FALSE(dr::hasOverride(laptopID));
    dr::disableOverride(laptopID); // a missing file is no error
    for (const char* id : {"", "../readouts", "selftest-readouts"}) {
        dr::enableOverride(id, {{"clockEnabled", false}});
        EXPECT_FALSE(dr::overrides(id)) << id;
    }
    ASSERT_TRUE(platform::fs::writeOwnFile(dr::path(laptopID), R"({"clockEnabled":"no"})"));
    EXPECT_FALSE(dr::hasOverride(laptopID)) << "a file that does not decode is no override";
}

TEST_F(Readouts, TheSwitchOfTheSetupInUse) {
    auto& defaults = platform::Defaults::standard();
    const std::string id = dr::activeID();
    ASSERT_EQ(id, dp::currentID());
    defaults.set("clockEnabled", platform::Value(true));
    EXPECT_TRUE(dr::baseline("clockEnabled", false));
    EXPECT_FALSE(dr::baseline("metricsEnabled", false)) << "no stored value: the default";

    // The person's choice goes to the global setting until the setup has its own.
    dr::set("weatherEnabled", false);
    EXPECT_EQ(defaults.getBool("weatherEnabled"), false);
    dr::enableOverride(id, {{"clockEnabled", false}});
    dr::set("weatherEnabled", true);
    EXPECT_EQ(defaults.getBool("weatherEnabled"), false) << "the global setting is left alone";
    EXPECT_EQ(dr::overrides(id)->at("weatherEnabled"), true);
    EXPECT_FALSE(dr::isOn("clockEnabled", true));

    // A rule's value wins over both; the baseline does not see it.
    ProfileServices::ruleValue = [](const std::string& key) -> std::optional<bool> {
        if (key == "weatherEnabled") return false;
        return std::nullopt;
    };
    EXPECT_FALSE(dr::isOn("weatherEnabled", true));
    EXPECT_TRUE(dr::baseline("weatherEnabled", true));
    EXPECT_FALSE(dr::isOn("clockEnabled", true));
    defaults.remove("clockEnabled");
    defaults.remove("weatherEnabled");
}

// A switch flip reads back at once and is on disk once the queue has run,
// in the global setting and in the setup's own set alike.
TEST_F(Readouts, APersonsChoiceIsWrittenBehind) {
    const std::string id = dr::activeID();
    const std::string prefs = platform::fs::home() + "/Library/Preferences/";
    const auto globalOnDisk = [&] {
        for (const auto& name : platform::fs::listNames(prefs)) {
            const auto text = platform::fs::readFile(prefs + name);
            if (text && text->find("metricsEnabled") != std::string::npos) return true;
        }
        return false;
    };
    {
        orvtest::WriteBehindGate gate;
        dr::set("metricsEnabled", true);
        EXPECT_TRUE(dr::baseline("metricsEnabled", false)) << "read back at once";
        EXPECT_FALSE(globalOnDisk()) << "the flip did not wait for the disk";
        gate.releaseAndDrain();
    }
    EXPECT_TRUE(globalOnDisk());

    dr::enableOverride(id, {{"clockEnabled", false}});
    const std::string file = dr::path(id);
    const auto before = platform::fs::readFile(file);
    {
        orvtest::WriteBehindGate gate;
        dr::set("clockEnabled", true);
        EXPECT_TRUE(dr::baseline("clockEnabled", false)) << "read back at once";
        EXPECT_EQ(platform::fs::readFile(file), before);
        dr::disableOverride(id);
        EXPECT_FALSE(dr::hasOverride(id)) << "gone at once";
        gate.releaseAndDrain();
    }
    EXPECT_FALSE(platform::fs::exists(file)) << "the set written behind does not come back";
    platform::Defaults::standard().remove("metricsEnabled");
}

TEST_F(Readouts, TheAppAsksTheRulesOverlay) {
    // The hook as the app wires it.
    RuleOverlay::set("batteryEnabled", false);
    EXPECT_FALSE(dr::isOn("batteryEnabled", true));
    RuleOverlay::set("batteryEnabled", std::nullopt);
    EXPECT_TRUE(dr::isOn("batteryEnabled", true));
}

TEST_F(Readouts, NoReadableScreenHasNoOverride) {
    ASSERT_TRUE(server().applyPreset("headless"));
    EXPECT_EQ(dr::activeID(), "");
    dr::enableOverride(dp::currentID(), {{"clockEnabled", false}});
    EXPECT_TRUE(dr::baseline("clockEnabled", true)) << "the empty id never has an override";
}

} // namespace
