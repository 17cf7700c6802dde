#include "Orvelline/glyphs/WindowMatch.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace orv::WindowMatch {

Result match(const std::vector<Item>& items, const std::vector<GlyphCapture::ItemWindow>& windows) {
    struct Candidate {
        std::string key;
        uint32_t window;
        double cost;
    };
    std::vector<Candidate> candidates;
    for (const auto& item : items)
        for (const auto& w : windows) {
            const double d = std::abs(w.frame.midX() - item.frame.midX());
            if (d <= tolerance)
                candidates.push_back({item.key, w.id, d * 100 + std::abs(w.frame.width() - item.frame.width())});
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    Result r;
    std::set<uint32_t> serving;
    for (const auto& c : candidates) {
        if (r.pairs.count(c.key) || serving.count(c.window)) continue;
        r.pairs[c.key] = c.window;
        serving.insert(c.window);
    }

    std::set<std::string> keys;
    for (const auto& i : items) keys.insert(i.key);

    if (windows.size() == items.size() && !r.pairs.empty() && r.pairs.size() < keys.size()) {
        std::vector<const Item*> byX;
        for (const auto& i : items) byX.push_back(&i);
        std::stable_sort(byX.begin(), byX.end(),
                         [](const Item* a, const Item* b) { return a->frame.midX() < b->frame.midX(); });
        std::vector<const GlyphCapture::ItemWindow*> wByX;
        for (const auto& w : windows) wByX.push_back(&w);
        std::stable_sort(wByX.begin(), wByX.end(), [](const auto* a, const auto* b) {
            return a->frame.midX() < b->frame.midX();
        });
        std::map<std::string, uint32_t> rank;
        for (size_t i = 0; i < byX.size(); ++i) rank[byX[i]->key] = wByX[i]->id;
        const bool agrees = std::all_of(r.pairs.begin(), r.pairs.end(), [&](const auto& p) {
            auto it = rank.find(p.first);
            return it != rank.end() && it->second == p.second;
        });
        if (agrees)
            for (const auto& [key, window] : rank) {
                if (r.pairs.count(key) || serving.count(window)) continue;
                r.pairs[key] = window;
                serving.insert(window);
            }
    }
    r.refused = int(keys.size()) - int(r.pairs.size());
    return r;
}

} // namespace orv::WindowMatch
