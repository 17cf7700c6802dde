#pragma once
// The purposes an icon on the bar can serve, one icon as the persona planner
// sees it, and the catalogue of well-known applications and system items:
// which purpose an icon serves, its rank inside it, whether it repeats
// another icon and whether macOS keeps it in place. Pure data; any thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Declaration order is the order of `allClusters`, which callers iterate.
enum class BarCluster { time, power, connection, live, remote, agents, context, tools, sync, health, other };

inline constexpr std::array<BarCluster, 11> allClusters = {
    BarCluster::time,   BarCluster::power,  BarCluster::connection, BarCluster::live,
    BarCluster::remote, BarCluster::agents, BarCluster::context,    BarCluster::tools,
    BarCluster::sync,   BarCluster::health, BarCluster::other};

// The stored name: the case's own name.
const char* rawValue(BarCluster cluster);
// Exactly one of the eleven raw names (case-sensitive), else none.
std::optional<BarCluster> barCluster(std::string_view raw);
const char* title(BarCluster cluster);
const char* shortTitle(BarCluster cluster);
const char* question(BarCluster cluster);
// The symbol name the pane draws for the cluster.
const char* symbol(BarCluster cluster);

struct BarEntry {
    std::string key; // identity key on this bar; only compared
    std::string bundle;
    std::string identifier;  // Accessibility identifier, may be empty
    std::string label;       // title or description as read, may be empty
    std::string name;        // display name for texts
    double width = 0;        // points
    bool ownReadout = false; // the app's own readouts are always shown

    friend bool operator==(const BarEntry&, const BarEntry&) = default;
};

struct ClusterRule {
    std::string id;
    std::vector<std::string> bundles;
    std::optional<std::string> match; // lower-case letters and digits
    BarCluster cluster = BarCluster::other;
    int rank = 0;
    std::optional<std::string> duplicateOf; // id of the rule whose icon shows the same
    bool pinned = false;                    // macOS keeps it at the right end
    bool behind = false;                    // always waits behind the curtain

    friend bool operator==(const ClusterRule&, const ClusterRule&) = default;
};

namespace ClusterCatalog {

inline constexpr const char* orvelline = "com.zentrova.orvelline";
inline constexpr const char* controlCenter = "com.apple.controlcenter";
inline constexpr const char* bjangoStatus = "com.bjango.istatmenus.status";

// The table in lookup order; built once, never changed.
const std::vector<ClusterRule>& rules();
// The first rule for the bundle whose match (when it has one) is contained in
// the normalised identifier or label; none when no rule answers.
const ClusterRule* rule(std::string_view bundle, std::string_view identifier, std::string_view label);
// The rule with this id, or none.
const ClusterRule* ruleNamed(std::string_view id);

} // namespace ClusterCatalog

} // namespace orv
