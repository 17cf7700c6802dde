// The Arrangement pane: persona radios, the previewed persona's bars with
// the monitor and on the laptop screen, its tiers, the groups card, the
// status line and the one button.
#include "Orvelline/settings/panes/PersonaPane.hpp"

#include <memory>
#include <vector>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/PersonaCopy.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/panes/PersonaBarPreview.hpp"
#include "Orvelline/settings/panes/PersonaImages.hpp"
#include "Orvelline/settings/panes/PersonaTierStrip.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/View.hpp"

namespace orv {

namespace ui = platform::ui;
using Kind = PlannedIcon::Why::Kind;
using PersonaCopy::capitalized;
using PersonaCopy::count;

namespace PersonaPaneState {

std::string previewedID() {
    if (previewID) return *previewID;
    const Persona& chosen = Personas::chosen();
    return chosen.automatic ? chosen.id : Persona::atAGlance().id;
}

const Persona& previewed() {
    const Persona* p = Persona::named(previewedID());
    return p ? *p : Personas::chosen();
}

} // namespace PersonaPaneState

namespace PersonaPaneText {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

} // namespace

std::string summary(const PersonaPlan& desk) {
    const size_t hidden = desk.hidden().size();
    std::string s = capitalized(count(int64_t(desk.shown().size()), "icon")) + " in " +
                    count(int64_t(desk.groups().size()), "group") + ". ";
    if (hidden == 0) return s + "Every icon is on the bar.";
    return s + capitalized(count(int64_t(hidden), "icon")) + " " + (hidden == 1 ? "waits" : "wait") +
           " behind the curtain, one click on the Orvelline button away.";
}

std::optional<std::string> curtainPicks(size_t picks) {
    if (picks == 0) return std::nullopt;
    return "Your " + count(int64_t(picks), "curtain pick") + " " + (picks == 1 ? "stays" : "stay") +
           " behind the curtain.";
}

std::string laptopFit(const PersonaPlan& laptop) {
    return "What fits right of the notch: " + count(int64_t(laptop.shown().size()), "icon") + ". " +
           "The rest are one click away, and the bar changes back when the monitor returns.";
}

std::optional<std::string> duplicatesNote(const PersonaPlan& desk) {
    std::vector<std::string> items;
    for (const PlannedIcon& icon : desk.icons)
        if (icon.why.kind == Kind::duplicate) items.push_back(icon.entry.name + " matches " + icon.why.of);
    if (items.empty()) return std::nullopt;
    return "Behind the curtain because Orvelline already shows the same thing: " + joined(items, "; ") + ".";
}

std::optional<std::string> alsoBehindNote(const PersonaPlan& desk, const Persona& previewed) {
    std::vector<std::string> items;
    for (const PlannedIcon& icon : desk.icons) {
        const std::string& name = icon.entry.name;
        switch (icon.why.kind) {
        case Kind::clusterWaits:
            items.push_back(name + " (" + title(icon.cluster) + " waits there in " + previewed.name + ")");
            break;
        case Kind::keptHidden: items.push_back(name + " (you keep it in Row 2)"); break;
        case Kind::keptBehind: items.push_back(name + " (you keep it in Row 1)"); break;
        case Kind::alwaysBehind: items.push_back(name + " (opened from its own window)"); break;
        default: break;
        }
    }
    if (items.empty()) return std::nullopt;
    return "Also behind the curtain: " + joined(items, ", ") + ".";
}

std::string status(bool updateWaiting, bool active, const Persona& chosen) {
    if (updateWaiting) return "An update to " + chosen.name + " is ready. Your drags stay until you arrange again.";
    if (!active) return "This Mac keeps your own order.";
    return chosen.name + " arranges this Mac. Icons you drag stay put until you arrange again.";
}

std::optional<std::string> button(const Persona& previewed, const Persona& chosen) {
    if (previewed.id == chosen.id) {
        if (previewed.automatic) return "Arrange Again";
        return std::nullopt;
    }
    if (previewed.automatic) return "Apply \u201C" + previewed.name + "\u201D";
    return "Put Back My Order";
}

std::string idlePhrase() { return PersonaCopy::idleWait(BarServices::inputIdleFloor); }

} // namespace PersonaPaneText

namespace {

constexpr double kIndent = 4;

void addPreview(PaneFlow& flow, const PersonaPlan& plan, std::optional<double> laptopRoom,
                const std::map<std::string, platform::Image>& images, const std::vector<BarEntry>& entries) {
    auto preview = std::make_shared<PersonaBarPreview>(plan, laptopRoom, images, entries);
    flow.custom(preview, preview->neededHeight(flow.contentWidth()), 0);
}

void addTiers(PaneFlow& flow, const PersonaPlan& plan, const std::map<std::string, platform::Image>& images) {
    auto strip = std::make_shared<PersonaTierStrip>(plan, images);
    flow.custom(strip, strip->neededHeight(flow.contentWidth()), 0);
}

// The previews, counts, tiers and groups of an arranging persona.
void buildPlans(PaneFlow& flow, const Persona& previewed, const Personas::Inventory& inv,
                const std::map<std::string, platform::Image>& images) {
    const auto guesses = ClusterGuesses::load();
    const PersonaPlan desk =
        PersonaPlanner::plan(previewed, inv.entries, BarVariant::desk(), inv.keptHidden, inv.keptBehind, guesses);
    const BarVariant laptopVariant = Personas::variant(true, inv.pinnedWidth);
    const PersonaPlan laptop =
        PersonaPlanner::plan(previewed, inv.entries, laptopVariant, inv.keptHidden, inv.keptBehind, guesses);

    flow.section(previewed.name + ": with your monitor");
    addPreview(flow, desk, std::nullopt, images, inv.entries);
    flow.blurb(PersonaPaneText::summary(desk), kIndent);
    if (auto picks = PersonaPaneText::curtainPicks(inv.keptHidden.size() + inv.keptBehind.size()))
        flow.blurb(*picks, kIndent);
    addTiers(flow, desk, images);

    flow.section(previewed.name + ": on the laptop screen");
    if (!laptopVariant.isLaptop()) {
        flow.blurb("This Mac's screen shows the full bar, so the laptop bar matches the one above.", kIndent);
    } else {
        addPreview(flow, laptop, laptopVariant.room, images, inv.entries);
        flow.blurb(PersonaPaneText::laptopFit(laptop), kIndent);
        addTiers(flow, laptop, images);
    }

    flow.section("Groups");
    flow.blurb("Listed from the top-right corner, moving left.", kIndent);
    std::vector<PaneRow> rows;
    for (const auto& group : desk.groups()) {
        std::string names;
        for (size_t i = 0; i < group.icons.size(); ++i) {
            const PlannedIcon& icon = group.icons[i];
            names += (i ? ", " : "") + icon.entry.name + (icon.guessed ? " (Orvelline's guess)" : "");
        }
        rows.emplace_back(title(group.cluster), names);
    }
    if (auto note = PersonaPaneText::duplicatesNote(desk)) rows.push_back(PaneRow::note(*note));
    if (auto note = PersonaPaneText::alsoBehindNote(desk, previewed)) rows.push_back(PaneRow::note(*note));
    flow.card(rows);
}

} // namespace

void SettingsWindowController::buildArrangement(ui::View& host) {
    PaneFlow flow(host);
    flow.hero("person.crop.rectangle.stack", "Arrangement",
              "Pick a persona to group your icons, with date, time and power top right.");
    if (!Permissions::canListIcons()) {
        flow.section("One permission away");
        flow.card({PaneRow::note("Arranging needs permission to read your menu bar. Allow it in Menu Bar Items, "
                                 "then come back here.")});
        return;
    }

    const Persona& chosen = Personas::chosen();
    const std::string previewedID = PersonaPaneState::previewedID();
    const Persona& previewed = PersonaPaneState::previewed();
    const std::string idle = PersonaPaneText::idlePhrase();

    flow.section("Personas");
    flow.blurb("A persona groups your icons by purpose. Click one to preview it below; icons move "
               "after you press the button, once you have been away from the keyboard for " +
                   idle + ".",
               kIndent);
    std::vector<PaneRow> radios;
    const auto& builtIns = Persona::builtIns();
    // The filled radio is the persona in use until the person clicks one;
    // what is shown below for a persona not yet clicked is named there.
    const std::string radioOn =
        PersonaPaneState::previewID && Persona::named(*PersonaPaneState::previewID) ? previewedID : chosen.id;
    for (size_t i = 0; i < builtIns.size(); ++i) {
        const Persona& p = builtIns[i];
        auto radio = std::make_shared<GoldRadio>([this, i](ui::Control&) { previewPersona(int(i)); });
        radio->setState(p.id == radioOn ? ui::ControlState::On : ui::ControlState::Off);
        radio->setAccessibilityLabel(p.name);
        const std::string mark = p.id == chosen.id                 ? "  ·  in use on this Mac"
                                 : p.id == Persona::atAGlance().id ? "  ·  recommended"
                                                                   : "";
        radios.emplace_back(p.name + mark, p.summary, radio);
    }
    flow.card(radios);

    const auto inv = PaneEnvironment::value("personaInventory", [] { return Personas::inventory(); });
    const auto images = PaneEnvironment::value("personaImages", [&inv] { return PersonaImages::capture(inv); });

    if (previewed.automatic) {
        if (inv)
            buildPlans(flow, previewed, *inv, images);
        else
            flow.blurb("Orvelline draws the picture once it can read your menu bar.", kIndent);
    } else {
        flow.section("Your own order");
        flow.card({PaneRow::note("Your drags set the order, and Orvelline keeps it separately for the monitor and "
                                 "for the laptop screen. You stay in charge of every icon.")});
    }

    const auto stamp = Personas::stamp(DisplayProfiles::liveConfigID());
    const std::string status =
        PersonaPaneText::status(Personas::updateWaiting(stamp, chosen), Personas::isActive(), chosen);
    if (auto buttonTitle = PersonaPaneText::button(previewed, chosen))
        flow.buttons({{*buttonTitle, [this](ui::Control&) { applyPreviewedPersona(); }}}, status);
    else
        flow.blurb(status, kIndent);

    flow.blurb("Icons move one at a time, after " + idle + " away from the keyboard. " +
                   "This choice is for this Mac; your other Macs keep their own.",
               kIndent);

    // New guesses show at once, while the person still looks at the pane; a
    // frozen render never asks the model.
    if (!PaneEnvironment::frozen() && inv) {
        std::weak_ptr<int> alive = alive_;
        ClusterGuesses::sortUnknown(inv->entries, [this, alive](int sorted) {
            if (sorted > 0 && alive.lock() && current == Pane::arrangement) renderPane();
        });
    }
}

void SettingsWindowController::previewPersona(int tag) {
    const auto& builtIns = Persona::builtIns();
    if (tag < 0 || size_t(tag) >= builtIns.size()) return;
    PersonaPaneState::previewID = builtIns[size_t(tag)].id;
    renderPane();
}

void SettingsWindowController::applyPreviewedPersona() {
    // The persona the pane shows as previewed, so the button does what it
    // says even when no radio was clicked.
    const std::string id = PersonaPaneState::previewedID();
    // An arrangement lands after its reading of the bar: the pane shows it then.
    std::weak_ptr<int> alive = alive_;
    auto landed = [this, alive] {
        if (alive.lock() && current == Pane::arrangement) renderPane();
    };
    if (id != Personas::chosenID()) {
        Personas::choose(id, landed);
    } else if (const Persona* p = Persona::named(id); p && p->automatic) {
        Personas::arrange(*p, "you asked to arrange again", [landed](bool) { landed(); });
    } else {
        Personas::choose(id, landed);
    }
    PersonaPaneState::previewID.reset();
    renderPane();
}

} // namespace orv
