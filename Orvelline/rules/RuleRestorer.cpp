#include "Orvelline/rules/RuleRestorer.hpp"
#include "platform/jsonio/JsonReader.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace orv {
namespace {

using json = nlohmann::json;

bool shareOne(const RuleRestorer::Owners& a, const RuleRestorer::Owners& b) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& o) { return b.count(o) > 0; });
}

bool within(const RuleRestorer::Owners& a, const RuleRestorer::Owners& b) {
    return std::all_of(a.begin(), a.end(), [&](const std::string& o) { return b.count(o) > 0; });
}

} // namespace

std::vector<RuleRestorer::Write> RuleRestorer::step(const std::vector<Owned>& owned, const Read& read) {
    struct Wanted {
        bool value = false;
        Owners owners;
    };
    // Gather: the last entry's value wins; every entry's owner counts; rank
    // is the first entry's position.
    std::map<std::string, Wanted> wanted;
    std::vector<std::string> ranked;
    for (const auto& o : owned) {
        auto [it, fresh] = wanted.try_emplace(o.target);
        if (fresh) ranked.push_back(o.target);
        it->second.value = o.value;
        it->second.owners.insert(o.owner);
    }
    auto readValue = [&](const std::string& t) { return read ? read(t) : std::nullopt; };

    std::vector<Write> out;
    for (const auto& target : ranked) {
        const Wanted& w = wanted[target];
        if (auto y = yielded.find(target); y != yielded.end()) {
            if (y->second.count(anyCondition)) y->second = w.owners;
            if (within(w.owners, y->second)) {
                y->second = w.owners; // the yield narrows to who still wants it
                continue;
            }
            yielded.erase(y); // a condition the person did not overrule wants it
        }
        if (auto s = setTo.find(target); s != setTo.end()) {
            const auto r = readValue(target);
            if (r && *r != s->second) {
                // Changed by hand: charged to the owners that set it.
                const Owners setters = setBy[target];
                before.erase(target);
                setTo.erase(target);
                setBy.erase(target);
                if (shareOne(w.owners, setters)) {
                    yielded[target] = w.owners;
                    continue;
                }
            }
        }
        if (!before.count(target) && !setTo.count(target))
            if (const auto r = readValue(target)) before[target] = *r;
        setTo[target] = w.value;
        setBy[target] = w.owners;
        out.push_back({target, w.value, false});
    }

    std::vector<std::string> released;
    for (const auto& [target, value] : setTo)
        if (!wanted.count(target)) released.push_back(target);
    for (const auto& target : released) {
        const auto r = readValue(target);
        const bool set = setTo[target];
        if (auto b = before.find(target); r && *r == set && b != before.end() && b->second != *r)
            out.push_back({target, b->second, true});
        before.erase(target);
        setTo.erase(target);
        setBy.erase(target);
    }

    for (auto it = yielded.begin(); it != yielded.end();)
        it = wanted.count(it->first) ? std::next(it) : yielded.erase(it);
    return out;
}

std::vector<RuleRestorer::Write> RuleRestorer::stepDesired(const std::vector<std::pair<std::string, bool>>& desired,
                                                           const Read& read) {
    std::vector<Owned> owned;
    owned.reserve(desired.size());
    for (const auto& [target, value] : desired) owned.push_back({target, value, ""});
    return step(owned, read);
}

std::vector<RuleRestorer::PutBack> RuleRestorer::adopt() {
    std::vector<PutBack> owed;
    if (!overlay)
        for (const auto& [target, set] : setTo) {
            if (target == "icons") continue;
            if (auto b = before.find(target); b != before.end() && b->second != set)
                owed.push_back({target, b->second, set});
        }
    forgetApplied({"icons"});
    overlay = true;
    return owed;
}

void RuleRestorer::forgetApplied(const std::set<std::string>& except) {
    auto drop = [&](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = except.count(it->first) ? std::next(it) : map.erase(it);
    };
    drop(before);
    drop(setTo);
    drop(setBy);
}

std::string RuleRestorer::encode() const {
    json j = json::object();
    j["before"] = before;
    j["setTo"] = setTo;
    j["setBy"] = json::object();
    for (const auto& [t, owners] : setBy) j["setBy"][t] = owners;
    j["yielded"] = json::object();
    for (const auto& [t, owners] : yielded) j["yielded"][t] = owners;
    j["overlay"] = overlay;
    // Owners and targets are the app's own texts; a stray byte is replaced, never thrown.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// Each reader answers an empty map for anything but its exact shape.
std::map<std::string, bool> boolMap(const json& top, const char* key) {
    std::map<std::string, bool> out;
    auto it = top.find(key);
    if (it == top.end() || !it->is_object()) return out;
    for (const auto& [k, v] : it->items()) {
        if (!v.is_boolean()) return {};
        out[k] = v.get<bool>();
    }
    return out;
}

std::optional<RuleRestorer::Owners> ownerList(const json& v) {
    if (!v.is_array()) return std::nullopt;
    RuleRestorer::Owners owners;
    for (const auto& o : v) {
        if (!o.is_string()) return std::nullopt;
        owners.insert(o.get<std::string>());
    }
    return owners;
}

std::map<std::string, RuleRestorer::Owners> ownersMap(const json& v) {
    std::map<std::string, RuleRestorer::Owners> out;
    if (!v.is_object()) return out;
    for (const auto& [k, list] : v.items()) {
        auto owners = ownerList(list);
        if (!owners) return {};
        out[k] = std::move(*owners);
    }
    return out;
}

// The current shape (target -> owners), then the older one (target -> one
// owner), then the oldest (a list of targets, yielded to everyone).
std::map<std::string, RuleRestorer::Owners> yieldedMap(const json& top) {
    auto it = top.find("yielded");
    if (it == top.end()) return {};
    const json& v = *it;
    if (v.is_object()) {
        if (auto current = ownersMap(v); !current.empty() || v.empty()) return current;
        std::map<std::string, RuleRestorer::Owners> out;
        for (const auto& [k, owner] : v.items()) {
            if (!owner.is_string()) return {};
            out[k] = {owner.get<std::string>()};
        }
        return out;
    }
    if (v.is_array()) {
        std::map<std::string, RuleRestorer::Owners> out;
        for (const auto& t : v) {
            if (!t.is_string()) return {};
            out[t.get<std::string>()] = {RuleRestorer::anyCondition};
        }
        return out;
    }
    return {};
}

} // namespace

std::optional<RuleRestorer> RuleRestorer::decode(std::string_view bytes) {
    const json top = platform::jsonio::parseBounded(bytes);
    if (top.is_discarded() || !top.is_object()) return std::nullopt;
    RuleRestorer r;
    r.before = boolMap(top, "before");
    r.setTo = boolMap(top, "setTo");
    if (auto it = top.find("setBy"); it != top.end()) r.setBy = ownersMap(*it);
    r.yielded = yieldedMap(top);
    auto o = top.find("overlay");
    r.overlay = o != top.end() && o->is_boolean() && o->get<bool>();
    return r;
}

} // namespace orv
