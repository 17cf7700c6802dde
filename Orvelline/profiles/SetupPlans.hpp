#pragma once
// Each display setup keeps its own copy of the icon plan, "icon-plan-<id>.json"
// beside the live "icon-plan.json": the copies, the rule that decides what a
// change of setup does with them, the list the settings window shows, and the
// once-per-launch archive of setups that only existed for a remote-desktop
// virtual display.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"

namespace orv::DisplayProfiles {

struct Transition {
    enum class Kind { swap, seed, adopt, none };
    Kind kind = Kind::none;
    std::string outgoing; // swap and seed: the setup stashed
    std::string incoming; // swap: the setup loaded; seed: the new one; adopt: the one taking over

    static Transition swap(std::string stashOutgoingUnder, std::string load) {
        return {Kind::swap, std::move(stashOutgoingUnder), std::move(load)};
    }
    static Transition seed(std::string stashOutgoingUnder, std::string fresh) {
        return {Kind::seed, std::move(stashOutgoingUnder), std::move(fresh)};
    }
    static Transition adopt(std::string id) { return {Kind::adopt, {}, std::move(id)}; }
    static Transition none() { return {}; }
    friend bool operator==(const Transition&, const Transition&) = default;
};

struct Summary {
    std::string id;
    std::optional<std::string> label;
    bool isActive = false;
    int keep = 0;
    int hide = 0; // both hidden rows
    std::string title() const;
    std::string detail() const;
    friend bool operator==(const Summary&, const Summary&) = default;
};

inline constexpr const char* archivedVirtualKey = "virtualSetupsArchived";
std::string virtualArchiveDir();

// Empty for anything but a configuration id, so a name read from a file
// never becomes a path elsewhere.
std::string profilePath(const std::string& id);
bool hasStored(const std::string& id);
// The plan as a stored copy: sorted keys, no indentation; none when it holds
// text that is not UTF-8.
std::optional<std::string> canonicalBytes(const IconPlan& plan);
void stash(const IconPlan& plan, const std::string& id);
std::optional<IconPlan> stored(const std::string& id);

Transition transition(const std::string& from, const std::string& to, bool hasStored);

// The configuration ids with a stored plan in the folder, in listing order.
std::vector<std::string> storedIDs(const std::vector<std::string>& names);
std::vector<Summary> summaries(const std::string& activeID);

// The running app alone; the number of setups archived.
int archiveDeadVirtualSetups();

} // namespace orv::DisplayProfiles
