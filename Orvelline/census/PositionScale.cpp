#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/census/SeatStore.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::PositionScale {
namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The curtain's own labels: an own item wearing none of them is a readout.
bool isCurtainLabel(const std::string& label) {
    for (const char* l : {CurtainState::dividerLabel, CurtainState::alwaysHiddenDividerLabel, CurtainState::logoLabel,
                          CurtainState::toggleLabel})
        if (label == l) return true;
    return false;
}

} // namespace

std::vector<std::pair<std::string, double>> positions(const std::string& domain) {
    std::vector<std::pair<std::string, double>> out;
    platform::Defaults* suite = platform::Defaults::suite(domain);
    if (!suite) return out;
    for (const auto& [k, v] : suite->dictionaryRepresentation())
        if (startsWith(k, SeatStore::keyPrefix) && v.isNumber()) out.emplace_back(k.substr(std::string(SeatStore::keyPrefix).size()), *v.asDouble());
    return out;
}

std::vector<Anchor> ownAnchors(const std::vector<PlacedItem>& census) {
    std::vector<Anchor> out;
    std::set<std::string> used;
    auto add = [&](const std::string& name, double x) {
        auto stored = SeatStore::seat(name);
        if (!stored) return false;
        out.push_back({x, *stored});
        used.insert(name);
        return true;
    };
    for (const auto& item : census)
        if (item.ours && item.x > -1 && startsWith(item.identifier, "orvelline.") && !used.count(item.identifier))
            add(item.identifier, item.x);

    // Items without an identifier: the curtain's by their labels.
    struct Fallback {
        bool (*test)(const PlacedItem&);
        const char* name;
    };
    static const Fallback fallbacks[] = {
        {[](const PlacedItem& i) { return i.isMainDivider(); }, OwnItems::separatorName},
        {[](const PlacedItem& i) { return i.isAlwaysHiddenDivider(); }, OwnItems::separator2Name},
        {[](const PlacedItem& i) { return i.ours && i.label == CurtainState::logoLabel; }, OwnItems::logoName},
        {[](const PlacedItem& i) { return i.ours && i.label == CurtainState::toggleLabel; }, OwnItems::toggleName},
    };
    for (const auto& f : fallbacks) {
        if (used.count(f.name)) continue;
        auto it = std::find_if(census.begin(), census.end(), f.test);
        if (it != census.end() && it->x > -1) add(f.name, it->x);
    }

    // The combined item is then the one own item that is not the curtain's.
    // An item that names itself (a readout's identifier) is never taken for it.
    if (!used.count("orvelline.combined")) {
        const PlacedItem* only = nullptr;
        int count = 0;
        for (const auto& item : census)
            if (item.ours && !isCurtainLabel(item.label) && !startsWith(item.identifier, "orvelline.")) {
                only = &item;
                ++count;
            }
        if (count == 1 && only->x > -1) add("orvelline.combined", only->x);
    }
    return out;
}

std::vector<Anchor> monotone(std::vector<Anchor> anchors) {
    std::stable_sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) { return a.x < b.x; });
    std::vector<Anchor> kept;
    for (const auto& a : anchors)
        if (kept.empty() || a.pos < kept.back().pos) kept.push_back(a);
    return kept;
}

std::vector<Anchor> anchors(const std::vector<PlacedItem>& census) { return monotone(ownAnchors(census)); }

std::vector<Anchor> otherAnchors(
    const std::vector<PlacedItem>& census,
    const std::function<std::vector<std::pair<std::string, double>>(const std::string& domain)>& read) {
    std::map<std::string, std::vector<const PlacedItem*>> byApp;
    for (const auto& item : census)
        if (!item.ours && !item.bundle.empty()) byApp[item.bundle].push_back(&item);
    std::vector<Anchor> out;
    for (const auto& [bundle, items] : byApp) {
        const PlacedItem& only = *items.front();
        if (items.size() != 1 || !only.onBar || only.x <= -1 || only.isPinnedBySystem()) continue;
        const auto stored = read(bundle);
        if (stored.size() == 1) out.push_back({only.x, stored.front().second});
    }
    return out;
}

std::vector<Anchor> anchorsReaching(double x, const std::vector<PlacedItem>& census) {
    auto own = anchors(census);
    if (position(x, own)) return own;
    auto all = ownAnchors(census);
    const auto others = otherAnchors(census);
    all.insert(all.end(), others.begin(), others.end());
    return monotone(std::move(all));
}

std::optional<double> position(double x, const std::vector<Anchor>& anchors) {
    if (anchors.size() < 2 || x <= anchors.front().x || x >= anchors.back().x) return std::nullopt;
    for (size_t i = 0; i + 1 < anchors.size(); ++i) {
        const Anchor& a = anchors[i];
        const Anchor& b = anchors[i + 1];
        if (x <= b.x && a.x < b.x) return a.pos + (x - a.x) / (b.x - a.x) * (b.pos - a.pos);
    }
    return std::nullopt;
}

} // namespace orv::PositionScale
