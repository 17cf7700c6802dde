#include "Orvelline/layoutsync/LayoutNamed.hpp"

#include <algorithm>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LayoutSync {

namespace {

std::string trimmedName(const std::string& name) {
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = name.size();
    while (b < e && blank(name[b])) ++b;
    while (e > b && blank(name[e - 1])) --e;
    return name.substr(b, e - b);
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

bool sameName(const std::string& a, const std::string& b) {
    return platform::intl::localizedCaseInsensitiveCompare(a, b) == 0;
}

std::string storedChoice() {
    return platform::Defaults::standard().getString(Personas::layoutProfileKey).value_or("");
}

void forgetAppliedStamps(const std::string& id) {
    auto& defaults = platform::Defaults::standard();
    auto stamps = defaults.getDictionary(appliedKey);
    if (!stamps) return;
    const std::string prefix = id + "|";
    for (auto it = stamps->begin(); it != stamps->end();)
        it = it->first.rfind(prefix, 0) == 0 ? stamps->erase(it) : std::next(it);
    defaults.set(appliedKey, platform::Value(std::move(*stamps)));
}

} // namespace

std::string newProfileID(const NamedLayouts& existing) {
    for (;;) {
        std::string id = platform::host::newUUID().substr(0, 8);
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (!existing.layouts.count(id)) return id;
    }
}

void mutateNamed(std::function<bool(NamedLayouts&)> change, std::function<void(bool)> then) {
    onVaultQueue([change = std::move(change), then = std::move(then)] {
        bool ok = false;
        // A file that does not read is never overwritten by a change.
        if (auto content = readNamedStrict(); content && change(*content)) ok = writeNamed(*content);
        platform::MainLoop::post([then, ok] {
            if (then) then(ok);
        });
    });
}

std::string profileName(const std::string& id) {
    if (id.empty()) return sharedName;
    const auto named = readNamedStrict().value_or(NamedLayouts{});
    const auto found = named.layouts.find(id);
    return found == named.layouts.end() ? sharedName : found->second.name;
}

std::vector<Profile> profiles() {
    std::vector<Profile> out;
    for (const auto& [id, entry] : readNamedStrict().value_or(NamedLayouts{}).layouts)
        if (entry.isLive()) out.push_back({id, entry.name});
    std::stable_sort(out.begin(), out.end(), [](const Profile& a, const Profile& b) {
        return platform::intl::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return out;
}

bool nameIsFree(const std::string& name, const std::vector<std::string>& among) {
    const std::string trimmed = trimmedName(name);
    if (trimmed.empty() || sameName(trimmed, sharedName)) return false;
    return std::none_of(among.begin(), among.end(), [&](const std::string& other) { return sameName(trimmed, other); });
}

std::optional<std::string> resolveNamed(const std::optional<std::string>& local, const std::string& incoming) {
    const auto in = decodeNamed(incoming);
    if (!in) return std::nullopt; // garbage from the wire: the local file stays
    for (const auto& [id, entry] : in->layouts)
        if (entry.layout && planEntries(entry.layout->plan) > maxPlanEntries) {
            EventLog::record("layout.refused", "the account's layout \"" + entry.name + "\" holds " +
                                                   std::to_string(planEntries(entry.layout->plan)) +
                                                   " plan entries, over " + std::to_string(maxPlanEntries) +
                                                   "; this Mac's layouts stay");
            return std::nullopt;
        }
    const NamedLayouts mine = local ? decodeNamed(*local).value_or(NamedLayouts{}) : NamedLayouts{};
    NamedLayouts merged{NamedLayouts::merge(mine.layouts, in->layouts)};
    if (merged == mine) return std::nullopt;
    return encodeNamed(merged);
}

bool useProfile(const std::string& id) {
    if (!enabled()) return false;
    auto& defaults = platform::Defaults::standard();
    if (!id.empty()) {
        const auto named = readNamedStrict().value_or(NamedLayouts{});
        const auto found = named.layouts.find(id);
        if (found == named.layouts.end() || !found->second.isLive()) return false;
        defaults.set(Personas::layoutProfileKey, platform::Value(id));
    } else {
        defaults.remove(Personas::layoutProfileKey);
    }
    const std::string name = profileName(id);
    Personas::standAside("the " + quoted(name) + " layout was chosen");
    EventLog::record("layout.profile", "this Mac now follows " + quoted(name));
    const std::string config = DisplayProfiles::liveConfigID();
    forceOrderOnce() = true;
    if (adoptIfNeeded(config, "switched to " + quoted(name), true))
        settleAfterAdoption();
    else
        armRealize();
    return true;
}

void newProfile(const std::string& name, std::function<void(std::optional<std::string>)> done) {
    if (!done) done = [](std::optional<std::string>) {};
    const std::string trimmed = trimmedName(name);
    const IconPlan plan = IconPlan::load();
    std::vector<std::string> names;
    for (const auto& p : profiles()) names.push_back(p.name);
    if (!syncing() || !enabled() || plan.isEmpty() || !nameIsFree(trimmed, names)) return done(std::nullopt);
    Personas::standAside("the new " + quoted(trimmed) + " layout was made from this bar");
    const double now = platform::Clock::wall();
    AccountLayout layout;
    layout.plan = plan;
    layout.editedAt = now;
    layout.editedOn = deviceID();
    layout.editedOnName = deviceName();
    layout.mainOrder = StageOrder::publishableMain();
    auto id = std::make_shared<std::string>();
    mutateNamed(
        [id, trimmed, now, layout](NamedLayouts& content) {
            *id = newProfileID(content);
            content.layouts[*id] = NamedLayout{trimmed, now, layout, std::nullopt};
            return true;
        },
        [id, trimmed, now, done](bool written) {
            if (!written) return done(std::nullopt);
            platform::Defaults::standard().set(Personas::layoutProfileKey, platform::Value(*id));
            if (const std::string config = DisplayProfiles::liveConfigID(); !config.empty()) markApplied(now, config);
            backupNow();
            EventLog::record("layout.profile", "new layout " + quoted(trimmed) + " from this Mac's bar; this Mac follows it");
            done(*id);
        });
}

void renameProfile(const std::string& id, const std::string& name, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    const std::string trimmed = trimmedName(name);
    std::vector<std::string> others;
    for (const auto& p : profiles())
        if (p.id != id) others.push_back(p.name);
    if (!nameIsFree(trimmed, others)) return done(false);
    const double now = platform::Clock::wall();
    mutateNamed(
        [id, trimmed, now](NamedLayouts& content) {
            const auto found = content.layouts.find(id);
            if (found == content.layouts.end() || !found->second.isLive()) return false;
            found->second.name = trimmed;
            found->second.nameEditedAt = now;
            return true;
        },
        [done](bool written) {
            if (written) backupNow();
            done(written);
        });
}

void deleteProfile(const std::string& id, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    const double now = platform::Clock::wall();
    mutateNamed(
        [id, now](NamedLayouts& content) {
            const auto found = content.layouts.find(id);
            if (found == content.layouts.end() || !found->second.isLive()) return false;
            NamedLayout& entry = found->second;
            const double edited = entry.layout ? entry.layout->editedAt : 0;
            // Strictly later than the entry's last edit, whatever this Mac's clock says.
            entry.deletedAt = std::max({now, entry.nameEditedAt + 0.001, edited + 0.001});
            return true;
        },
        [id, done](bool written) {
            if (written) {
                backupNow();
                forgetAppliedStamps(id);
                if (storedChoice() == id) (void)useProfile("");
            }
            done(written);
        });
}

std::optional<std::string> statusLine() {
    const auto layout = read();
    if (!layout || !(layout->editedAt > 0)) return std::nullopt;
    const std::string who = layout->editedOn == deviceID() ? "this Mac" : layout->editedOnName;
    std::string when = platform::intl::formatDate(layout->editedAt, "MMM d 'at' h:mma", platform::intl::currentStyle());
    for (const auto& [upper, lower] : {std::pair<const char*, const char*>{"AM", "am"}, {"PM", "pm"}})
        if (const auto at = when.rfind(upper); at != std::string::npos && at + 2 == when.size())
            when.replace(at, 2, lower);
    const std::string active = activeProfile();
    const std::string prefix = active.empty() ? "" : profileName(active) + ": ";
    return prefix + "last arranged on " + who + ", " + when + ".";
}

} // namespace orv::LayoutSync
