#include "Orvelline/readouts/ReadoutSelfTest.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::ReadoutSelfTest {
namespace {

std::string bracketed(const std::vector<int>& widths) {
    std::string out = "[";
    for (size_t i = 0; i < widths.size(); ++i) out += (i ? ", " : "") + std::to_string(widths[i]);
    return out + "]";
}

void checkModule(CheckList& c, const ReadoutModule& m) {
    const std::string at = m.name + ": ";
    c.check(at + "the default preset exists", !m.defaultIDs().empty());
    bool offered = true;
    for (const auto& p : m.presets)
        for (const auto& id : p.ids) offered = offered && m.spec(id).has_value();
    c.check(at + "every preset only uses elements the module offers", offered);
    c.check(at + "every element can be explained in the picker",
            std::all_of(m.elements.begin(), m.elements.end(),
                        [](const ElementSpec& e) { return !e.title.empty() && !e.explanation.empty(); }));
    std::set<std::string> ids;
    for (const auto& p : m.presets) ids.insert(p.id);
    c.check(at + "preset ids are distinct", ids.size() == m.presets.size());
    c.check(at + "negative control: an unknown element is not resolvable", !m.spec("no-such-element"));
    std::vector<int> widths;
    for (const auto& p : m.presetsByWidth()) widths.push_back(m.width(p.ids));
    c.check(at + "the gallery sorts narrowest first (" + bracketed(widths) + ")",
            std::is_sorted(widths.begin(), widths.end()));
    c.check(at + "negative control: the widest is measurably wider than the narrowest",
            !widths.empty() && widths.front() < widths.back());
}

} // namespace

int run() {
    platform::assertMain("ReadoutSelfTest::run");
    CheckList c;
    for (const auto& m : Readouts::all()) checkModule(c, m);

    const ReadoutModule& metrics = Readouts::metrics();
    const ElementIDs metricsDefault{"cpu", "memory", "netdown"};
    c.check("Metrics still defaults to processor, memory and download, as the switches did",
            metrics.defaultIDs() == metricsDefault);
    c.check("Weather still defaults to the icon and the temperature, as it always read",
            Readouts::weather().defaultIDs() == ElementIDs{"icon", "temp"});

    // The store is exercised on a suite of the run's own: the person's
    // stored design is never written, read or removed.
    ScratchSuite suite("orvelline.selftest.readouts");
    platform::Defaults* store = suite.defaults();
    auto storeGives = [&](const std::optional<ElementIDs>& stored, const ElementIDs& expected) {
        if (!store) return false;
        if (stored) ReadoutStore::set(metrics, *stored, store);
        else ReadoutStore::clear(metrics, store);
        return ReadoutStore::ids(metrics, store) == expected;
    };
    c.check("a stored design drops elements this build no longer has",
            storeGives(ElementIDs{"cpu", "not-an-element"}, {"cpu"}));
    c.check("a design that resolves to nothing falls back to the default rather than vanishing",
            storeGives(ElementIDs{"not-an-element"}, metricsDefault));
    c.check("with nothing stored, the default answers", storeGives(std::nullopt, metricsDefault));
    const auto shipped = metrics.preset(metrics.defaultIDs());
    c.check("a shipped design is recognized as its preset", shipped && shipped->id == "cpu-mem-net");
    c.check("negative control: an arrangement nobody shipped is NOT claimed as a preset",
            !metrics.preset({"disk", "cpu"}));
    return c.summary();
}

} // namespace orv::ReadoutSelfTest
