#include <cmath>

#include <gtest/gtest.h>

#include "Orvelline/rules/RuleEngine.hpp"
#include "Orvelline/rules/SustainedTracker.hpp"

using namespace orv;

namespace {

WorldState world(bool onPower, bool presenting, std::string front, int hour, long long above = 0,
                 std::optional<std::string> network = std::nullopt) {
    WorldState w;
    w.onPower = onPower;
    w.presenting = presenting;
    w.frontmost = std::move(front);
    w.hour = hour;
    w.sustainedAbove = [above](const std::string&, double) { return above; };
    w.network = [network] { return network; };
    return w;
}

} // namespace

TEST(RuleEngine, Holds) {
    struct Case {
        RuleCondition condition;
        WorldState world;
        bool holds;
    } cases[] = {
        {RuleCondition::onBattery(), world(false, false, "", 10), true},
        {RuleCondition::onPower(), world(false, false, "", 10), false},
        {RuleCondition::onPower(), world(true, false, "", 10), true},
        {RuleCondition::presenting(), world(false, true, "", 10), true},
        {RuleCondition::presenting(), world(false, false, "", 10), false},
        {RuleCondition::frontmostApp("xcode"), world(false, false, "Xcode", 10), true},
        {RuleCondition::frontmostApp("Code"), world(false, false, "Xcode", 10), true},
        {RuleCondition::frontmostApp("Safari"), world(false, false, "Xcode", 10), false},
        {RuleCondition::frontmostApp(""), world(false, false, "Xcode", 10), false},
        {RuleCondition::afterHour(21), world(false, false, "", 22), true},
        {RuleCondition::afterHour(23), world(false, false, "", 22), false},
        {RuleCondition::afterHour(0), world(false, false, "", 0), true},
        {RuleCondition::afterHour(-1), world(false, false, "", 0), false},
        {RuleCondition::sustained("cpu", 80, 60), world(false, false, "", 10, 75), true},
        {RuleCondition::sustained("cpu", 80, 90), world(false, false, "", 10, 75), false},
        {RuleCondition::sustained("cpu", 80, 0), world(false, false, "", 10, 0), false},
        {RuleCondition::sustained("cpu", 80, -5), world(false, false, "", 10, 0), false},
        {RuleCondition::onNetwork("test user's home"), world(false, false, "", 10, 0, "Test User’s  Home"), true},
        {RuleCondition::onNetwork("test user's home"), world(false, false, "", 10, 0, "Office"), false},
        {RuleCondition::onNetwork("test user's home"), world(false, false, "", 10, 0, std::nullopt), false},
        {RuleCondition::onNetwork("Home"), world(false, false, "", 10, 0, "Home Guest"), false},
        {RuleCondition::onNetwork(""), world(false, false, "", 10, 0, ""), false},
    };
    for (const auto& c : cases) EXPECT_EQ(RuleEngine::holds(c.condition, c.world), c.holds) << c.condition.english();
}

TEST(RuleEngine, EvaluateKeepsRuleAndActionOrder) {
    const std::vector<Rule> rules = {
        Rule{RuleCondition::presenting(), {RuleAction::hideIcons()}, true},
        Rule{RuleCondition::presenting(), {RuleAction::hide("clock")}, false},
        Rule{RuleCondition::afterHour(21), {RuleAction::hide("clock"), RuleAction::hide("weather")}, true},
        Rule{RuleCondition::onPower(), {RuleAction::show("clock")}, true},
        Rule{RuleCondition::onBattery(), {RuleAction::show("clock")}, true},
    };
    using F = RuleEngine::Firing;
    EXPECT_EQ(RuleEngine::evaluate(rules, world(true, true, "", 22)),
              (std::vector<F>{{RuleAction::hideIcons(), "presenting"},
                              {RuleAction::hide("clock"), "after 9pm"},
                              {RuleAction::hide("weather"), "after 9pm"},
                              {RuleAction::show("clock"), "plugged in"}}));
    EXPECT_TRUE(RuleEngine::evaluate({}, world(true, true, "", 22)).empty());
}

TEST(SustainedTracker, RunsGapsAndResets) {
    const double t = 1000;
    SustainedTracker s;
    for (int i = 0; i <= 6; ++i) s.feed("cpu", 95, 80, t + 5 * i);
    EXPECT_EQ(s.secondsAbove("cpu", 80, t + 30), 30);
    s.feed("cpu", 10, 80, t + 31);
    EXPECT_EQ(s.secondsAbove("cpu", 80, t + 35), 0);

    SustainedTracker g;
    for (int i = 0; i <= 12; ++i) g.feed("cpu", 95, 80, t + 5 * i);
    EXPECT_EQ(g.secondsAbove("cpu", 80, t + 60), 60);
    g.feed("cpu", 95, 80, t + 660); // a ten-minute gap starts a new run
    EXPECT_EQ(g.secondsAbove("cpu", 80, t + 660), 0);
    EXPECT_EQ(g.secondsAbove("cpu", 80, t + 670), 10);
    EXPECT_EQ(g.secondsAbove("cpu", 80, t + 700), 0); // nobody fed it for 40 s

    SustainedTracker k;
    k.feed("cpu", 80.2, 80, t);
    k.feed("cpu", 80.2, 80.5, t);
    EXPECT_EQ(k.secondsAbove("cpu", 80, t + 5), 5);
    EXPECT_EQ(k.secondsAbove("cpu", 80.5, t + 5), 0);

    SustainedTracker r;
    for (int i = 0; i <= 11; ++i) {
        r.feed("cpu", 95, 80, t + 5 * i);
        r.feed("cpu", 95, 90, t + 5 * i);
        r.feed("memory", 95, 80, t + 5 * i);
    }
    r.reset("cpu");
    EXPECT_EQ(r.secondsAbove("cpu", 80, t + 60), 0);
    EXPECT_EQ(r.secondsAbove("cpu", 90, t + 60), 0);
    EXPECT_EQ(r.secondsAbove("memory", 80, t + 60), 60);

    SustainedTracker n;
    n.feed("disk", std::nan(""), 80, t);
    n.feed("disk", 80, 80, t + 5); // equal is not above
    EXPECT_EQ(n.secondsAbove("disk", 80, t + 10), 0);
}

TEST(SustainedTracker, KeysWriteThresholdsAsDecimals) {
    EXPECT_EQ(SustainedTracker::key("cpu", 80), "cpu@80.0");
    EXPECT_EQ(SustainedTracker::key("cpu", 80.5), "cpu@80.5");
    EXPECT_EQ(SustainedTracker::key("memory", 0.1), "memory@0.1");
}

TEST(RuleEngine, SustainedRuleHoldsOnlyAfterItsSecondsThroughTheTracker) {
    SustainedTracker tracker;
    const Rule rule{RuleCondition::sustained("cpu", 80, 60), {RuleAction::show("metrics")}, true};
    double now = 5000;
    WorldState w = world(true, false, "", 10);
    w.sustainedAbove = [&](const std::string& m, double th) { return tracker.secondsAbove(m, th, now); };
    for (; now < 5060; now += 5) {
        tracker.feed("cpu", 90, 80, now);
        EXPECT_TRUE(RuleEngine::evaluate({rule}, w).empty()) << now;
    }
    tracker.feed("cpu", 90, 80, now); // 60 s above
    ASSERT_EQ(RuleEngine::evaluate({rule}, w).size(), 1u);
    EXPECT_EQ(RuleEngine::evaluate({rule}, w)[0].because, "CPU stays above 80% for 60s");
}
