// The overlay of switches and the restorer's memory of what to put back.
#include <gtest/gtest.h>

#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/rules/RuleRestorer.hpp"

using namespace orv;
using Owners = RuleRestorer::Owners;
using Write = RuleRestorer::Write;

TEST(RuleOverlay, PersonSetReportsOnlyAHeldValue) {
    RuleOverlay::clearAll();
    EXPECT_EQ(RuleOverlay::value("clockEnabled"), std::nullopt);
    EXPECT_FALSE(RuleOverlay::personSet("clockEnabled"));
    RuleOverlay::set("clockEnabled", false);
    EXPECT_EQ(RuleOverlay::value("clockEnabled"), false);
    EXPECT_TRUE(RuleOverlay::personSet("clockEnabled"));
    EXPECT_FALSE(RuleOverlay::personSet("clockEnabled"));
    RuleOverlay::set("weatherEnabled", true);
    RuleOverlay::set("weatherEnabled", std::nullopt); // a removal without a report
    EXPECT_EQ(RuleOverlay::value("weatherEnabled"), std::nullopt);
    RuleOverlay::set("metricsEnabled", true);
    RuleOverlay::clearAll();
    EXPECT_EQ(RuleOverlay::value("metricsEnabled"), std::nullopt);
}

namespace {

struct Live {
    std::map<std::string, bool> values;
    std::vector<std::string> reads;
    RuleRestorer::Read reader() {
        return [this](const std::string& t) -> std::optional<bool> {
            reads.push_back(t);
            auto it = values.find(t);
            return it == values.end() ? std::nullopt : std::optional<bool>(it->second);
        };
    }
    std::vector<Write> step(RuleRestorer& r, const std::vector<RuleRestorer::Owned>& owned) {
        auto writes = r.step(owned, reader());
        for (const auto& w : writes) values[w.target] = w.value;
        return writes;
    }
};

} // namespace

TEST(RuleRestorer, TakesInRankOrderAndPutsBackByName) {
    RuleRestorer r;
    Live live{{{"clock", true}, {"icons", false}, {"weather", true}}};
    auto w = live.step(r, {{"weather", false, "a"}, {"icons", true, "a"}, {"clock", false, "b"}, {"weather", true, "b"}});
    EXPECT_EQ(w, (std::vector<Write>{{"weather", true, false}, {"icons", true, false}, {"clock", false, false}}));
    EXPECT_EQ(r.setBy["weather"], (Owners{"a", "b"}));
    w = live.step(r, {});
    // weather was set to what it already read: nothing to put back.
    EXPECT_EQ(w, (std::vector<Write>{{"clock", true, true}, {"icons", false, true}}));
    EXPECT_FALSE(r.isHolding());
    EXPECT_TRUE(r.before.empty());
}

TEST(RuleRestorer, AnUnreadableTargetIsNeverTakenForAHandChangeNorPutBack) {
    RuleRestorer r;
    Live live; // nothing can be read
    EXPECT_EQ(live.step(r, {{"clock", false, "a"}}).size(), 1u);
    EXPECT_FALSE(r.before.count("clock"));
    EXPECT_EQ(live.step(r, {{"clock", false, "a"}}).size(), 1u); // still held, no yield
    EXPECT_TRUE(live.step(r, {}).empty());
    EXPECT_FALSE(r.isHolding());
}

TEST(RuleRestorer, AContinuingYieldReadsNothing) {
    RuleRestorer r;
    Live live{{{"clock", true}}};
    live.step(r, {{"clock", false, "a"}});
    live.values["clock"] = true; // by hand
    live.step(r, {{"clock", false, "a"}});
    ASSERT_TRUE(r.isYielded("clock"));
    live.reads.clear();
    EXPECT_TRUE(live.step(r, {{"clock", false, "a"}}).empty());
    EXPECT_TRUE(live.reads.empty());
}

TEST(RuleRestorer, AdoptOwesOnlyOlderBuildsReadoutWrites) {
    auto old = RuleRestorer::decode(
        R"({"before":{"clock":true,"weather":false,"icons":false},"setTo":{"clock":false,"weather":false,"icons":true},"yielded":{"battery":["x"]}})");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->overlay);
    auto owed = old->adopt();
    EXPECT_EQ(owed, (std::vector<RuleRestorer::PutBack>{{"clock", true, false}}));
    EXPECT_EQ(old->setTo, (std::map<std::string, bool>{{"icons", true}})); // the curtain keeps its own state
    EXPECT_TRUE(old->isYielded("battery"));
    EXPECT_TRUE(old->overlay);
    EXPECT_TRUE(old->adopt().empty());
}

TEST(RuleRestorerFile, RoundTripsEveryField) {
    RuleRestorer r;
    r.before = {{"clock", true}};
    r.setTo = {{"clock", false}, {"icons", true}};
    r.setBy = {{"clock", {"presenting", ""}}, {"icons", {"after 9pm"}}};
    r.yielded = {{"weather", {"on battery", "*"}}};
    r.overlay = false;
    EXPECT_EQ(RuleRestorer::decode(r.encode()), r);
    EXPECT_EQ(RuleRestorer::decode(RuleRestorer{}.encode()), RuleRestorer{});
}

// Each key is read on its own: a malformed one is empty (or false) and
// spoils nothing else. Only bytes that are not a JSON object are damaged.
TEST(RuleRestorerFile, TolerantKeyByKey) {
    const std::string good = R"("before":{"clock":true},"setTo":{"clock":false},"setBy":{"clock":["presenting"]})";
    struct Case {
        std::string json;
        bool before, setTo, setBy, overlay;
        std::map<std::string, Owners> yielded;
    } cases[] = {
        {"{" + good + R"(,"yielded":{"weather":["a","b"]},"overlay":true})", true, true, true, true,
         {{"weather", {"a", "b"}}}},
        {"{" + good + R"(,"yielded":{"weather":"a"}})", true, true, true, false, {{"weather", {"a"}}}},
        {"{" + good + R"(,"yielded":["weather","clock"]})", true, true, true, false,
         {{"weather", {"*"}}, {"clock", {"*"}}}},
        {"{" + good + R"(,"yielded":{"weather":["a"],"clock":"b"},"overlay":"yes"})", true, true, true, false, {}},
        {"{" + good + R"(,"yielded":[1],"overlay":null})", true, true, true, false, {}},
        {"{" + good + R"(,"yielded":7,"overlay":1})", true, true, true, false, {}},
        {R"({"before":[true],"setTo":{"clock":false},"setBy":{"clock":["p"]},"overlay":true})", false, true, true, true, {}},
        {R"({"before":{"clock":true},"setTo":{"clock":"no"},"setBy":{"clock":["p"]}})", true, false, true, false, {}},
        {R"({"before":{"clock":true},"setTo":{"clock":false},"setBy":{"clock":"p"}})", true, true, false, false, {}},
        {R"({"before":null,"setTo":{"clock":false},"setBy":{"clock":[1]}})", false, true, false, false, {}},
        {R"({})", false, false, false, false, {}},
    };
    for (const auto& c : cases) {
        auto r = RuleRestorer::decode(c.json);
        ASSERT_TRUE(r) << c.json;
        EXPECT_EQ(!r->before.empty(), c.before) << c.json;
        EXPECT_EQ(!r->setTo.empty(), c.setTo) << c.json;
        EXPECT_EQ(!r->setBy.empty(), c.setBy) << c.json;
        EXPECT_EQ(r->overlay, c.overlay) << c.json;
        EXPECT_EQ(r->yielded, c.yielded) << c.json;
    }
    for (const char* damaged : {"", "not json", "[]", "\"text\"", "42", "{\"before\":", "{\"a\":1}}"})
        EXPECT_FALSE(RuleRestorer::decode(damaged)) << damaged;
}
