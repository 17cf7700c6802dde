#include "Orvelline/system/LoginItem.hpp"

#include <algorithm>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Account.hpp"
#include "platform/host/Host.hpp"
#include "platform/login/LoginItems.hpp"

namespace orv::LoginItem {

const std::vector<std::string>& installedPaths() {
    static const std::vector<std::string> paths = {"/Applications/Orvelline.app",
                                                   platform::host::accountHome() + "/Applications/Orvelline.app"};
    return paths;
}

namespace {
std::optional<RunningCopy> testCopy;
} // namespace

std::string bundlePath() { return testCopy ? testCopy->path : LoginItemGate::runningPath(); }

std::optional<std::string> bundleIdentifier() {
    return testCopy ? testCopy->identifier : platform::host::infoString("CFBundleIdentifier");
}

void setRunningCopyForTests(const std::optional<RunningCopy>& copy) {
    testCopy = copy;
    if (copy) LoginItemGate::testPath = copy->path;
    else LoginItemGate::testPath.reset();
}

bool isRegistrableIdentity() {
    const auto& paths = installedPaths();
    const std::string path = bundlePath();
    return std::find(paths.begin(), paths.end(), path) != paths.end() &&
           bundleIdentifier() == std::optional<std::string>(canonicalBundleID);
}

std::string installedPath() {
    const auto& paths = installedPaths();
    const std::string path = bundlePath();
    auto it = std::find(paths.begin(), paths.end(), path);
    return it != paths.end() ? *it : paths.front();
}

std::optional<std::string> pickDatabase(const std::vector<std::string>& names,
                                        const std::optional<std::string>& userUUID) {
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return s;
    };
    std::vector<std::string> kept;
    for (const auto& n : names)
        if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".btm") == 0) kept.push_back(n);
    if (userUUID)
        for (const auto& n : kept)
            if (upper(n).find(upper(*userUUID)) != std::string::npos) return n;
    if (kept.empty()) return std::nullopt;
    std::sort(kept.begin(), kept.end());
    return kept.back();
}

std::optional<std::string> userUUID() { return platform::host::accountUUID(); }

namespace {

// The database is written by other programs: read no more than this.
constexpr size_t kMaxDatabaseBytes = size_t(16) << 20;

// "%xx" escapes decoded; none when one is malformed.
std::optional<std::string> percentDecoded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

} // namespace

std::vector<platform::Value> btmObjects() {
    const auto names = platform::login::listProtectedFolder(btmDir);
    if (!names) return {};
    const auto picked = pickDatabase(*names, userUUID());
    if (!picked) return {};
    const auto bytes = platform::login::readProtectedFile(btmDir, *picked, kMaxDatabaseBytes);
    if (!bytes) return {};
    const auto top = platform::plist::decode(*bytes);
    if (!top) return {};
    const platform::Value* objects = top->find("$objects");
    if (!objects || !objects->asArray()) return {};
    return *objects->asArray();
}

std::vector<BTMRecord> btmRecords(const std::vector<platform::Value>& objects) {
    // A reference inside the list is the object it names; any other value,
    // an out-of-range reference included, stays as it is.
    auto deref = [&objects](const platform::Value* v) -> const platform::Value* {
        if (!v) return nullptr;
        if (auto index = v->asUid(); index && *index < objects.size()) return &objects[*index];
        return v;
    };
    std::vector<BTMRecord> records;
    for (const auto& object : objects) {
        if (!object.asDictionary()) continue;
        const platform::Value* type = deref(object.find("type"));
        if (!type || type->asUid() || type->asInteger() != std::optional<int64_t>(2)) continue;
        const platform::Value* id = deref(object.find("bundleIdentifier"));
        const auto bundleID = id ? id->asString() : std::nullopt;
        if (!bundleID) continue;
        std::string location;
        if (const platform::Value* url = deref(object.find("url"))) {
            if (url->asDictionary()) {
                const platform::Value* relative = deref(url->find("NS.relative"));
                if (auto text = relative ? relative->asString() : std::nullopt) location = *text;
            } else if (auto text = url->asString()) {
                location = *text;
            }
        }
        if (location.rfind("file://", 0) == 0) location.erase(0, 7);
        if (auto decoded = percentDecoded(location)) location = *decoded;
        if (!location.empty() && location.back() == '/') location.pop_back();
        const platform::Value* disposition = deref(object.find("disposition"));
        const auto bits = disposition && !disposition->asUid() ? disposition->asInteger() : std::nullopt;
        records.push_back({*bundleID, location, bits && (*bits & 1) != 0});
    }
    return records;
}

std::vector<std::string> recordedPaths(const std::vector<platform::Value>& objects) {
    std::vector<std::string> paths;
    for (const auto& object : objects) {
        const auto text = object.asString();
        if (!text || text->rfind("file://", 0) != 0 || text->find("Orvelline.app") == std::string::npos) continue;
        std::string path = percentDecoded(text->substr(7)).value_or("");
        const size_t first = path.find_first_not_of('/');
        const size_t last = path.find_last_not_of('/');
        path = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
        paths.push_back("/" + path);
    }
    return paths;
}

std::vector<std::string> recordedPaths() { return recordedPaths(btmObjects()); }

bool copyExists(const std::string& macPath) { return platform::login::copyExists(macPath); }

std::optional<RecordVerdict> registrationFault(const std::vector<std::string>& paths) {
    const auto& installed = installedPaths();
    std::optional<RecordVerdict> dangling;
    for (const auto& path : paths) {
        const bool exists = copyExists(path);
        const bool isInstalled = std::find(installed.begin(), installed.end(), path) != installed.end();
        if (!isInstalled && exists) return RecordVerdict{RecordVerdict::Kind::foreign, path};
        if (!exists && !dangling) dangling = RecordVerdict{RecordVerdict::Kind::dangling, path};
    }
    return dangling;
}

std::optional<RecordVerdict> registrationFault() { return registrationFault(recordedPaths()); }

std::optional<std::string> danglingRegistration() {
    const auto fault = registrationFault();
    if (fault && fault->kind == RecordVerdict::Kind::dangling) return fault->path;
    return std::nullopt;
}

RecordVerdict recordVerdict(const std::string& path, bool exists) {
    const auto& paths = installedPaths();
    const bool installed = std::find(paths.begin(), paths.end(), path) != paths.end();
    if (!exists) return {RecordVerdict::Kind::dangling, path};
    if (installed) return {RecordVerdict::Kind::healthy, {}};
    return {RecordVerdict::Kind::foreign, path};
}

std::optional<BTMRecord> legacyDuplicate(const std::vector<BTMRecord>& records) {
    const auto& paths = installedPaths();
    const std::string former = FORMER_BUNDLE_ID;
    for (const auto& r : records)
        if (r.enabled && r.bundleID != canonicalBundleID && r.bundleID.rfind(former, 0) == 0 &&
            std::find(paths.begin(), paths.end(), r.path) != paths.end())
            return r;
    return std::nullopt;
}

} // namespace orv::LoginItem
