#include "Orvelline/profiles/PersonaPlanner.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace orv {

namespace {

using Kind = PlannedIcon::Why::Kind;
using Why = PlannedIcon::Why;

// Rank of an icon the catalogue does not know.
constexpr int unknownRank = 50;
// Position of a cluster the persona's order does not list.
constexpr int unlistedPosition = 99;

struct Row {
    const BarEntry* e = nullptr;
    BarCluster cluster = BarCluster::other;
    int rank = unknownRank;
    bool guessed = false;
    const ClusterRule* rule = nullptr;
    int liveIndex = 0;
};

// The name the duplicate reason carries: the first entry whose own rule is
// the repeated one, else the rule's id.
std::string duplicatePayload(const std::string& ruleId, const std::vector<Row>& rows) {
    if (!ClusterCatalog::ruleNamed(ruleId)) return ruleId;
    for (const Row& r : rows)
        if (r.rule && r.rule->id == ruleId) return r.e->name;
    return ruleId;
}

} // namespace

const char* whyName(Kind kind) {
    switch (kind) {
    case Kind::duplicate: return "duplicate";
    case Kind::shown: return "shown";
    case Kind::clusterWaits: return "clusterWaits";
    case Kind::clusterFull: return "clusterFull";
    case Kind::noRoom: return "noRoom";
    case Kind::keptHidden: return "keptHidden";
    case Kind::keptBehind: return "keptBehind";
    case Kind::alwaysBehind: return "alwaysBehind";
    case Kind::pinned: return "pinned";
    }
    return "?";
}

std::vector<PlannedIcon> PersonaPlan::shown() const {
    std::vector<PlannedIcon> out;
    for (const auto& i : icons)
        if (i.why.kind == Kind::shown) out.push_back(i);
    return out;
}

std::vector<PlannedIcon> PersonaPlan::hidden() const {
    std::vector<PlannedIcon> out;
    for (const auto& i : icons)
        if (!i.shown()) out.push_back(i);
    return out;
}

std::vector<PersonaPlan::Group> PersonaPlan::groups() const {
    std::vector<Group> out;
    for (auto& i : shown()) {
        if (out.empty() || out.back().cluster != i.cluster) out.push_back({i.cluster, {}});
        out.back().icons.push_back(std::move(i));
    }
    return out;
}

namespace PersonaPlanner {

PersonaPlan plan(const Persona& persona, const std::vector<BarEntry>& entries, const BarVariant& variant,
                 const std::set<std::string>& keptHidden, const std::set<std::string>& keptBehind,
                 const std::map<std::string, BarCluster>& guesses) {
    std::vector<Row> rows;
    rows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const BarEntry& e = entries[i];
        if (e.key == buttonKey) continue;
        Row r{&e, BarCluster::other, unknownRank, false, nullptr, int(i)};
        if (const ClusterRule* rule = ClusterCatalog::rule(e.bundle, e.identifier, e.label)) {
            r.cluster = rule->cluster;
            r.rank = rule->rank;
            r.rule = rule;
        } else if (const auto g = guesses.find(e.bundle); g != guesses.end()) {
            r.cluster = g->second;
            r.guessed = true;
        }
        rows.push_back(r);
    }

    int positions[allClusters.size()];
    std::fill(std::begin(positions), std::end(positions), unlistedPosition);
    for (size_t i = persona.order.size(); i-- > 0;) positions[size_t(persona.order[i])] = int(i);

    std::vector<const Row*> pinned, sorted;
    for (const Row& r : rows) (r.rule && r.rule->pinned ? pinned : sorted).push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Row* a, const Row* b) {
        const int pa = positions[size_t(a->cluster)], pb = positions[size_t(b->cluster)];
        if (pa != pb) return pa < pb;
        if (a->rank != b->rank) return a->rank < b->rank;
        return a->liveIndex > b->liveIndex;
    });

    double room = variant.isLaptop() ? variant.room : std::numeric_limits<double>::max();
    std::unordered_map<std::string, Why> reasons;
    std::map<BarCluster, int64_t> shownCount;
    std::set<std::string> shownRules;
    const auto show = [&](const Row& r) {
        reasons[r.e->key] = Why::plain(Kind::shown);
        ++shownCount[r.cluster];
        room -= r.e->width;
        if (r.rule) shownRules.insert(r.rule->id);
    };

    for (const Row* r : sorted)
        if (r->e->ownReadout) show(*r);

    const auto decide = [&](const Row& r) -> Why {
        if (keptHidden.count(r.e->key)) return Why::plain(Kind::keptHidden);
        if (keptBehind.count(r.e->key)) return Why::plain(Kind::keptBehind);
        if (r.rule && r.rule->behind) return Why::plain(Kind::alwaysBehind);
        if (r.rule && r.rule->duplicateOf && shownRules.count(*r.rule->duplicateOf))
            return Why::duplicateOf(duplicatePayload(*r.rule->duplicateOf, rows));
        int64_t cap = 0;
        if (!variant.isLaptop()) {
            if (!persona.desk.count(r.cluster)) return Why::plain(Kind::clusterWaits);
            cap = Persona::noCap;
        } else {
            const auto it = persona.laptop.find(r.cluster);
            if (it == persona.laptop.end()) return Why::plain(Kind::clusterWaits);
            cap = it->second;
        }
        if (shownCount[r.cluster] >= cap) return Why::plain(Kind::clusterFull);
        return Why::plain(r.e->width <= room ? Kind::shown : Kind::noRoom);
    };
    for (const bool duplicates : {false, true}) {
        for (const Row* r : sorted) {
            if (r->e->ownReadout || bool(r->rule && r->rule->duplicateOf) != duplicates) continue;
            Why why = decide(*r);
            if (why.kind == Kind::shown)
                show(*r);
            else
                reasons[r->e->key] = std::move(why);
        }
    }

    PersonaPlan out;
    out.icons.reserve(rows.size());
    for (const Row* r : sorted) {
        const auto it = reasons.find(r->e->key);
        out.icons.push_back({*r->e, r->cluster, r->rank, r->guessed,
                             it == reasons.end() ? Why::plain(Kind::clusterWaits) : it->second});
    }
    for (const Row* r : pinned) out.icons.push_back({*r->e, r->cluster, r->rank, false, Why::plain(Kind::pinned)});

    out.mainOrder.push_back(buttonKey);
    for (size_t i = sorted.size(); i-- > 0;)
        if (out.icons[i].why.kind == Kind::shown) out.mainOrder.push_back(out.icons[i].entry.key);
    for (const Row* r : pinned)
        if (!StageOrder::pinnedBySystem.count(r->e->key)) out.mainOrder.push_back(r->e->key);

    out.width = buttonWidth;
    for (const auto& i : out.icons)
        if (i.why.kind == Kind::shown) out.width += i.entry.width;
    return out;
}

std::vector<std::string> merge(const std::vector<std::string>& stamped, const std::vector<std::string>& planned,
                               const std::set<std::string>& adding) {
    std::vector<std::string> out = stamped;
    const auto holds = [&](const std::string& k) { return std::find(out.begin(), out.end(), k) != out.end(); };
    for (size_t i = 0; i < planned.size(); ++i) {
        const std::string& key = planned[i];
        if (!adding.count(key) || holds(key)) continue;
        size_t at = out.empty() ? 0 : 1;
        for (size_t j = i; j-- > 0;) {
            const auto n = std::find(out.begin(), out.end(), planned[j]);
            if (n != out.end()) {
                at = size_t(n - out.begin()) + 1;
                break;
            }
        }
        out.insert(out.begin() + std::ptrdiff_t(at), key);
    }
    return out;
}

double laptopRoom(double rightOfNotch, double pinnedWidth, double cameraLight, double margin) {
    const double room = rightOfNotch - pinnedWidth - cameraLight - buttonWidth - margin;
    return room >= 0 ? room : 0; // not a number reads as no room
}

} // namespace PersonaPlanner

} // namespace orv
