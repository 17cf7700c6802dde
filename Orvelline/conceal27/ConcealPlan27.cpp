#include "Orvelline/conceal27/ConcealPlan27.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/census/PlacedItem.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::ConcealPlan27 {

std::vector<PlacedItem> placeable(const std::vector<PlacedItem>& census, const std::vector<PlacedItem>& carried,
                                  const BundleSet& running) {
    std::set<std::string> seen;
    for (const auto& i : census) seen.insert(identityKey(i));
    std::vector<PlacedItem> out = census;
    for (const auto& i : carried)
        if (!seen.count(identityKey(i)) && running.count(i.bundle)) out.push_back(i);
    return out;
}

bool cacheUsable(double age, const BundleSet& cachedRunning, const BundleSet& running, bool force) {
    // A NaN age fails the comparison, so it is never usable.
    return !force && age < 5.0 && cachedRunning == running;
}

BundleSet concealed(const Rows& rows, RevealLevel27 level, const BundleSet& neverConceal) {
    if (level == RevealLevel27::allShown) return {};
    auto hidden = [level](PlanSide s) {
        if (level == RevealLevel27::allHidden) return s == PlanSide::hide || s == PlanSide::alwaysHide;
        return s == PlanSide::alwaysHide;
    };
    std::map<std::string, bool> verdict;
    for (const auto& r : rows) {
        if (r.bundle.empty() || neverConceal.count(r.bundle)) continue;
        auto it = verdict.find(r.bundle);
        if (it != verdict.end() && !it->second) continue;
        verdict[r.bundle] = hidden(r.side);
    }
    BundleSet out;
    for (const auto& [bundle, yes] : verdict)
        if (yes) out.insert(bundle);
    return out;
}

std::vector<std::string> homeBlockers(const BundleSet& visible, const std::map<std::string, std::string>& paths,
                                      const std::string& home) {
    const std::string prefix = !home.empty() && home.back() == '/' ? home : home + "/";
    std::vector<std::string> out;
    for (const auto& b : visible) {
        auto it = paths.find(b);
        const std::string& path = it == paths.end() ? std::string() : it->second;
        if (path.rfind(prefix, 0) == 0) out.push_back(b);
    }
    return out; // a set walks in sorted order
}

BundleSet keepOnBar() {
    auto stored = platform::Defaults::standard().getStringArray(keepOnBarKey);
    const auto& list = stored ? *stored : keepOnBarDefault;
    return BundleSet(list.begin(), list.end());
}

RunningChange runningChange(const std::set<int32_t>& old, const std::set<int32_t>& now) {
    RunningChange c;
    for (auto p : now)
        if (!old.count(p)) c.launched = true;
    for (auto p : old)
        if (!now.count(p)) c.quit = true;
    return c;
}

bool redundantForced(const BundleSet& target, const BundleSet& concealed, bool liveHeld, const BundleSet& needed,
                     const BundleSet& liveAllow, int32_t agent, int32_t liveAgent) {
    if (!liveHeld || target.empty() || target != concealed) return false;
    if (agent < 1 || agent != liveAgent) return false;
    return std::includes(liveAllow.begin(), liveAllow.end(), needed.begin(), needed.end());
}

BundleSet keepingQuit(const BundleSet& target, const BundleSet& concealed, const BundleSet& running,
                      const BundleSet& placed, const BundleSet& never, bool sameLevel) {
    if (!sameLevel || target.empty()) return target;
    BundleSet out = target;
    for (const auto& b : concealed)
        if (!running.count(b) && !placed.count(b) && !never.count(b)) out.insert(b);
    return out;
}

std::set<int32_t> nameable(const std::vector<ProcessEntry>& list) {
    std::set<int32_t> out;
    for (const auto& e : list)
        if (e.pid > 0 && e.bundle && !e.bundle->empty()) out.insert(e.pid);
    return out;
}

std::set<int32_t> unnamed(const std::vector<ProcessEntry>& list) {
    std::set<int32_t> out;
    for (const auto& e : list)
        if (e.pid > 0 && (!e.bundle || e.bundle->empty())) out.insert(e.pid);
    return out;
}

std::vector<std::string> allowlist(const BundleSet& concealing, const BundleSet& running, const std::string& own) {
    BundleSet all = running;
    all.insert(own);
    std::vector<std::string> out;
    for (const auto& b : all)
        if (!concealing.count(b)) out.push_back(b);
    return out;
}

Resolved resolve(const BundleSet& target, RevealLevel27 level, const std::vector<std::string>& blockers,
                 bool homeLift) {
    if (target.empty() || homeLift) return {};
    if (!blockers.empty() && level == RevealLevel27::rowOneShown) return {{}, {}, blockers};
    if (!blockers.empty()) return {target, blockers, {}};
    return {target, {}, {}};
}

// ---------------------------------------------------------------------------

bool makesRoom(bool builtIn, bool primary, bool housing) { return builtIn && primary && housing; }

std::optional<double> roomAnchorY(std::optional<double> buttonY, const std::vector<OwnPoint>& own, double screenMinX,
                                  double screenMaxX, double barTop) {
    if (buttonY && *buttonY != 0) return buttonY;
    for (const auto& p : own)
        if (p.y != 0 && p.x >= screenMinX && p.x < screenMaxX && std::abs(p.y - barTop) < 40) return p.y;
    return std::nullopt;
}

RoomChoice makeRoom(const std::vector<Seat>& seats, double room, double margin, const std::map<std::string, int>& rank) {
    RoomChoice out;
    struct Group {
        std::string bundle;
        double minX = 0;
        double width = 0;
        bool ok = true;
        size_t first = 0;
    };
    std::vector<Group> groups;
    std::map<std::string, size_t> at;
    for (const auto& s : seats) {
        out.need += s.width;
        if (s.bundle.empty()) continue;
        auto [it, fresh] = at.try_emplace(s.bundle, groups.size());
        if (fresh) groups.push_back({s.bundle, s.x, 0, true, groups.size()});
        Group& g = groups[it->second];
        g.minX = std::min(g.minX, s.x);
        g.width += s.width;
        g.ok = g.ok && s.hideable;
    }
    std::vector<Group> candidates;
    for (const auto& g : groups)
        if (g.ok) candidates.push_back(g);
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Group& a, const Group& b) {
        auto ra = rank.find(a.bundle), rb = rank.find(b.bundle);
        bool hasA = ra != rank.end(), hasB = rb != rank.end();
        if (hasA != hasB) return !hasA; // unranked first
        if (hasA && ra->second != rb->second) return ra->second < rb->second;
        return a.minX < b.minX;
    });
    double excess = out.need + margin - room;
    for (const auto& c : candidates) {
        out.order.push_back(c.bundle);
        if (excess > 0) {
            out.apps.push_back(c.bundle);
            excess -= c.width;
        }
    }
    return out;
}

std::optional<int> roomStep(std::optional<bool> overflow, std::optional<double> slack,
                            std::optional<double> lastWidth, int count, int max, bool shrinkBlocked) {
    if (!overflow) return std::nullopt;
    if (*overflow) return count < max ? std::optional<int>(count + 1) : std::nullopt;
    if (!shrinkBlocked && count >= 1 && slack && lastWidth && *slack > *lastWidth + 16) return count - 1;
    return std::nullopt;
}

std::optional<bool> overflowShown(const std::vector<ProbeHit>& hits, double areaMinX, double within) {
    if (hits.empty()) return std::nullopt;
    for (const auto& h : hits)
        if (h.menuBarAgentButton && h.x >= areaMinX && h.x < areaMinX + within) return true;
    return false;
}

std::map<std::string, int> ranks(const std::vector<std::string>& order) {
    std::map<std::string, int> out;
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string& key = order[i];
        size_t start = key.find_first_not_of('#');
        if (start == std::string::npos) continue;
        std::string bundle = key.substr(start, key.find('#', start) - start);
        if (!bundle.empty()) out.try_emplace(bundle, int(i));
    }
    return out;
}

} // namespace orv::ConcealPlan27
