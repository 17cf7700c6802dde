#include "Orvelline/readouts/ComposeSelfTest.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryMenubarConfig.hpp"
#include "Orvelline/readouts/ComposerSheet.hpp"
#include "Orvelline/readouts/ElementChip.hpp"
#include "Orvelline/readouts/ReadoutComposer.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"

namespace orv::ComposeSelfTest {

namespace {

using Preset = BatteryPresets::Preset;
using Table = std::vector<Preset>;

const Preset* composeFind(const Table& presets, const std::string& id) {
    auto it = std::find_if(presets.begin(), presets.end(), [&](const Preset& p) { return p.id == id; });
    return it == presets.end() ? nullptr : &*it;
}

const Preset* composeMatch(const Table& presets, const ItemComposition& composition) {
    auto it = std::find_if(presets.begin(), presets.end(),
                           [&](const Preset& p) { return p.composition == composition; });
    return it == presets.end() ? nullptr : &*it;
}

bool printsEverywhere(const ItemComposition& c, const BarElements& list) {
    return std::all_of(allPowerStates.begin(), allPowerStates.end(),
                       [&](PowerState s) { return c.elements(s) == list; });
}

std::string composeWidthList(const std::vector<int>& widths) {
    std::string out = "[";
    for (size_t i = 0; i < widths.size(); ++i) out += (i ? ", " : "") + std::to_string(widths[i]);
    return out + "]";
}

} // namespace

int run(const Table& presets, ComposerSheet& sheet, ReadoutComposer& composer, const CheckList::Output& out) {
    platform::assertMain("ComposeSelfTest::run");
    using E = BarElement;
    using S = PowerState;
    CheckList c(out);

    const Preset* fallback = composeFind(presets, BatteryPresets::defaultID);
    c.check("the default preset exists and is Kelvaro's decided arrangement", fallback != nullptr);
    const auto defaults = [&](S state) {
        return fallback ? std::optional(fallback->composition.elements(state)) : std::nullopt;
    };
    c.check("plugged in it prints the percentage", defaults(S::charging) == BarElements{E::icon, E::percent});
    c.check("on battery it prints the time", defaults(S::draining) == BarElements{E::icon, E::timeRemaining});
    c.check("held on power it is the battery alone, no number and no marker",
            defaults(S::paused) == BarElements{E::icon});
    c.check("charged on power it is the battery alone", defaults(S::charged) == BarElements{E::icon});

    const Preset* hold = composeFind(presets, "percent-hold");
    c.check("the percentage-and-hold design ships as a preset", hold != nullptr);
    if (hold) {
        MacBattery held;
        held.percent = 80;
        held.isPluggedIn = true;
        const auto atHold = BatteryMenubarConfig::resolve(held, hold->composition, BatteryLook::heldStyle());
        c.check("held at 80 it prints the number and the hold mark", atHold.text == " 80%" && atHold.pauseMarker);
        c.check("and NO battery glyph, which is the whole point of it", atHold.symbolCandidates.empty());
        MacBattery draining;
        draining.percent = 80;
        draining.minutesRemaining = 142;
        const auto onBattery = BatteryMenubarConfig::resolve(draining, hold->composition, BatteryLook::heldStyle());
        c.check("negative control: on battery it prints the number with NO hold mark",
                onBattery.text == " 80%" && !onBattery.pauseMarker);
    }

    c.check("one design prints in all four states",
            printsEverywhere(ItemComposition({E::icon, E::percent}), {E::icon, E::percent}));
    c.check("negative control: a per-state design does NOT read the same in every state",
            fallback && defaults(S::charging) != defaults(S::draining));

    ItemComposition seeded({E::icon, E::timeRemaining});
    seeded.setPerState(true, S::draining);
    c.check("switching to per-state seeds every state from the design you had",
            seeded.perState && printsEverywhere(seeded, {E::icon, E::timeRemaining}));
    seeded.set({E::percent}, S::charging);
    c.check("editing one state leaves the others alone",
            seeded.elements(S::charging) == BarElements{E::percent} &&
                seeded.elements(S::draining) == BarElements{E::icon, E::timeRemaining});
    seeded.setPerState(false, S::charging);
    c.check("switching back keeps the state you were looking at, not a default",
            !seeded.perState && printsEverywhere(seeded, {E::percent}));
    ItemComposition single({E::icon});
    single.set({E::percent, E::icon}, S::charging);
    c.check("with per-state off, an edit changes the single design",
            single.elements(S::draining) == BarElements{E::percent, E::icon});

    c.check("a composition survives being written and read back",
            fallback && ItemComposition::decode(fallback->composition.encode()) == fallback->composition);
    const Preset* recognised = fallback ? composeMatch(presets, fallback->composition) : nullptr;
    c.check("a shipped composition is recognized as its preset",
            recognised && recognised->id == BatteryPresets::defaultID);
    c.check("negative control: an arrangement nobody shipped is NOT claimed as a preset",
            !composeMatch(presets, ItemComposition({E::label, E::spacer, E::percent})));

    std::set<std::string> ids;
    bool named = true;
    for (const auto& p : presets) {
        ids.insert(p.id);
        named = named && !p.name.empty() && !p.note.empty();
    }
    c.check("every preset has a distinct id and a name", ids.size() == presets.size() && named);
    c.check("every element offered can be explained in the picker",
            std::all_of(allBarElements.begin(), allBarElements.end(),
                        [](E e) { return !title(e).empty() && !explanation(e).empty(); }));

    // The gallery's order, measured in the bar font as the gallery measures it.
    std::vector<std::pair<int, const Preset*>> byWidth;
    for (const auto& p : presets) byWidth.emplace_back(int(std::lround(BatteryPresets::width(p.composition))), &p);
    std::stable_sort(byWidth.begin(), byWidth.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> widths;
    for (const auto& [w, p] : byWidth) widths.push_back(w);
    c.check("the gallery is ordered narrowest first (" + composeWidthList(widths) + ")",
            std::is_sorted(widths.begin(), widths.end()));
    c.check("the narrowest design really is the icon alone",
            !byWidth.empty() && byWidth.front().second->id == "icon-only");
    c.check("the widest design really is the one showing everything",
            !byWidth.empty() && byWidth.back().second->id == "everything");
    c.check("negative control: the widest is measurably wider than the narrowest",
            !widths.empty() && widths.back() - widths.front() > 20);

    using Key = ElementChip::KeyAction;
    c.check("a chip says WHICH element it is and where it sits",
            ElementChip::axLabel("percentage", 1, 4) == "percentage, element 2 of 4");
    c.check("Command-Left and Command-Right reorder",
            ElementChip::action(123, true) == Key::left && ElementChip::action(124, true) == Key::right);
    c.check("negative control: a plain arrow is not an edit, it is navigation",
            !ElementChip::action(123, false) && !ElementChip::action(124, false));
    c.check("both Deletes remove, with or without Command",
            ElementChip::action(51, false) == Key::remove && ElementChip::action(117, true) == Key::remove);
    c.check("negative control: an ordinary letter does nothing", !ElementChip::action(0, true));
    c.check("a move is announced by its new POSITION",
            ElementChip::moveAnnouncement("percentage", 0, 4) == "percentage moved to position 1 of 4");
    c.check("a removal says what is left",
            ElementChip::removeAnnouncement("percentage", 3).find("3 elements left") != std::string::npos &&
                ElementChip::removeAnnouncement("time", 1).find("1 element left") != std::string::npos);
    c.check("hitting the start of the row says so",
            ElementChip::refusalAnnouncement("icon", Key::left, 3).find("already first") != std::string::npos);
    c.check("hitting the end says so",
            ElementChip::refusalAnnouncement("icon", Key::right, 3).find("already last") != std::string::npos);
    c.check("and the last element explains why it cannot go",
            ElementChip::refusalAnnouncement("icon", Key::remove, 1).find("has to show something") !=
                std::string::npos);

    auto* opening = sheet.initialResponderForSelfTest();
    c.check("the battery composer opens with the keyboard on a control that destroys nothing",
            opening && !dynamic_cast<ElementChip*>(opening));
    auto* readoutOpening = composer.initialResponderForSelfTest(Readouts::metrics());
    c.check("and so does the readout composer", readoutOpening && !dynamic_cast<ElementChip*>(readoutOpening));
    return c.summary();
}

int run() {
    (void)platform::ui::Application::shared();
    return run(BatteryPresets::all(), ComposerSheet::shared(), ReadoutComposer::shared(), CheckList::standardOutput());
}

} // namespace orv::ComposeSelfTest
