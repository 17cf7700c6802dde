// The readout modules: the store's cleaning of a stored design, presets,
// the sample texts the galleries show and the bar widths they sort by, and
// the rate formatter the samples and the bar share.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Orvelline/items/RateText.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;
using platform::Value;

namespace {

struct StoredDesign {
    const char* what;
    const ReadoutModule& module;
    std::optional<Value> stored; // absent: the key removed
    ElementIDs expected;
};

Value ids(std::initializer_list<const char*> list) {
    platform::ValueArray a;
    for (const char* id : list) a.emplace_back(id);
    return Value(a);
}

TEST(ReadoutStore, ReadsTheStoredDesignCleanedAndFallsBackToTheDefault) {
    const auto& metrics = Readouts::metrics();
    const auto& weather = Readouts::weather();
    const ElementIDs metricsDefault{"cpu", "memory", "netdown"}, weatherDefault{"icon", "temp"};
    const StoredDesign cases[] = {
        {"an element this build lacks is dropped", metrics, ids({"cpu", "not-an-element"}), {"cpu"}},
        {"nothing left reads as the default", metrics, ids({"not-an-element"}), metricsDefault},
        {"an empty design reads as the default", metrics, ids({}), metricsDefault},
        {"a value of another kind reads as the default", metrics, Value("cpu"), metricsDefault},
        {"a list holding a number reads as the default", metrics, Value(platform::ValueArray{Value("cpu"), Value(int64_t(3))}),
         metricsDefault},
        {"duplicates stay", metrics, ids({"memory", "memory"}), {"memory", "memory"}},
        {"nothing stored", metrics, std::nullopt, metricsDefault},
        {"the weather's default", weather, ids({"not-an-element"}), weatherDefault},
        {"the weather keeps its order", weather, ids({"temp", "icon"}), {"temp", "icon"}},
    };
    auto& d = platform::Defaults::standard();
    for (const auto& c : cases) {
        if (c.stored) d.set(c.module.key, *c.stored);
        else ReadoutStore::clear(c.module);
        EXPECT_EQ(ReadoutStore::ids(c.module), c.expected) << c.what;
    }
    ReadoutStore::set(metrics, {"disk", "bogus"});
    EXPECT_EQ(d.getStringArray("metricsDesign"), (std::vector<std::string>{"disk", "bogus"}))
        << "a design is stored as given; cleaning happens on reading";
    ReadoutStore::clear(metrics);
    ReadoutStore::clear(weather);
    EXPECT_FALSE(d.get("metricsDesign"));
}

TEST(ReadoutModules, PresetsAreRecognisedOnlyByTheExactIdsInOrder) {
    const auto& metrics = Readouts::metrics();
    const auto shipped = metrics.preset({"cpu", "memory", "netdown"});
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->id, "cpu-mem-net");
    EXPECT_FALSE(metrics.preset({"memory", "cpu"})) << "cpu-mem holds the same ids in the other order";
    EXPECT_FALSE(metrics.preset({"cpu", "memory", "netdown", "netdown"}));
    EXPECT_FALSE(metrics.spec("no-such-element"));
    EXPECT_EQ(metrics.spec("netup")->title, "Upload");

    ReadoutModule bare = metrics;
    bare.defaultPresetID = "gone";
    EXPECT_EQ(bare.defaultIDs(), ElementIDs{"cpu"}) << "the first preset answers for a missing default";
    bare.presets.clear();
    EXPECT_TRUE(bare.defaultIDs().empty());
}

TEST(ReadoutSamples, PrintTheFixedExampleValuesAsTheBarWould) {
    struct Case {
        const ReadoutModule& module;
        ElementIDs ids;
        std::string text;
    } cases[] = {
        {Readouts::weather(), {"icon", "temp"}, " 72°"},
        {Readouts::weather(), {"temp", "spacer", "feels"}, " 72°   (68°)"},
        {Readouts::weather(), {"precip", "humidity", "wind", "condition", "bogus"}, " 22% 44% 14mph Partly Sunny"},
        {Readouts::metrics(), {"cpu", "memory", "netdown"}, "C 34%  M 62%  ↓1.2M"},
        {Readouts::metrics(), {"cpu", "spacer", "memory"}, "C 34%  M 62% "},
        {Readouts::metrics(), {"spacer"}, " "},
        {Readouts::metrics(), {}, ""},
        {Readouts::metrics(), {"netup", "disk", "bogus"}, "↑340K  D 71%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.module.sample(c.ids), c.text) << c.module.name << " " << c.ids.size();
    // The strip the galleries call "what your menu bar will read" prints
    // the network as the bar does.
    EXPECT_EQ(MetricsSample::render({"netdown", "netup"}),
              "↓" + MetricsSampler::fmtRate(MetricsSample::sampleDown) + "  ↑" +
                  MetricsSampler::fmtRate(MetricsSample::sampleUp));
}

TEST(ReadoutWidths, MeasureTheSampleInTheBarFontAndSortTheGalleryNarrowestFirst) {
    const auto& weather = Readouts::weather();
    EXPECT_EQ(weather.width({"icon"}), 22) << "the icon is drawn, not printed";
    EXPECT_EQ(weather.width({"icon", "temp"}), 22 + weather.width({"temp"}));
    EXPECT_LT(weather.width({"temp"}), weather.width({"temp", "feels"}));
    for (const auto& m : Readouts::all()) {
        const auto sorted = m.presetsByWidth();
        ASSERT_EQ(sorted.size(), m.presets.size());
        for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(m.width(sorted[i - 1].ids), m.width(sorted[i].ids));
        EXPECT_EQ(sorted.back().id, "everything") << m.name;
    }
    // Equal widths keep the declared order.
    ReadoutModule twins = Readouts::metrics();
    twins.presets = {{"b", "B", "", {"cpu"}}, {"a", "A", "", {"memory"}}, {"c", "C", "", {"disk"}}};
    twins.sample = [](const ElementIDs&) { return std::string("same"); };
    const auto kept = twins.presetsByWidth();
    EXPECT_EQ(kept[0].id, "b");
    EXPECT_EQ(kept[2].id, "c");
}

TEST(RateText, PrintsOneShortDecimalTokenNeverAByteCount) {
    const std::pair<double, const char*> cases[] = {
        {0, "0K"},          {999, "0K"},           {1000, "1K"},         {1600, "2K"},
        {85'000, "85K"},    {999'499, "999K"},     {999'999, "1000K"},   {1'000'000, "1.0M"},
        {2'500'000, "2.5M"}, {999'999'999, "1000.0M"}, {1'000'000'000, "1.0G"}, {1'160'000'000, "1.2G"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(MetricsSampler::fmtRate(x), text) << x;
}

} // namespace
