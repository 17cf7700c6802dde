#pragma once
// The persona planner: from a persona and the icons of one bar, every icon's
// cluster, rank and the reason it is on the Main Stage or waits behind the
// curtain, the Main Stage order (item keys, left to right) and the width the
// shown icons need. Also merges icons that arrive after a bar was arranged
// and measures the room beside a laptop's notch. Pure; any thread.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/profiles/BarClusters.hpp"
#include "Orvelline/profiles/Persona.hpp"

namespace orv {

// The bar being planned: a desk bar has unlimited room, a laptop bar the
// measured room right of the notch.
struct BarVariant {
    bool laptop = false;
    double room = 0; // points; only for a laptop bar

    static BarVariant desk() { return {}; }
    static BarVariant laptopWith(double room) { return {true, room}; }
    bool isLaptop() const { return laptop; }
    friend bool operator==(const BarVariant& a, const BarVariant& b) {
        return a.laptop == b.laptop && (!a.laptop || a.room == b.room);
    }
};

struct PlannedIcon {
    struct Why {
        enum class Kind {
            duplicate,
            shown,
            clusterWaits,
            clusterFull,
            noRoom,
            keptHidden,
            keptBehind,
            alwaysBehind,
            pinned
        };
        Kind kind = Kind::clusterWaits;
        std::string of; // duplicate: the name of the icon it repeats; empty otherwise

        static Why duplicateOf(std::string name) { return {Kind::duplicate, std::move(name)}; }
        static Why plain(Kind kind) { return {kind, {}}; }
        friend bool operator==(const Why&, const Why&) = default;
    };

    BarEntry entry;
    BarCluster cluster = BarCluster::other;
    int rank = 0;
    bool guessed = false; // the cluster came from the on-device model's guess
    Why why;

    // On the bar: shown or pinned.
    bool shown() const { return why.kind == Why::Kind::shown || why.kind == Why::Kind::pinned; }
    friend bool operator==(const PlannedIcon&, const PlannedIcon&) = default;
};

// The reason's name, as the self tests and logs print it.
const char* whyName(PlannedIcon::Why::Kind kind);

struct PersonaPlan {
    struct Group {
        BarCluster cluster;
        std::vector<PlannedIcon> icons;
    };

    // Non-pinned icons from the top-right corner leftwards, then pinned ones in live order.
    std::vector<PlannedIcon> icons;
    // The button's key, the shown icons left to right, the pinned items macOS does not seat.
    std::vector<std::string> mainOrder;
    double width = 0; // shown icons plus the button

    // Icons whose reason is exactly `shown` (pinned ones left out).
    std::vector<PlannedIcon> shown() const;
    // Icons whose reason is neither shown nor pinned.
    std::vector<PlannedIcon> hidden() const;
    // `shown` cut into runs of one cluster each.
    std::vector<Group> groups() const;

    friend bool operator==(const PersonaPlan&, const PersonaPlan&) = default;
};

namespace PersonaPlanner {

// The logo button: its item key and its width in points.
inline constexpr const char* buttonKey = StageOrder::buttonKey;
inline constexpr double buttonWidth = 22;

PersonaPlan plan(const Persona& persona, const std::vector<BarEntry>& entries, const BarVariant& variant,
                 const std::set<std::string>& keptHidden = {}, const std::set<std::string>& keptBehind = {},
                 const std::map<std::string, BarCluster>& guesses = {});

// The saved order with the newly arrived keys the plan shows inserted beside
// their planned left neighbours; never left of the button.
std::vector<std::string> merge(const std::vector<std::string>& stamped, const std::vector<std::string>& planned,
                               const std::set<std::string>& adding);

// The room for planned icons right of the notch; never negative.
double laptopRoom(double rightOfNotch, double pinnedWidth, double cameraLight = 44, double margin = 12);

} // namespace PersonaPlanner

} // namespace orv
