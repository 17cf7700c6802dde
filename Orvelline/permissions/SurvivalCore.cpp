#include "Orvelline/permissions/SurvivalCore.hpp"

#include <algorithm>
#include <array>

#include "platform/jsonio/JsonReader.hpp"

namespace orv::QVSurvivalCore {
namespace {

using platform::jsonio::json;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string_view> pathPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > from) pieces.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return pieces;
}

std::string joinedSorted(const std::set<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) { // a std::set iterates in ascending order
        if (!out.empty()) out += ',';
        out += id;
    }
    return out;
}

// The reading when the record cannot say what was held.
Prior unknownReading(const std::string& why, bool launchedBefore, const std::vector<std::string>& declaredIDs,
                     const std::optional<std::vector<std::string>>& mirror) {
    if (mirror) {
        const std::set<std::string> m(mirror->begin(), mirror->end());
        return {m, m, why + ": held once from the settings copy, " + joinedSorted(m)};
    }
    if (launchedBefore)
        return {std::set<std::string>(declaredIDs.begin(), declaredIDs.end()), {},
                why + " on an app that has launched before: unknown, treated as held"};
    return {{}, {}, why + " and no earlier launch: first run"};
}

} // namespace

std::string rawValue(WriterKind kind) {
    switch (kind) {
    case WriterKind::installed: return "installed";
    case WriterKind::buildCopy: return "build-copy";
    case WriterKind::toolRun: return "tool-run";
    case WriterKind::other: return "other";
    }
    return "other";
}

std::optional<WriterKind> writerKindFromRaw(std::string_view raw) {
    for (auto k : {WriterKind::installed, WriterKind::buildCopy, WriterKind::toolRun, WriterKind::other})
        if (raw == rawValue(k)) return k;
    return std::nullopt;
}

bool isBuildCopyComponent(std::string_view c) {
    if (startsWith(c, "build")) return true;
    if (endsWith(c, ".noindex") || endsWith(c, "-wt") || endsWith(c, ".xcarchive")) return true;
    static constexpr std::array<std::string_view, 9> names = {"dist", "DerivedData", ".build", "wt", "worktrees",
                                                              "Developer", "tmp", "T", "quarley-offload"};
    return std::find(names.begin(), names.end(), c) != names.end();
}

bool isBuildCopy(const std::string& path) {
    const auto pieces = pathPieces(path);
    if (pieces.empty()) return true;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        if (isBuildCopyComponent(pieces[i]) || endsWith(pieces[i], ".app")) return true;
    return false;
}

WriterKind writerKind(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                      const std::vector<std::string>& arguments, const std::string& homeDir) {
    for (size_t i = 1; i < arguments.size(); ++i)
        if (startsWith(arguments[i], "--")) return WriterKind::toolRun;
    std::vector<std::string> tested = {bundlePath};
    if (resolvedPath) tested.push_back(*resolvedPath);
    std::string home = homeDir;
    if (endsWith(home, "/")) home.pop_back();
    // Only what lies inside the home folder tells a build from an install:
    // the folders that hold the home folder itself (a fresh one made under
    // /tmp, say) are not the person's doing.
    for (const auto& p : tested) {
        const bool inHome = !home.empty() && startsWith(p, home + "/");
        if (isBuildCopy(inHome ? p.substr(home.size()) : p)) return WriterKind::buildCopy;
    }
    const std::array<std::string, 3> prefixes = {"/Applications/", home + "/Applications/",
                                                 "/System/Volumes/Data/Applications/"};
    for (const auto& p : tested) {
        const bool underApplications =
            std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& pre) { return startsWith(p, pre); });
        if (!endsWith(p, ".app") || !underApplications) return WriterKind::other;
    }
    return WriterKind::installed;
}

bool mayWriteRecord(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                    const std::vector<std::string>& arguments, const std::string& homeDir) {
    return writerKind(bundlePath, resolvedPath, arguments, homeDir) == WriterKind::installed;
}

Prior prior(const std::optional<std::string>& recordData, const std::optional<std::string>& ownBundleID,
            const std::optional<std::string>& ownTeamID, bool launchedBefore,
            const std::vector<std::string>& declaredIDs, const std::optional<std::vector<std::string>>& mirror) {
    auto unknown = [&](const std::string& why) { return unknownReading(why, launchedBefore, declaredIDs, mirror); };
    if (!recordData) return unknown("record missing");
    const json j = platform::jsonio::parseBounded(*recordData);
    if (!j.is_object()) return unknown("record unreadable");

    if (const auto it = j.find("bundle_id"); it != j.end() && it->is_string() && ownBundleID) {
        const auto& recorded = it->get_ref<const std::string&>();
        if (recorded != *ownBundleID)
            return {{}, {}, "record written by " + recorded + ", another identity: first run for this one"};
    }
    if (const auto it = j.find("team_id"); it != j.end() && it->is_string() && ownTeamID) {
        const auto& recorded = it->get_ref<const std::string&>();
        if (!recorded.empty() && recorded != *ownTeamID)
            return {{}, {}, "record written under team " + recorded + ", another identity: first run for this one"};
    }
    if (const auto it = j.find(heldOnceKey); it != j.end()) {
        const bool texts =
            it->is_array() && std::all_of(it->begin(), it->end(), [](const json& e) { return e.is_string(); });
        if (!texts) return unknown("held_once malformed");
        std::set<std::string> s;
        for (const auto& e : *it) s.insert(e.get<std::string>());
        return {s, s, "held once: " + joinedSorted(s)};
    }
    if (const auto it = j.find("permissions");
        it != j.end() && it->is_array() &&
        std::all_of(it->begin(), it->end(), [](const json& e) { return e.is_object(); })) {
        std::set<std::string> s;
        for (const auto& e : *it) {
            const auto id = e.find("id");
            const auto probe = e.find("capability_probe");
            if (id == e.end() || !id->is_string() || probe == e.end() || !probe->is_boolean() || !probe->get<bool>())
                continue;
            s.insert(id->get<std::string>());
        }
        return {s, s, "record from before held_once: last readings " + joinedSorted(s)};
    }
    return unknown("record in another writer's format");
}

std::set<std::string> mergeHeldOnce(const std::set<std::string>& stored, const std::set<std::string>& readsOnNow,
                                    const std::set<std::string>& confirmedLost) {
    std::set<std::string> out = stored;
    out.insert(readsOnNow.begin(), readsOnNow.end());
    for (const auto& id : confirmedLost) out.erase(id);
    return out;
}

std::string trimmed(const std::string& existing, const std::string& appending, int keep) {
    std::vector<std::string_view> lines;
    std::string_view rest = existing;
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        if (!line.empty()) lines.push_back(line);
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    lines.push_back(appending);
    const size_t kept = size_t(std::max(keep, 0));
    const size_t drop = lines.size() > kept ? lines.size() - kept : 0;
    std::string out;
    for (size_t i = drop; i < lines.size(); ++i) {
        out.append(lines[i]);
        out += '\n';
    }
    return out;
}

} // namespace orv::QVSurvivalCore
