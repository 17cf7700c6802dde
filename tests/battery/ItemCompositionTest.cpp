// The person's battery design, its stored form and the shipped presets.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Orvelline/battery/BatteryPresets.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;
using E = BarElement;
using S = PowerState;

namespace {

class StoredDesign : public ::testing::Test {
protected:
    void TearDown() override { CompositionStore::clear(CompositionStore::batteryKey); }
    static void store(const std::string& json) {
        ASSERT_TRUE(platform::Defaults::standard().set(CompositionStore::batteryKey, platform::Value::data(json)));
    }
    static ItemComposition defaultDesign() { return BatteryPresets::preset(BatteryPresets::defaultID)->composition; }
};

} // namespace

TEST(ItemCompositionRules, SharedAndPerStateDesigns) {
    ItemComposition c({E::icon, E::percent});
    for (S s : allPowerStates) EXPECT_EQ(c.elements(s), (BarElements{E::icon, E::percent})) << rawValue(s);
    c.set({E::percent}, S::charging);
    for (S s : allPowerStates) EXPECT_EQ(c.elements(s), BarElements{E::percent}) << "per-state off replaces the one design";

    c.setPerState(true);
    EXPECT_EQ(c.states.size(), 4u);
    c.set({E::icon, E::timeRemaining}, S::charging);
    EXPECT_EQ(c.elements(S::charging), (BarElements{E::icon, E::timeRemaining}));
    for (S s : {S::charged, S::draining, S::paused}) EXPECT_EQ(c.elements(s), BarElements{E::percent});
    c.setPerState(false, S::charging);
    EXPECT_EQ(c, ItemComposition({E::icon, E::timeRemaining})) << "the kept state's design survives";

    ItemComposition sparse;
    sparse.perState = true;
    sparse.states = {{S::charging, {E::percent}}, {S::paused, {}}};
    EXPECT_EQ(sparse.elements(S::charging), BarElements{E::percent});
    EXPECT_EQ(sparse.elements(S::paused), BarElements{}) << "an empty list prints nothing";
    EXPECT_EQ(sparse.elements(S::charged), (BarElements{E::icon, E::percent})) << "missing everywhere: icon, percent";
    sparse.states[S::draining] = {E::label};
    EXPECT_EQ(sparse.elements(S::charged), BarElements{E::label}) << "missing: the draining list";

    ItemComposition empty;
    empty.setPerState(true);
    for (S s : allPowerStates) EXPECT_EQ(empty.elements(s), (BarElements{E::icon, E::percent}));
}

TEST(ItemCompositionRules, TheStoredFormIsStrict) {
    for (const auto& p : BatteryPresets::all()) {
        const std::string text = p.composition.encode();
        EXPECT_EQ(ItemComposition::decode(text), p.composition) << p.id;
        const auto j = nlohmann::json::parse(text);
        ASSERT_TRUE(j["states"].is_array()) << text;
        for (size_t i = 0; i < j["states"].size(); ++i)
            EXPECT_EQ(j["states"][i].is_string(), i % 2 == 0) << text;
    }
    const struct {
        const char* json;
        std::optional<ItemComposition> decoded;
    } cases[] = {
        {R"({"perState":false,"states":[]})", ItemComposition{}},
        {R"({"perState":true,"states":["charging",["percent"],"charging",["icon"]],"extra":1})",
         [] { ItemComposition c; c.perState = true; c.states = {{S::charging, {E::icon}}}; return c; }()},
        {R"({"perState":false,"states":["paused",["spacer","spacer"]]})",
         [] { ItemComposition c; c.states = {{S::paused, {E::spacer, E::spacer}}}; return c; }()},
        {R"({"states":["draining",["icon"]]})", std::nullopt},
        {R"({"perState":false})", std::nullopt},
        {R"({"perState":false,"states":["draining"]})", std::nullopt},
        {R"({"perState":false,"states":["asleep",["icon"]]})", std::nullopt},
        {R"({"perState":false,"states":["draining",["battery"]]})", std::nullopt},
        {R"({"perState":"yes","states":[]})", std::nullopt},
        {R"({"perState":false,"states":{"draining":["icon"]}})", std::nullopt},
        {R"({"perState":false,"states":["draining","icon"]})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ItemComposition::decode(c.json), c.decoded) << c.json;
}

TEST_F(StoredDesign, ReadAfreshWithTheDefaultAsFallback) {
    EXPECT_EQ(CompositionStore::battery(), defaultDesign());
    ASSERT_TRUE(CompositionStore::setBattery(ItemComposition({E::label, E::percent})));
    EXPECT_EQ(CompositionStore::battery(), ItemComposition({E::label, E::percent}));
    EXPECT_TRUE(platform::Defaults::standard().getData(CompositionStore::batteryKey)) << "stored as data, not text";

    const std::string odd = R"({"perState":true,"states":["charging"]})";
    store(odd);
    EXPECT_EQ(CompositionStore::battery(), defaultDesign());
    EXPECT_EQ(platform::Defaults::standard().getData(CompositionStore::batteryKey), odd) << "left as stored";
    ASSERT_TRUE(platform::Defaults::standard().set(CompositionStore::batteryKey, platform::Value(std::string("{}"))));
    EXPECT_EQ(CompositionStore::battery(), defaultDesign()) << "a string is not a data value";

    store(R"({"perState":true,"states":["charging",["percent"]]})");
    const ItemComposition only = CompositionStore::battery();
    EXPECT_EQ(only.elements(S::charging), BarElements{E::percent});
    for (S s : {S::charged, S::draining, S::paused}) EXPECT_EQ(only.elements(s), (BarElements{E::icon, E::percent}));
}

TEST(BatteryPresetsTable, ShippedDesignsAndMatching) {
    std::vector<std::string> ids;
    for (const auto& p : BatteryPresets::all()) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"icon-only", "icon-percent", "percent-only", "percent-hold", "quiet-on-power",
                                             "icon-time", "power-percent-battery-time", "label-percent", "everything"}));
    const auto def = BatteryPresets::preset(BatteryPresets::defaultID);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->composition.elements(S::draining), (BarElements{E::icon, E::timeRemaining}));
    EXPECT_EQ(BatteryPresets::match(def->composition)->id, BatteryPresets::defaultID);
    EXPECT_EQ(BatteryPresets::match(ItemComposition({E::label, E::spacer, E::percent})), std::nullopt);
    ItemComposition leftovers({E::icon});
    leftovers.states[S::charging] = {E::percent};
    EXPECT_EQ(BatteryPresets::match(leftovers), std::nullopt) << "stored keys count, not only what prints";
    EXPECT_EQ(BatteryPresets::preset("Icon-Only"), std::nullopt);
}

TEST(BatteryPresetsTable, NarrowestFirstInTheBarFont) {
    const auto ordered = BatteryPresets::byWidth();
    ASSERT_EQ(ordered.size(), BatteryPresets::all().size());
    EXPECT_EQ(ordered.front().id, "icon-only");
    EXPECT_EQ(ordered.back().id, "everything");
    EXPECT_GT(BatteryPresets::width(ordered.back().composition) - BatteryPresets::width(ordered.front().composition), 20);
    auto rank = [&](const std::string& id) {
        return std::find_if(ordered.begin(), ordered.end(), [&](const auto& p) { return p.id == id; }) - ordered.begin();
    };
    for (auto [first, second] : {std::pair{"icon-percent", "quiet-on-power"}, {"percent-only", "percent-hold"},
                                 {"icon-time", "power-percent-battery-time"}}) {
        EXPECT_EQ(BatteryPresets::width(BatteryPresets::preset(first)->composition),
                  BatteryPresets::width(BatteryPresets::preset(second)->composition));
        EXPECT_EQ(rank(first) + 1, rank(second)) << "equal widths keep table order: " << first;
    }
    for (const auto& p : ordered) EXPECT_EQ(BatteryPresets::width(p.composition), std::round(BatteryPresets::width(p.composition)));

    const double tagged = BatteryPresets::width(BatteryPresets::preset("label-percent")->composition);
    const auto before = platform::Defaults::setArgumentDomain({{"batteryStackLabel", platform::Value("BATTRY")}});
    const double longer = BatteryPresets::width(BatteryPresets::preset("label-percent")->composition);
    platform::Defaults::setArgumentDomain(before);
    EXPECT_GT(longer, tagged) << "the width follows the chosen tag";
}
