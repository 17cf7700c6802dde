#include "Orvelline/census/PlanIndex.hpp"

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/ItemText.hpp"

namespace orv {
namespace {

std::string lastComponent(const std::string& suffix) {
    if (suffix.find('.') == std::string::npos) return suffix;
    std::string last;
    size_t start = 0;
    for (;;) {
        const size_t dot = suffix.find('.', start);
        const std::string piece = suffix.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) last = piece;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return last;
}

// A name of at least 3 characters matches a needle it equals, contains or
// is contained in; the needle itself has no floor.
bool namesMatch(const std::string& name, const std::string& needle) {
    if (ItemText::codePoints(name) < 3) return false;
    return needle.find(name) != std::string::npos || name.find(needle) != std::string::npos;
}

} // namespace

PlanIndex::PlanIndex(const IconPlan& plan) : PlanIndex(plan, CurtainState::twoDividers()) {}

PlanIndex::PlanIndex(const IconPlan& plan, bool twoDividers)
    : PlanIndex(plan, twoDividers, ProfileImport::installedNow()) {}

PlanIndex::PlanIndex(const IconPlan& plan, bool twoDividers, const ProfileImport::InstalledTest& installed) {
    auto add = [&](const std::string& id, PlanSide side) {
        if (id == IconPlan::catchAllId) {
            catchAll = side;
            return;
        }
        auto split = ProfileImport::split(id, installed);
        if (!split) {
            unsplit.emplace_back(id, side);
            return;
        }
        PlanEntry e{id, split->suffix, side, norm(split->suffix), norm(lastComponent(split->suffix))};
        byBundle[split->bundle].push_back(std::move(e));
    };
    for (const auto& id : plan.show) add(id, PlanSide::keep);
    for (const auto& id : plan.hide) add(id, PlanSide::hide);
    for (const auto& id : plan.alwaysHide) add(id, twoDividers ? PlanSide::alwaysHide : PlanSide::hide);
}

std::string PlanIndex::norm(const std::string& text) { return ItemText::normalized(text); }

bool PlanIndex::mentions(const std::string& bundle) const { return byBundle.count(bundle) != 0; }

std::optional<std::pair<std::string, PlanSide>> PlanIndex::entry(const PlacedItem& item) const {
    auto it = byBundle.find(item.bundle);
    if (it == byBundle.end()) return std::nullopt;
    const std::vector<PlanEntry>& entries = it->second;
    // An application wholly on one side needs no naming.
    bool oneSide = true;
    for (const auto& e : entries) oneSide = oneSide && e.side == entries.front().side;
    if (oneSide) return std::make_pair(entries.front().id, entries.front().side);

    std::vector<std::string> needles;
    for (const std::string* raw : {&item.label, &item.identifier})
        if (std::string n = norm(*raw); !n.empty()) needles.push_back(std::move(n));
    const PlanEntry* first = nullptr;
    for (const auto& e : entries) {
        bool matched = false;
        for (const auto& needle : needles) {
            if (namesMatch(e.normSuffix, needle) || namesMatch(e.normLast, needle)) {
                matched = true;
                break;
            }
        }
        if (!matched) continue;
        if (!first) first = &e;
        else if (e.side != first->side) return std::nullopt; // candidates disagree: never guess
    }
    if (!first) return std::nullopt;
    return std::make_pair(first->id, first->side);
}

PlanSide PlanIndex::side(const PlacedItem& item) const {
    if (auto e = entry(item)) return e->second;
    return mentions(item.bundle) ? PlanSide::unknown : catchAll;
}

} // namespace orv
