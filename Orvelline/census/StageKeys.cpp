#include "Orvelline/census/StageKeys.hpp"

#include <algorithm>
#include <map>

#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/PlanIndex.hpp"

namespace orv::StageOrder {

namespace {
constexpr std::string_view ownBundle = "com.zentrova.orvelline";
}

std::string itemName(std::string_view label, std::string_view identifier) {
    if (!identifier.empty()) return ItemText::normalized(identifier);
    std::string_view piece = label;
    size_t at = 0;
    while (at <= label.size()) {
        const size_t cut = label.find_first_of(":,", at);
        const std::string_view p = label.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at);
        if (!p.empty()) {
            piece = p;
            break;
        }
        if (cut == std::string_view::npos) break;
        at = cut + 1;
    }
    return ItemText::lettersOnly(piece);
}

std::vector<std::string> keys(const std::vector<KeyedItem>& items, const std::set<std::string>& singles) {
    std::vector<std::string> out;
    out.reserve(items.size());
    std::map<std::string, int> seen;
    for (const auto& item : items) {
        std::string key =
            singles.count(item.bundle) ? item.bundle : item.bundle + "#" + itemName(item.label, item.identifier);
        const int repeat = seen[key]++;
        if (repeat > 0) key += "#" + std::to_string(repeat);
        out.push_back(std::move(key));
    }
    return out;
}

std::string ownKey(std::string_view identifier) {
    return std::string(ownBundle) + "#" + ItemText::normalized(identifier);
}

std::optional<std::string> ownReadout(std::string_view key) {
    for (const char* ident : syncableOwn)
        if (ownKey(ident) == key) return std::string(ident);
    return std::nullopt;
}

std::vector<std::string> buttonFirst(const std::vector<std::string>& order) {
    const auto at = std::find(order.begin(), order.end(), buttonKey);
    if (at == order.end() || at == order.begin()) return order;
    std::vector<std::string> out{buttonKey};
    for (const auto& k : order)
        if (k != buttonKey) out.push_back(k);
    return out;
}

std::vector<std::string> handEdit(const std::vector<std::string>& published, const std::vector<std::string>& live,
                                  const std::set<std::string>& moved) {
    std::vector<std::string> out;
    for (const auto& k : published)
        if (!moved.count(k)) out.push_back(k);
    std::set<std::string> placed;
    for (size_t i = 0; i < live.size(); ++i) {
        const std::string& key = live[i];
        if (!moved.count(key) || !placed.insert(key).second) continue;
        size_t at = 0;
        for (size_t j = i; j-- > 0;) {
            const auto n = std::find(out.begin(), out.end(), live[j]);
            if (n != out.end()) {
                at = size_t(n - out.begin()) + 1;
                break;
            }
        }
        out.insert(out.begin() + std::ptrdiff_t(at), key);
    }
    return buttonFirst(out);
}

std::vector<Move> moves(const std::vector<std::string>& current, const std::vector<std::string>& target) {
    std::map<std::string, int> rank;
    for (const auto& k : target) {
        if (k == buttonKey || pinnedBySystem.count(k) || rank.count(k)) continue;
        const int next = int(rank.size());
        rank.emplace(k, next);
    }
    std::vector<std::string> common;
    std::set<std::string> inCommon;
    for (const auto& k : current)
        if (rank.count(k)) {
            common.push_back(k);
            inCommon.insert(k);
        }
    std::vector<std::string> wanted;
    std::set<std::string> seen;
    for (const auto& k : target)
        if (inCommon.count(k) && seen.insert(k).second) wanted.push_back(k);
    if (wanted.size() < 2) return {};

    // Longest chain of strictly rising ranks through `common`; ties go to the earliest.
    const size_t n = common.size();
    std::vector<int> length(n, 1);
    std::vector<std::ptrdiff_t> previous(n, -1);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < i; ++j)
            if (rank[common[j]] < rank[common[i]] && length[j] + 1 > length[i]) {
                length[i] = length[j] + 1;
                previous[i] = std::ptrdiff_t(j);
            }
    }
    std::ptrdiff_t end = 0;
    for (size_t i = 1; i < n; ++i)
        if (length[i] > length[size_t(end)]) end = std::ptrdiff_t(i);
    std::set<std::string> kept;
    for (std::ptrdiff_t at = end; at >= 0; at = previous[size_t(at)]) kept.insert(common[size_t(at)]);

    std::optional<std::string> firstKept;
    for (const auto& k : wanted)
        if (kept.count(k)) {
            firstKept = k;
            break;
        }
    std::vector<Move> out;
    for (size_t w = 0; w < wanted.size(); ++w) {
        if (kept.count(wanted[w])) continue;
        if (w > 0)
            out.push_back({wanted[w], Move::Side::rightOf, wanted[w - 1]});
        else if (firstKept)
            out.push_back({wanted[w], Move::Side::leftOf, *firstKept});
    }
    return out;
}

std::vector<std::string> apply(const std::vector<Move>& planned, std::vector<std::string> order) {
    for (const auto& m : planned) {
        if (order.empty()) break;
        const auto found = std::find(order.begin(), order.end(), m.key);
        if (found == order.end()) continue;
        const size_t i = size_t(found - order.begin());
        order.erase(found);
        const auto anchor = std::find(order.begin(), order.end(), m.anchor);
        if (anchor == order.end()) {
            order.insert(order.begin() + std::ptrdiff_t(std::min(i, order.size())), m.key);
            continue;
        }
        const size_t k = size_t(anchor - order.begin());
        order.insert(order.begin() + std::ptrdiff_t(m.side == Move::Side::rightOf ? k + 1 : k), m.key);
    }
    return order;
}

std::vector<std::string> without(const std::vector<std::string>& order, const std::set<std::string>& keys) {
    std::vector<std::string> out;
    for (const auto& k : order)
        if (!keys.count(k)) out.push_back(k);
    return out;
}

std::vector<std::string> readoutsLeftOfButton(const std::vector<std::string>& live,
                                              const std::vector<std::string>& target) {
    const auto button = std::find(target.begin(), target.end(), buttonKey);
    if (button == target.end()) return {};
    std::vector<std::string> out;
    for (auto it = target.begin(); it != button; ++it)
        if (ownReadout(*it) && std::find(live.begin(), live.end(), *it) != live.end()) out.push_back(*it);
    return out;
}

std::vector<WrongSide> readoutsOnWrongSide(const std::vector<std::string>& live,
                                           const std::vector<std::string>& target) {
    const auto liveButton = std::find(live.begin(), live.end(), buttonKey);
    const auto targetButton = std::find(target.begin(), target.end(), buttonKey);
    if (liveButton == live.end() || targetButton == target.end()) return {};
    const auto i = liveButton - live.begin();
    const auto j = targetButton - target.begin();
    std::vector<WrongSide> out;
    for (auto k = std::ptrdiff_t(0); k < std::ptrdiff_t(target.size()); ++k) {
        const std::string& key = target[size_t(k)];
        if (!ownReadout(key)) continue;
        const auto l = std::find(live.begin(), live.end(), key);
        if (l == live.end()) continue;
        if (((l - live.begin()) < i) != (k < j)) out.push_back({key, k < j});
    }
    return out;
}

bool entersButtonRoom(const std::vector<std::string>& current, const Move& move) {
    const auto rightOfButton = [](const std::vector<std::string>& order, const std::string& key) -> std::optional<bool> {
        const auto b = std::find(order.begin(), order.end(), buttonKey), k = std::find(order.begin(), order.end(), key);
        if (b == order.end() || k == order.end()) return std::nullopt;
        return k > b;
    };
    const auto before = rightOfButton(current, move.key);
    const auto after = rightOfButton(apply({move}, current), move.key);
    return before == false && after == true;
}

std::vector<std::string> missingReadouts(const std::vector<std::string>& live, const std::vector<std::string>& target) {
    std::vector<std::string> out;
    for (const auto& key : target) {
        const bool endsLikeOwn = std::any_of(syncableOwn.begin(), syncableOwn.end(), [&](const char* ident) {
            const std::string ending = "#" + ItemText::normalized(ident);
            return key.size() >= ending.size() && key.compare(key.size() - ending.size(), ending.size(), ending) == 0;
        });
        if (endsLikeOwn && std::find(live.begin(), live.end(), key) == live.end()) out.push_back(key);
    }
    return out;
}

std::optional<bool> seatOnStage(std::optional<double> seat, std::optional<double> divider) {
    if (!seat || !divider) return std::nullopt;
    return *seat < *divider;
}

double seatLeftOfButton(double divider, double button, int index, int count) {
    return divider - (divider - button) * double(index + 1) / double(count + 1);
}

bool publisherShouldRestore(int missingCount, int tries) { return missingCount > 0 && tries < 3; }

bool followGate(bool firstReading, bool setChanged, bool missing, bool cooledDown) {
    return cooledDown && (firstReading || setChanged || missing);
}

bool ordersOnStage(PlanSide side, bool ours) {
    return ours || (side != PlanSide::hide && side != PlanSide::alwaysHide);
}

std::set<std::string> planHidden(const std::vector<std::string>& keys, const std::vector<PlacedItem>& placed,
                                 const PlanIndex& index) {
    std::set<std::string> out;
    for (size_t i = 0; i < keys.size() && i < placed.size(); ++i)
        if (!ordersOnStage(index.side(placed[i]), placed[i].ours)) out.insert(keys[i]);
    return out;
}

} // namespace orv::StageOrder
