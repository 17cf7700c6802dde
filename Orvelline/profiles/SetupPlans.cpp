#include "Orvelline/profiles/SetupPlans.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::DisplayProfiles {
namespace {

constexpr const char* planPrefix = "icon-plan-";
constexpr const char* jsonSuffix = ".json";

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A stored copy; a damaged one is set aside only by a writer.
std::optional<IconPlan> readStored(const std::string& id, bool setAside) {
    const std::string file = profilePath(id);
    if (file.empty()) return std::nullopt;
    std::optional<IconPlan> plan;
    StoredFile::Options o;
    o.damagedEventId = "plan.damaged";
    o.whatFollows = "that display setup's plan starts from the live one";
    o.setAsideDamaged = setAside;
    (void)StoredFile::load(
        file,
        [&](const std::string& bytes, std::string& why) {
            plan = IconPlan::decode(bytes, &why);
            return plan.has_value();
        },
        o);
    return plan;
}

} // namespace

std::string virtualArchiveDir() { return inFolder("_archive-virtual-setups"); }

std::string profilePath(const std::string& id) {
    return isConfigurationID(id) ? inFolder(planPrefix + id + jsonSuffix) : std::string();
}

bool hasStored(const std::string& id) {
    const std::string file = profilePath(id);
    return !file.empty() && StoredFile::exists(file);
}

std::optional<std::string> canonicalBytes(const IconPlan& plan) {
    try {
        nlohmann::json j = nlohmann::json::object(); // std::map: sorted keys
        j["show"] = plan.show;
        j["hide"] = plan.hide;
        j["alwaysHide"] = plan.alwaysHide;
        j["source"] = plan.source;
        j["importedAt"] = plan.importedAt;
        return j.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void stash(const IconPlan& plan, const std::string& id) {
    const std::string file = profilePath(id);
    const auto bytes = canonicalBytes(plan);
    if (file.empty() || !bytes) return;
    (void)readStored(id, true); // a damaged copy is kept aside, never overwritten
    const auto behind = StoredFile::WritesBehind::onMainThread();
    (void)StoredFile::save(file, *bytes);
}

std::optional<IconPlan> stored(const std::string& id) { return readStored(id, false); }

Transition transition(const std::string& from, const std::string& to, bool hasStored) {
    if (from == to) return Transition::none();
    if (!from.empty()) return hasStored ? Transition::swap(from, to) : Transition::seed(from, to);
    return Transition::adopt(to);
}

std::string Summary::title() const {
    if (label) return *label;
    return isActive ? "The setup you are using now" : "An arrangement from a setup not connected right now";
}

std::string Summary::detail() const {
    std::string out = std::to_string(keep) + " kept in the bar, " + std::to_string(hide) + " hidden";
    if (!label) out += "  \u00b7  " + id.substr(0, 8);
    return out;
}

std::vector<std::string> storedIDs(const std::vector<std::string>& names) {
    std::vector<std::string> ids;
    const std::string prefix = planPrefix;
    for (const auto& n : names) {
        if (n.rfind(prefix, 0) != 0 || !endsWith(n, jsonSuffix) || n.size() <= prefix.size() + 5) continue;
        const std::string id = n.substr(prefix.size(), n.size() - prefix.size() - 5);
        if (isConfigurationID(id)) ids.push_back(id);
    }
    return ids;
}

std::vector<Summary> summaries(const std::string& activeID) {
    const auto labels = labelIndex();
    std::set<std::string> ids;
    for (const auto& id : storedIDs(StoredFile::namesIn(folder()))) ids.insert(id);
    if (!activeID.empty()) ids.insert(activeID);
    std::vector<Summary> out;
    for (const auto& id : ids) {
        const bool active = id == activeID;
        const IconPlan plan = stored(id).value_or(active ? IconPlan::load() : IconPlan());
        Summary s;
        s.id = id;
        if (auto it = labels.find(id); it != labels.end()) s.label = it->second;
        s.isActive = active;
        s.keep = int(plan.show.size());
        s.hide = int(plan.hide.size() + plan.alwaysHide.size());
        out.push_back(std::move(s));
    }
    std::stable_sort(out.begin(), out.end(), [](const Summary& a, const Summary& b) {
        if (a.isActive != b.isActive) return a.isActive;
        return a.label.value_or(a.id) < b.label.value_or(b.id);
    });
    return out;
}

int archiveDeadVirtualSetups() {
    if (!AccountGate::isOpen) return 0;
    const std::set<std::string> keep = {liveConfigID(), configurationID(currentUUIDs())};
    std::vector<std::string> dead;
    for (const auto& [id, label] : labelIndex())
        if (isConfigurationID(id) && isDeadVirtualSetup(label) && !keep.count(id)) dead.push_back(id);
    int archived = 0;
    if (!dead.empty()) {
        const std::string archive = virtualArchiveDir();
        // Checked as every file is: a link, another user's or a shared folder
        // is refused, and nothing is moved into it or removed from it.
        if (std::string why; !platform::fs::makePrivateDir(archive, &why)) {
            EventLog::record("profile.archived", "NOT ARCHIVED: " + why);
            return 0;
        }
        for (const auto& id : dead) {
            bool moved = false;
            for (const char* kind : {"icon-plan-", "arrangement-", "readouts-", "seats-"}) {
                const std::string name = kind + id + jsonSuffix;
                const std::string from = inFolder(name);
                if (!platform::fs::exists(from)) continue;
                (void)platform::fs::removeFile(archive + "/" + name);
                moved = platform::fs::rename(from, archive + "/" + name) || moved;
            }
            archived += moved;
        }
    }
    platform::Defaults::standard().set(archivedVirtualKey, platform::Value(true));
    if (archived > 0)
        EventLog::record("profile.archived", std::to_string(archived) +
                                                 " display setup(s) that included a Ombrel virtual display moved to "
                                                 "_archive-virtual-setups");
    return archived;
}

} // namespace orv::DisplayProfiles
