#include "Orvelline/layoutsync/LayoutRecords.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/jsonio/JsonReader.hpp"

namespace orv::LayoutSync {

namespace {

using json = nlohmann::json; // objects are ordered maps: keys come out sorted

bool knownSide(const std::string& side) { return side == "keep" || side == "hide" || side == "alwaysHide"; }

json planJson(const IconPlan& plan) {
    return json{{"show", plan.show},
                {"hide", plan.hide},
                {"alwaysHide", plan.alwaysHide},
                {"source", plan.source},
                {"importedAt", plan.importedAt}};
}

json layoutJson(const AccountLayout& layout) {
    json out{{"plan", planJson(layout.plan)},
             {"editedAt", layout.editedAt},
             {"editedOn", layout.editedOn},
             {"editedOnName", layout.editedOnName}};
    if (layout.mainOrder) out["mainOrder"] = *layout.mainOrder;
    if (layout.moves) {
        json moves = json::object();
        for (const auto& [id, record] : *layout.moves) {
            json r{{"side", record.side}, {"at", record.at}};
            if (record.after) r["after"] = *record.after;
            moves[id] = std::move(r);
        }
        out["moves"] = std::move(moves);
    }
    return out;
}

std::optional<std::vector<std::string>> strings(const json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(j.size());
    for (const auto& v : j) {
        if (!v.is_string()) return std::nullopt;
        out.push_back(v.get<std::string>());
    }
    return out;
}

// A member that may be missing or null; false when present with the wrong type.
const json* optionalMember(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<AccountLayout> layoutFrom(const json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto plan = j.find("plan");
    const auto editedAt = j.find("editedAt");
    const auto editedOn = j.find("editedOn");
    const auto editedOnName = j.find("editedOnName");
    if (plan == j.end() || editedAt == j.end() || editedOn == j.end() || editedOnName == j.end()) return std::nullopt;
    if (!plan->is_object() || !editedAt->is_number() || !editedOn->is_string() || !editedOnName->is_string())
        return std::nullopt;
    auto decodedPlan = IconPlan::decode(plan->dump());
    if (!decodedPlan) return std::nullopt;
    AccountLayout out;
    out.plan = std::move(*decodedPlan);
    out.editedAt = editedAt->get<double>();
    out.editedOn = editedOn->get<std::string>();
    out.editedOnName = editedOnName->get<std::string>();
    if (const json* order = optionalMember(j, "mainOrder")) {
        out.mainOrder = strings(*order);
        if (!out.mainOrder) return std::nullopt;
    }
    if (const json* moves = optionalMember(j, "moves")) {
        if (!moves->is_object()) return std::nullopt;
        MoveRecords records;
        for (const auto& [id, r] : moves->items()) {
            if (!r.is_object()) return std::nullopt;
            const auto side = r.find("side");
            const auto at = r.find("at");
            if (side == r.end() || at == r.end() || !side->is_string() || !at->is_number()) return std::nullopt;
            MoveRecord record{side->get<std::string>(), std::nullopt, at->get<double>()};
            if (const json* after = optionalMember(r, "after")) {
                if (!after->is_string()) return std::nullopt;
                record.after = after->get<std::string>();
            }
            // Another Mac's record that names no side this build knows is never applied.
            if (knownSide(record.side)) records.emplace(id, std::move(record));
        }
        out.moves = std::move(records);
    }
    return out;
}

std::optional<json> parse(const std::string& bytes) {
    // Bounded: a record nested past the cap never reaches a walk or a dump that recurses.
    json j = platform::jsonio::parseBounded(bytes);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<std::string> dump(const json& j) {
    try {
        return j.dump();
    } catch (const json::exception&) { // a string that is not UTF-8
        return std::nullopt;
    }
}

} // namespace

bool NamedLayout::isLive() const {
    if (!deletedAt) return true;
    return *deletedAt < std::max(nameEditedAt, layout ? layout->editedAt : 0.0);
}

// A deleted layout keeps its name and times, never its arrangement: a
// tombstone must not weigh what the layout did. Only the newest tombstones
// stay, within a count and a byte budget, so that making and deleting
// layouts never grows the file towards the limit other Macs hold it to; a
// deletion need only outlast the copies other Macs hold of the layout.
static void dropDeadLayouts(std::map<std::string, NamedLayout>& layouts) {
    std::vector<std::pair<double, std::string>> dead;
    for (auto& [id, entry] : layouts)
        if (!entry.isLive()) {
            entry.layout.reset();
            dead.emplace_back(*entry.deletedAt, id);
        }
    std::sort(dead.begin(), dead.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    size_t bytes = 0;
    bool full = false;
    for (size_t i = 0; i < dead.size(); ++i) {
        const auto found = layouts.find(dead[i].second);
        bytes += found->first.size() + found->second.name.size() + tombstoneOverhead;
        full = full || i >= keptTombstones || bytes > tombstoneBudget;
        if (full) layouts.erase(found);
    }
}

std::map<std::string, NamedLayout> NamedLayouts::merge(const std::map<std::string, NamedLayout>& local,
                                                       const std::map<std::string, NamedLayout>& incoming) {
    std::map<std::string, NamedLayout> out = local;
    for (const auto& [id, in] : incoming) {
        const auto found = out.find(id);
        if (found == out.end()) {
            out.emplace(id, in);
            continue;
        }
        NamedLayout& m = found->second;
        const NamedLayout mine = m;
        if (in.nameEditedAt > mine.nameEditedAt || (in.nameEditedAt == mine.nameEditedAt && mine.name < in.name)) {
            m.name = in.name;
            m.nameEditedAt = in.nameEditedAt;
        }
        const double k = in.layout ? in.layout->editedAt : 0;
        if (!mine.layout) {
            if (k > 0) m.layout = in.layout;
        } else {
            const double l = mine.layout->editedAt;
            if (l < k || (l == k && k > 0 && in.layout && mine.layout->editedOn < in.layout->editedOn))
                m.layout = in.layout;
        }
        if (in.deletedAt && ((mine.deletedAt && *in.deletedAt > *mine.deletedAt) || (!mine.deletedAt && *in.deletedAt > 0)))
            m.deletedAt = in.deletedAt;
    }
    dropDeadLayouts(out);
    return out;
}

std::optional<AccountLayout> decode(const std::string& bytes) {
    const auto j = parse(bytes);
    if (!j) return std::nullopt;
    return layoutFrom(*j);
}

std::optional<std::string> encode(const AccountLayout& layout) { return dump(layoutJson(layout)); }

std::optional<std::string> encodeSortedPlan(const IconPlan& plan) { return dump(planJson(plan)); }

std::optional<NamedLayouts> decodeNamed(const std::string& bytes) {
    const auto j = parse(bytes);
    if (!j || !j->is_object()) return std::nullopt;
    const auto layouts = j->find("layouts");
    if (layouts == j->end() || !layouts->is_object()) return std::nullopt;
    NamedLayouts out;
    for (const auto& [id, e] : layouts->items()) {
        if (!e.is_object()) return std::nullopt;
        const auto name = e.find("name");
        const auto edited = e.find("nameEditedAt");
        if (name == e.end() || edited == e.end() || !name->is_string() || !edited->is_number()) return std::nullopt;
        NamedLayout entry{name->get<std::string>(), edited->get<double>(), std::nullopt, std::nullopt};
        if (const json* layout = optionalMember(e, "layout")) {
            entry.layout = layoutFrom(*layout);
            if (!entry.layout) return std::nullopt;
        }
        if (const json* deleted = optionalMember(e, "deletedAt")) {
            if (!deleted->is_number()) return std::nullopt;
            entry.deletedAt = deleted->get<double>();
        }
        if (id.size() > longestIdOrName || entry.name.size() > longestIdOrName) continue;
        out.layouts.emplace(id, std::move(entry));
    }
    dropDeadLayouts(out.layouts);
    return out;
}

std::optional<std::string> encodeNamed(const NamedLayouts& named) {
    std::map<std::string, NamedLayout> bounded = named.layouts;
    dropDeadLayouts(bounded);
    json layouts = json::object();
    for (const auto& [id, e] : bounded) {
        json entry{{"name", e.name}, {"nameEditedAt", e.nameEditedAt}};
        if (e.layout && e.isLive()) entry["layout"] = layoutJson(*e.layout);
        if (e.deletedAt) entry["deletedAt"] = *e.deletedAt;
        layouts[id] = std::move(entry);
    }
    return dump(json{{"layouts", std::move(layouts)}});
}

IdentityVerdict identityVerdict(const std::optional<std::string>& bound, const std::optional<std::string>& here,
                                const std::optional<std::string>& sharedUnderName, const std::string& myName) {
    const auto present = [](const std::optional<std::string>& s) { return s && !s->empty(); };
    if (!present(here)) return IdentityVerdict::keep;
    if (present(bound)) return *bound == *here ? IdentityVerdict::keep : IdentityVerdict::remint;
    if (present(sharedUnderName) && *sharedUnderName != myName) return IdentityVerdict::remint;
    return IdentityVerdict::bind;
}

} // namespace orv::LayoutSync
