#pragma once
// The layout-sync self test's fixtures and its groups of checks. Fixture
// names are placeholders: the Air and the Quarley are two Macs of one
// person; Drovik, Sallowmere and Vantaloo are other applications' icons.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/layoutsync/LayoutRecords.hpp"
#include "Orvelline/layoutsync/LayoutSelfTest.hpp"
#include "Orvelline/layoutsync/LayoutSelfTestOrder.hpp"
#include "Orvelline/layoutsync/LayoutSelfTestRecords.hpp"

namespace orv::LayoutSync::SelfTestFixtures {

using Order = std::vector<std::string>;

inline constexpr const char* theAir = "AIR-0000-DEVICE";
inline constexpr const char* theQuarley = "QUARLEY-0000-DEVICE";

inline IconPlan plan(Order show, Order hide = {}, Order always = {}) {
    IconPlan p;
    p.show = std::move(show);
    p.hide = std::move(hide);
    p.alwaysHide = std::move(always);
    return p;
}

inline AccountLayout stamped(IconPlan p, double at, std::string on, std::string name) {
    AccountLayout l;
    l.plan = std::move(p);
    l.editedAt = at;
    l.editedOn = std::move(on);
    l.editedOnName = std::move(name);
    return l;
}

// The layout's bytes with sorted keys; nothing when it cannot be encoded.
inline std::optional<std::string> layoutBytes(const AccountLayout& layout) { return encode(layout); }

inline bool has(const Order& list, const std::string& id) { return std::find(list.begin(), list.end(), id) != list.end(); }
inline long count(const Order& list, const std::string& id) { return std::count(list.begin(), list.end(), id); }
inline Order sorted(Order list) {
    std::sort(list.begin(), list.end());
    return list;
}
// The element a check reads; none when the answer is shorter (the check fails, the run goes on).
template <class T>
std::optional<T> at(const std::vector<T>& list, size_t i) {
    if (i >= list.size()) return std::nullopt;
    return list[i];
}
inline Order only(const Order& list, const Order& keep) {
    Order out;
    for (const auto& k : list)
        if (has(keep, k)) out.push_back(k);
    return out;
}

// The groups written beside the run (LayoutSelfTest.cpp); the others have
// their files' headers. They run in the order: seat words and the merge,
// adoption and the resolver, the account gate, order planning, keys and
// parking, named layouts, seats and the button, identity and gates, records
// and encoding.
void seatWordsAndMerge(CheckList& c);
void adoptionAndResolver(CheckList& c);
void accountGate(CheckList& c, const SelfTestVault& vault);

} // namespace orv::LayoutSync::SelfTestFixtures
