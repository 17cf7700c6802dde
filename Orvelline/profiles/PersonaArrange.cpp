// Arranging a display setup by persona: the bar read into an inventory, the
// planned bar turned into edits of the plan of sides, the way back, the stamp
// and the hand-over to layout sync.
#include <algorithm>
#include <cmath>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlanEditor.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Screen.hpp"

namespace orv::Personas {

namespace {

using Kind = PlannedIcon::Why::Kind;

bool isSyncableOwn(const std::string& identifier) {
    return std::any_of(StageOrder::syncableOwn.begin(), StageOrder::syncableOwn.end(),
                       [&](const char* id) { return identifier == id; });
}

size_t characters(const std::string& text) {
    size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The label up to its first "," or ":", leading empty parts skipped, trimmed.
std::string firstPart(const std::string& label) {
    size_t at = 0;
    while (at <= label.size()) {
        const size_t cut = label.find_first_of(",:", at);
        const std::string part =
            ItemText::trimmed(std::string_view(label).substr(at, cut == std::string::npos ? std::string::npos : cut - at));
        if (!part.empty() || cut == std::string::npos) return part;
        at = cut + 1;
    }
    return {};
}

const Persona* personaOf(const std::optional<Stamp>& s) { return s ? Persona::named(s->persona) : nullptr; }

} // namespace

bool isOrvelline(const PlacedItem& item) { return item.ours || item.bundle == ClusterCatalog::orvelline; }

std::string displayName(const PlacedItem& item, int appIcons) {
    if (isOrvelline(item)) {
        std::string id = item.identifier;
        for (size_t at; (at = id.find("orvelline.")) != std::string::npos;) id.erase(at, 10);
        return "Orvelline " + id;
    }
    const std::string part = firstPart(item.label);
    if ((appIcons > 1 || item.bundle == ClusterCatalog::controlCenter) && !part.empty() && characters(part) < 29)
        return part;
    if (!item.app.empty()) return item.app;
    return part.empty() ? item.bundle : part;
}

bool keptByID(const std::string& bundle, int appIcons, const std::vector<std::string>& alwaysHide) {
    if (appIcons != 1 || bundle.empty()) return false;
    const std::string prefix = bundle + "-";
    return std::any_of(alwaysHide.begin(), alwaysHide.end(),
                       [&](const std::string& id) { return id.rfind(prefix, 0) == 0; });
}

bool onLaptopScreen() { return OwnItems::isPortableMode(); }

std::optional<double> rightOfNotch() {
    for (const auto& screen : platform::ui::Screen::screens()) {
        const auto left = screen.auxiliaryTopLeftArea();
        const auto right = screen.auxiliaryTopRightArea();
        if (!left || !right || !(right->minX() > left->maxX())) continue;
        const double width = right->width();
        if (AccountGate::isOpen)
            platform::Defaults::standard().set(laptopRoomKey, platform::Value(width));
        return width;
    }
    const double remembered = platform::Defaults::standard().getDouble(laptopRoomKey);
    if (remembered > 0 && std::isfinite(remembered)) return remembered;
    return std::nullopt;
}

BarVariant variant(bool laptop, double pinnedWidth) {
    if (laptop)
        if (const auto room = rightOfNotch()) return BarVariant::laptopWith(PersonaPlanner::laptopRoom(*room, pinnedWidth));
    return BarVariant::desk();
}

std::optional<Inventory> inventory() {
    if (!Permissions::canListIcons() || !QVPermissionProbes::accessibility()) return std::nullopt;
    return inventory(Census::menuBarItems());
}

std::optional<Inventory> inventory(const std::vector<BarItem>& items) {
    if (items.empty() || Census::lastWalkTruncated.load()) return std::nullopt;

    std::vector<PlacedItem> kept;
    for (auto& p : Census::placed(items))
        if (!isOrvelline(p) || isSyncableOwn(p.identifier)) kept.push_back(std::move(p));
    std::stable_sort(kept.begin(), kept.end(), [](const PlacedItem& a, const PlacedItem& b) { return a.x < b.x; });

    std::map<std::string, int> counts;
    for (const auto& p : kept)
        if (!isOrvelline(p)) ++counts[p.bundle];
    std::set<std::string> singles;
    for (const auto& [bundle, n] : counts)
        if (n == 1) singles.insert(bundle);
    std::vector<StageOrder::KeyedItem> keyed;
    for (const auto& p : kept) keyed.push_back({p.bundle, p.label, p.identifier});
    const auto keys = StageOrder::keys(keyed, singles);

    const IconPlan plan = IconPlan::load();
    const PlanIndex index(plan, true);
    const auto liveStamp = stamp(DisplayProfiles::liveConfigID());
    const Persona* stamper = personaOf(liveStamp);
    const bool theirs = rowOneIsTheirs(liveStamp, stamper && stamper->automatic);

    Inventory inv;
    for (size_t i = 0; i < kept.size(); ++i) {
        const PlacedItem& p = kept[i];
        const bool own = isOrvelline(p);
        const auto count = counts.find(p.bundle);
        const int appIcons = own || count == counts.end() ? 1 : count->second;
        inv.entries.push_back({keys[i], p.bundle, p.identifier, p.label, displayName(p, appIcons),
                               p.width > 0 ? p.width : 24, own});
        inv.placed[keys[i]] = p;
        if (!own) {
            const PlanSide side = index.side(p);
            if (side == PlanSide::alwaysHide || keptByID(p.bundle, appIcons, plan.alwaysHide))
                inv.keptHidden.insert(keys[i]);
            else if (theirs && side == PlanSide::hide)
                inv.keptBehind.insert(keys[i]);
        }
        if (const ClusterRule* rule = ClusterCatalog::rule(p.bundle, p.identifier, p.label);
            rule && rule->pinned && rule->id != "system.audiovideo")
            inv.pinnedWidth += p.width > 0 ? p.width : 26;
    }
    return inv;
}

std::optional<PersonaPlan> preview(const Persona& persona, std::optional<bool> laptop) {
    const auto inv = inventory();
    if (!inv) return std::nullopt;
    return PersonaPlanner::plan(persona, inv->entries, variant(laptop.value_or(onLaptopScreen()), inv->pinnedWidth),
                                inv->keptHidden, inv->keptBehind, ClusterGuesses::load());
}

RowChanges rowChanges(const PersonaPlan& planned, const Inventory& inv, const IconPlan& plan) {
    RowChanges out{plan, 0, {}};
    std::map<std::string, std::vector<const PlannedIcon*>> groups; // ascending bundle order
    for (const auto& icon : planned.icons)
        if (!icon.entry.ownReadout) groups[icon.entry.bundle].push_back(&icon);

    const auto target = [](const PlannedIcon& i) {
        if (i.why.kind == Kind::keptHidden) return PlanSide::alwaysHide;
        if (i.why.kind == Kind::keptBehind) return PlanSide::hide;
        return i.shown() ? PlanSide::keep : PlanSide::hide;
    };
    for (const auto& [bundle, icons] : groups) {
        std::set<PlanSide> wanted;
        const PlanIndex before(out.plan, true);
        for (const PlannedIcon* i : icons) {
            const auto placed = inv.placed.find(i->entry.key);
            if (i->why.kind == Kind::pinned && placed != inv.placed.end())
                wanted.insert(before.side(placed->second));
            else
                wanted.insert(target(*i));
        }
        for (const PlannedIcon* i : icons) {
            if (i->why.kind == Kind::pinned || i->why.kind == Kind::keptHidden) continue;
            const auto placed = inv.placed.find(i->entry.key);
            if (placed == inv.placed.end()) continue;
            const PlanSide to = target(*i);
            if (PlanIndex(out.plan, true).side(placed->second) == to) continue;
            IconPlan copy = out.plan;
            const auto edit = IconPlanEditor::setSide(placed->second, to, std::nullopt, copy);
            if (edit.wholeApp && wanted.size() >= 2) {
                out.left.push_back(i->entry.name);
                continue;
            }
            out.plan = std::move(copy);
            ++out.changed;
        }
    }
    return out;
}

void arrange(const Persona& persona, const std::string& reason, std::function<void(bool)> done) {
    platform::assertMain("Personas::arrange");
    const std::string setup = DisplayProfiles::liveConfigID();
    if (!persona.automatic || setup.empty()) {
        if (done) done(false);
        return;
    }
    Census::walkOffMain([persona, reason, setup, done = std::move(done)](std::optional<Census::Walk> walk) {
        std::optional<std::vector<BarItem>> items;
        if (walk && !walk->truncated && QVPermissionProbes::accessibility()) items = std::move(walk->items);
        bool arranged = false;
        // The screens changed while the bar was read: that change settles on its own.
        if (DisplayProfiles::liveConfigID() != setup)
            EventLog::record("persona.skipped", "the display setup changed while the bar was read; its own settle "
                                                "arranges it");
        else
            arranged = arrange(persona, reason, items);
        if (done) done(arranged);
    });
}

bool arrange(const Persona& persona, const std::string& reason, const std::optional<std::vector<BarItem>>& items) {
    const std::string setup = DisplayProfiles::liveConfigID();
    if (!persona.automatic || setup.empty()) return false;
    const auto inv = items ? inventory(*items) : std::nullopt;
    if (!inv) {
        EventLog::record("persona.applied", "NOT MEASURED: the bar could not be read (" + reason + "); nothing changed");
        return false;
    }
    const bool laptop = onLaptopScreen();
    const PersonaPlan planned = PersonaPlanner::plan(persona, inv->entries, variant(laptop, inv->pinnedWidth),
                                                     inv->keptHidden, inv->keptBehind, ClusterGuesses::load());

    const IconPlan current = IconPlan::load();
    const auto wayBack = before(setup);
    const auto stamped = stamp(setup);
    if (wayBack && wayBack->orderPending.value_or(false)) {
        Before settled = *wayBack;
        settled.orderPending = false;
        (void)write(settled, setup);
    } else if (!stamped) {
        std::optional<std::vector<std::string>> order;
        if (services().liveMainKeys) order = services().liveMainKeys(*items);
        if (!write(Before{current, order, platform::Clock::wall(), std::nullopt}, setup)) {
            EventLog::record("persona.applied", "could not write the way back for this setup; nothing changed");
            return false;
        }
    }

    if (services().dropPendingLocal) services().dropPendingLocal();
    const RowChanges rows = rowChanges(planned, *inv, current);
    if (rows.changed > 0 && !rows.plan.save(false)) {
        EventLog::record("persona.applied", "could not save the plan of sides (" + reason +
                                                "); nothing changed beyond the way back");
        return false;
    }
    if (!rows.left.empty()) {
        std::string names;
        for (const auto& n : rows.left) names += (names.empty() ? "" : ", ") + n;
        EventLog::record("persona.applied", "left " + std::to_string(rows.left.size()) +
                                                " icon(s) in their rows: their app's icons share one plan entry, so "
                                                "moving one would move all (" + names + ")");
    }
    const Stamp s{persona.id, persona.name, Persona::version, laptop, planned.mainOrder, platform::Clock::wall(),
                  std::nullopt};
    if (!save(s, setup)) {
        EventLog::record("persona.applied",
                         rows.changed > 0
                             ? "the plan of sides changed but this setup could not be stamped (" + reason + ")"
                             : "could not stamp this setup (" + reason + "); nothing changed beyond the way back");
        return false;
    }
    EventLog::record("persona.applied", "\"" + persona.name + "\" on " +
                                            (laptop ? "the laptop screen" : "this desk setup") + " (" + reason +
                                            "): " + std::to_string(planned.shown().size()) + " shown, " +
                                            std::to_string(planned.hidden().size()) + " behind the curtain, " +
                                            std::to_string(rows.changed) +
                                            " row change(s); icons move at the next idle minute");
    if (services().armRealize) services().armRealize();
    return true;
}

} // namespace orv::Personas
