#include "Orvelline/census/ProfileImport.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Regex.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::ProfileImport {

namespace {

// Whether the walk below keeps the empty parts between two hyphens: a plan
// id's split keeps them (its suffix is the id's rest, byte for byte), the
// description of an imported entry drops them.
enum class EmptyParts { keep, drop };

// The longest prefix of the id, in whole "-"-separated parts, that `accepts`,
// and the parts after it joined again with "-".
std::optional<Split> longestPrefix(const std::string& id, EmptyParts empties, const InstalledTest& accepts) {
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t at = id.find('-', from);
        std::string part = id.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!part.empty() || empties == EmptyParts::keep) parts.push_back(std::move(part));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    const auto joined = [&](size_t begin, size_t end) {
        std::string out;
        for (size_t i = begin; i < end; ++i) out += (i > begin ? "-" : "") + parts[i];
        return out;
    };
    for (size_t k = parts.size(); k >= 1; --k) {
        std::string candidate = joined(0, k);
        if (accepts(candidate)) return Split{std::move(candidate), joined(k, parts.size())};
    }
    return std::nullopt;
}

std::optional<platform::ValueDict> activeIn(const platform::Value* settings) {
    const platform::Value* active = settings ? settings->find(activeKey) : nullptr;
    const platform::ValueDict* dict = active ? active->asDictionary() : nullptr;
    return dict ? std::optional(*dict) : std::nullopt;
}

// Another application's file, read as the arrangement keeper reads them.
std::optional<platform::ValueDict> activeInFile(const std::string& path) {
    const auto read = platform::fs::readOwnFile(path, platform::fs::kMaxStateFileBytes);
    if (!read.ok()) return std::nullopt;
    const auto root = platform::plist::decode(read.bytes);
    return root && root->asDictionary() ? activeIn(root->find(settingsKey)) : std::nullopt;
}

std::vector<std::string> leftToRight(const platform::ValueDict& profile, const char* key) {
    const auto it = profile.find(key);
    std::vector<std::string> list = it == profile.end() ? std::vector<std::string>{}
                                                        : it->second.asStringArray().value_or(std::vector<std::string>{});
    std::reverse(list.begin(), list.end());
    return list;
}

bool isHexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

size_t characterCount(const std::string& s) {
    const auto bounds = platform::intl::graphemeBoundaries(s);
    return bounds && !bounds->empty() ? bounds->size() - 1 : s.size();
}

} // namespace

InstalledTest installedNow() {
    auto state = platform::ws::WindowServer::shared().state();
    return [state](const std::string& bundleId) { return state->installedApp(bundleId) != nullptr; };
}

std::optional<Split> split(const std::string& id) { return split(id, installedNow()); }

std::optional<Split> split(const std::string& id, const InstalledTest& installed) {
    return longestPrefix(id, EmptyParts::keep, installed);
}

const std::vector<std::string>& domains() {
    static const std::vector<std::string> names = {"com.surteesstudios.Bartender-setapp",
                                                   "com.surteesstudios.Bartender"};
    return names;
}

std::optional<platform::ValueDict> profile() {
    for (const auto& domain : domains()) {
        const std::string file = platform::fs::home() + "/Library/Preferences/" + domain + ".plist";
        auto* suite = platform::Defaults::suite(domain);
        if (suite) {
            const auto settings = suite->get(settingsKey);
            if (auto active = activeIn(settings ? &*settings : nullptr)) return active;
        }
        // The file itself, where the suite reads elsewhere (a container) or
        // the defaults refuse the name; a file the suite has read is not
        // read again.
        if (suite && suite->filePath() == file) continue;
        if (auto active = activeInFile(file)) return active;
    }
    return std::nullopt;
}

std::optional<IconPlan> read() {
    const auto active = profile();
    if (!active) return std::nullopt;
    IconPlan plan;
    plan.show = leftToRight(*active, showKey);
    plan.hide = leftToRight(*active, hideKey);
    plan.alwaysHide = leftToRight(*active, alwaysHideKey);
    if (plan.isEmpty()) return std::nullopt;
    plan.source = importedSource;
    // The Gregorian minute whatever the person's calendar and clock style:
    // the stamp is a file value, not a text for reading.
    plan.importedAt = platform::intl::formatDate(platform::Clock::wall(), "yyyy-MM-dd HH:mm",
                                                 platform::intl::fixedStyle());
    return plan;
}

bool adoptIfFirstRun() {
    if (!IconPlan::load().isEmpty()) return false;
    const auto imported = read();
    if (!imported) return false;
    (void)imported->save(false); // a failure is logged by the save
    return true;
}

std::string sourceName(const std::string& source) {
    if (source == "trovanel") return "Trovanel";
    return source;
}

std::string importedWhen(const std::string& stamp) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 ||
        size_t(used) != stamp.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60)
        return stamp;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = sec;
    const time_t wall = timegm(&t);
    return platform::intl::formatDate(double(wall), "yyyy-MM-dd HH:mm", platform::intl::fixedStyle());
}

namespace {

// A stage key's item part ("orvellineclock", "clock#2", "item-0") as a
// detail: the repeat count and the app's own name in front dropped, a bare
// "item-N" as none.
std::string stageItemDetail(const std::string& item, const std::string& appName) {
    std::string part = item.substr(0, item.find('#'));
    std::string lowerName;
    for (unsigned char c : appName)
        if (std::isalnum(c)) lowerName += char(std::tolower(c));
    if (!lowerName.empty() && part.size() > lowerName.size() && part.rfind(lowerName, 0) == 0)
        part.erase(0, lowerName.size());
    if (platform::intl::regexFirst(part, "^[Ii]tem(-?[0-9]+)?$")) return {};
    return part;
}

// The app's own items are named by the app's name, whether or not the
// system lists this copy among the installed apps.
bool isOwnBundle(const std::string& bundle) { return bundle == ORVELLINE_BUNDLE() || bundle == ORVELLINE_BUNDLE_ID; }

std::string ownName() { return APP_NAME.empty() ? std::string("Orvelline") : APP_NAME; }

std::optional<platform::Image> ownIcon() {
    const auto path = platform::host::bundlePath();
    return path ? platform::ui::Workspace::iconForFile(*path) : std::nullopt;
}

} // namespace

Description describe(const std::string& id) {
    if (id == IconPlan::catchAllId) return {"Everything else", "any icon not named above", std::nullopt};
    if (const size_t hash = id.find('#'); hash != std::string::npos && hash > 0) {
        const std::string bundle = id.substr(0, hash);
        if (const auto appPath = platform::ui::Workspace::urlForApplication(bundle)) {
            const std::string name = platform::ui::Workspace::displayName(*appPath);
            const std::string item = stageItemDetail(id.substr(hash + 1), name);
            return {name, item.empty() ? bundle : item, platform::ui::Workspace::iconForFile(*appPath)};
        }
        if (isOwnBundle(bundle)) {
            const std::string item = stageItemDetail(id.substr(hash + 1), ownName());
            return {ownName(), item.empty() ? bundle : item, ownIcon()};
        }
        return {bundle, "app not installed", std::nullopt};
    }
    std::optional<std::string> appPath;
    bool own = false;
    const auto found = longestPrefix(id, EmptyParts::drop, [&appPath, &own](const std::string& bundle) {
        appPath = platform::ui::Workspace::urlForApplication(bundle);
        own = !appPath && isOwnBundle(bundle);
        return appPath.has_value() || own;
    });
    if (found && own) {
        const bool namesItem = !found->suffix.empty() && found->suffix.rfind("Item", 0) != 0;
        return {ownName(), namesItem ? found->suffix : found->bundle, ownIcon()};
    }
    if (found) {
        const bool namesItem = !found->suffix.empty() && found->suffix.rfind("Item", 0) != 0;
        return {platform::ui::Workspace::displayName(*appPath), namesItem ? found->suffix : found->bundle,
                platform::ui::Workspace::iconForFile(*appPath)};
    }
    if (characterCount(id) >= 31 && id.size() >= 8 && isHexDigits(std::string_view(id).substr(0, 8)))
        return {"Unidentified item", id, std::nullopt};
    std::string name = id;
    if (const auto m = platform::intl::regexFirst(name, "-Item-[0-9]+$")) name.erase(m->whole.begin, m->whole.end - m->whole.begin);
    return {name, "app not installed", std::nullopt};
}

} // namespace orv::ProfileImport
