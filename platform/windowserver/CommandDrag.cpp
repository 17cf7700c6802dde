#include "platform/windowserver/ServerCore.hpp"

// A person's Command-drag of a status item: where the drop lands and the
// seat it stores.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/windowserver/OwnerPrefs.hpp"

namespace platform::ws {
namespace {

struct Extent {
    const LaidItem* li;
    double centre;
};

// Right edge of the item at `pos` when the bar is packed in `order`.
double packedRight(const State& s, const BarLayout& L, const std::vector<const LaidItem*>& order, size_t pos) {
    double cursor = L.display.maxX() - 8;
    for (size_t i = 0; i < pos; ++i) {
        auto* li = order[i];
        if (li->state == ItemState::Concealed || li->state == ItemState::NotLaidOut || li->width <= 0) continue;
        cursor -= li->width + s.items[li->index].spacing;
    }
    return cursor;
}

} // namespace

bool core::dropItem(State& s, uint64_t serial, Point at, double now, DeliveryResult& r) {
    BarLayout L = layoutBar(s, now);
    auto self = std::find_if(s.items.begin(), s.items.end(), [&](auto& i) { return i.serial == serial; });
    if (self == s.items.end()) return false;
    StatusItem& item = *self;
    const LaidItem* mine = L.find(serial, s);
    if (!mine) return false;

    if (!L.inBand(at)) {
        if (item.removable) {
            item.visible = false;
            if (auto* a = s.app(item.pid); a && a->spec.bundleId) {
                if (!item.module.empty()) prefs::hideControlCenterModule(item.module);
                else prefs::writeVisible(*a->spec.bundleId, item.autosave, false);
            }
            r.note = "removed " + item.autosave;
        } else {
            storeSeat(s, item, largestCarried(s, item.serial) + itemWidth(item));
            r.note = "committed " + item.autosave + " to the far left";
        }
        r.moved = true;
        return true;
    }

    // Where it lands: right of the item whose visible extent's centre is the
    // largest at or left of the release, else left of the leftmost centre.
    const double dMin = L.display.minX(), dMax = L.display.maxX();
    std::vector<Extent> extents;
    for (auto& li : L.items) {
        if (s.items[li.index].serial == serial) continue;
        if (li.state != ItemState::OnBar && li.state != ItemState::DeadZone && li.state != ItemState::OffScreen &&
            li.state != ItemState::PartlyOnScreen)
            continue;
        double lo = std::max(li.axFrame.minX(), dMin), hi = std::min(li.axFrame.maxX(), dMax);
        if (hi <= lo) continue; // not on the display
        extents.push_back({&li, (lo + hi) / 2});
    }
    if (extents.empty()) return false;
    const Extent* anchorAt = nullptr;
    bool rightOfAnchor = true;
    for (auto& e : extents)
        if (e.centre <= at.x && (!anchorAt || e.centre > anchorAt->centre)) anchorAt = &e;
    if (!anchorAt) {
        rightOfAnchor = false;
        for (auto& e : extents)
            if (!anchorAt || e.centre < anchorAt->centre) anchorAt = &e;
    }
    const LaidItem* anchor = anchorAt->li;

    // The new bar order (rightmost first).
    std::vector<const LaidItem*> order;
    for (auto& li : L.items)
        if (s.items[li.index].serial != serial) order.push_back(&li);
    size_t pos = size_t(std::find(order.begin(), order.end(), anchor) - order.begin());
    if (!rightOfAnchor) ++pos;
    size_t pinnedCount = 0;
    while (pinnedCount < order.size() && s.items[order[pinnedCount]->index].pinned >= 0) ++pinnedCount;
    if (pos < pinnedCount) pos = pinnedCount;
    order.insert(order.begin() + long(pos), mine);

    // Unchanged neighbours: nothing to do.
    std::vector<const LaidItem*> before;
    for (auto& li : L.items) before.push_back(&li);
    if (before == order) {
        r.note = "dropped where it already sits";
        return false;
    }

    const StatusItem* right = pos > pinnedCount ? &s.items[order[pos - 1]->index] : nullptr;
    const StatusItem* left = pos + 1 < order.size() ? &s.items[order[pos + 1]->index] : nullptr;
    const double d = dMax - packedRight(s, L, order, pos);
    const double w = itemWidth(item);
    double value;
    double rv = right ? right->carried : -INFINITY, lv = left ? left->carried : INFINITY;
    if (rv < d && d < lv) value = d;
    else if (right && left) value = (right->carried + left->carried) / 2;
    else if (right) value = right->carried + w;
    else if (left) value = left->carried - 1;
    else value = d;
    storeSeat(s, item, value);
    r.moved = true;
    std::ostringstream note;
    note << "moved " << item.autosave << " to seat " << value;
    r.note = note.str();
    return true;
}

} // namespace platform::ws
