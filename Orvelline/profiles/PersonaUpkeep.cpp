// Keeping a persona's arrangement and the person's intent in step: choosing,
// settling after display changes, putting the person's order back, standing
// aside for a named layout, late icons and hand drags.
#include <algorithm>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::Personas {

namespace {

const char* const putBackLabel = "your order from before the persona";

void dropPending() {
    if (services().dropPendingLocal) services().dropPendingLocal();
}

// When the put-back order landed, the way back stops waiting for it; when it
// was dropped or replaced, the pending mark stays for the next settle.
void putBackDone(const std::string& setup, bool landed) {
    if (!landed) return;
    if (auto b = before(setup)) {
        b->orderPending = false;
        (void)write(*b, setup);
    }
}

void follow(const std::vector<std::string>& order, const std::string& setup) {
    if (!services().followOnce) return;
    services().followOnce(order, putBackLabel, setup, [setup](bool landed) { putBackDone(setup, landed); });
}

void removeStamp(const std::string& setup) {
    if (const auto p = stampPath(setup)) (void)platform::fs::removeFile(*p);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

} // namespace

void choose(const std::string& id, std::function<void()> done) {
    const Persona* next = Persona::named(id);
    if (!next) {
        if (done) done();
        return;
    }
    const std::string was = chosen().name;
    platform::Defaults::standard().set(choiceKey, platform::Value(next->id));
    if (next->automatic) dropPending();
    EventLog::record("persona.chosen", "this Mac now follows " + quoted(next->name) + " (was " + quoted(was) + ")");
    if (next->automatic) {
        const std::string profile = services().activeProfile ? services().activeProfile() : std::string();
        if (!profile.empty()) {
            platform::Defaults::standard().remove(layoutProfileKey);
            EventLog::record("layout.profile", "set aside for the " + quoted(next->name) + " persona");
        }
        arrange(*next, "you chose " + next->name, [done = std::move(done)](bool) {
            if (done) done();
        });
    } else {
        putBack(DisplayProfiles::liveConfigID(), "you chose Keep my own order");
        if (done) done();
    }
}

void putBack(const std::string& setup, const std::string& reason) {
    if (setup.empty() || !stamp(setup)) return;
    if (const auto b = before(setup)) {
        (void)b->plan.save(false);
        removeStamp(setup);
        if (b->mainOrder && b->mainOrder->size() > 1) {
            Before pending = *b;
            pending.orderPending = true;
            (void)write(pending, setup);
            follow(*b->mainOrder, setup);
        } else if (services().armRealize) {
            services().armRealize();
        }
        EventLog::record("persona.putBack", "this setup's own order is coming back at the next idle minute (" + reason + ")");
        return;
    }
    removeStamp(setup);
    EventLog::record("persona.putBack", "no saved order for this setup; it keeps its current one (" + reason + ")");
}

void settled() {
    const std::string setup = DisplayProfiles::liveConfigID();
    if (setup.empty()) return;
    // The screens changed again since the plan's owner was recorded: that
    // change settles on its own, and this setup is not the one on screen.
    if (DisplayProfiles::currentID() != setup) {
        EventLog::record("persona.skipped", "the display setup is changing; its own settle arranges it");
        return;
    }
    const Persona& persona = chosen();
    if (persona.automatic) {
        // Name the rule that made the setup need arranging.
        const auto s = stamp(setup);
        const bool laptop = onLaptopScreen();
        if (!needsArranging(s, persona, laptop)) return;
        std::string why = "first use of this setup under " + persona.name;
        if (s && s->persona != persona.id)
            why = "this setup was arranged under " + s->personaName + ", now " + persona.name;
        else if (s && s->laptop != laptop)
            why = std::string(laptop ? "the laptop screen alone" : "this setup with other displays") + " under " +
                  persona.name;
        else if (s)
            why = "a newer version of " + persona.name;
        arrange(persona, why);
        return;
    }
    if (stamp(setup)) {
        putBack(setup, "Keep my own order is chosen");
        return;
    }
    if (const auto b = before(setup); b && b->orderPending.value_or(false) && b->mainOrder && b->mainOrder->size() > 1)
        follow(*b->mainOrder, setup);
}

void standAside(const std::string& reason) {
    if (!chosen().automatic) return;
    platform::Defaults::standard().set(choiceKey, platform::Value(std::string(Persona::ownID)));
    dropPending();
    for (const auto& name : platform::fs::listNames(SUPPORT_DIR)) {
        const bool ours = name.rfind("persona-", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
        if (ours) (void)platform::fs::removeFile(SUPPORT_DIR + "/" + name);
    }
    EventLog::record("persona.chosen", "set aside: " + reason);
}

void absorbNewIcons(const std::vector<std::string>& live) {
    const Persona& persona = chosen();
    if (!persona.automatic) return;
    const std::string setup = DisplayProfiles::liveConfigID();
    auto s = stamp(setup);
    if (!s) return;
    std::set<std::string> adding;
    for (const auto& k : live)
        if (std::find(s->mainOrder.begin(), s->mainOrder.end(), k) == s->mainOrder.end()) adding.insert(k);
    if (adding.empty()) return;
    const auto inv = inventory();
    if (!inv) return;
    const PersonaPlan planned =
        PersonaPlanner::plan(persona, inv->entries, variant(onLaptopScreen(), inv->pinnedWidth), inv->keptHidden,
                             inv->keptBehind, ClusterGuesses::load());
    const auto merged = PersonaPlanner::merge(s->mainOrder, planned.mainOrder, adding);
    if (merged == s->mainOrder) return;
    const size_t inserted = merged.size() - s->mainOrder.size();
    const std::string name = s->personaName;
    s->mainOrder = merged;
    if (!save(*s, setup)) return;
    EventLog::record("persona.absorbed", std::to_string(inserted) + " icon(s) that arrived later joined this setup's " +
                                             name + " order");
}

void noteHandOrder(const std::vector<std::string>& live, const std::set<std::string>& domains) {
    const std::string setup = DisplayProfiles::liveConfigID();
    auto s = stamp(setup);
    if (!s) return;
    std::set<std::string> moved;
    for (const auto& k : live) {
        const auto hash = k.find('#');
        if (domains.count(k) || (hash != std::string::npos && domains.count(k.substr(0, hash)))) moved.insert(k);
    }
    if (moved.empty()) return;
    const auto order = StageOrder::handEdit(s->mainOrder, live, moved);
    if (order == s->mainOrder) return;
    s->mainOrder = order;
    s->handEdited = true;
    if (!save(*s, setup)) return;
    EventLog::record("persona.handEdit", "kept your drag (" + std::to_string(moved.size()) + " icon(s)) in this setup's " +
                                             s->personaName + " order");
}

} // namespace orv::Personas
