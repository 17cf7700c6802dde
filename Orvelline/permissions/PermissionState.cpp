#include "Orvelline/permissions/PermissionState.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"
#include "Orvelline/permissions/WizardFiles.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Signature.hpp"

namespace orv::QVPermissionState {

using nlohmann::json;

std::optional<std::string> fileURLOverride;
std::string fileName = "permissions.json";
std::set<std::string> storedHeldOnce;
std::set<std::string> confirmedLost;
std::set<std::string> heldOnce;

namespace {

std::optional<std::string> parseObjectText(const std::string& bytes, json& out) {
    out = json::parse(bytes, nullptr, false);
    if (out.is_discarded() || !out.is_object()) return std::nullopt;
    return std::string();
}

std::optional<std::string> readRecord(const std::string& path) {
    auto r = platform::fs::readOwnFile(path, size_t(1) << 20);
    if (!r.ok()) return std::nullopt;
    return r.bytes;
}

std::optional<std::string> textAt(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<Identity> gIdentity;

// An advisory lock on the record's ".lock", tried for at most
// `lockWaitSeconds`: a stopped writer must not freeze the main thread.
class RecordLock {
public:
    explicit RecordLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        const int64_t deadline = platform::Clock::monotonicNanos() + int64_t(lockWaitSeconds * 1e9);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (platform::Clock::monotonicNanos() >= deadline) break;
            ::usleep(10'000);
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        static bool told = false;
        if (!told) {
            told = true;
            platform::host::systemLog("QVPermissionWizard: the grant record's lock stayed taken for 2 s; writing "
                                      "without it");
        }
    }
    ~RecordLock() {
        if (fd_ < 0) return;
        if (held_) ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace

std::optional<std::string> ownBundleID() {
    if (gIdentity) return gIdentity->bundleID;
    if (!platform::host::bundlePath()) return std::nullopt;
    auto id = platform::host::infoString("CFBundleIdentifier");
    if (!id || id->empty()) return std::nullopt;
    return id;
}

void setIdentityForTests(const std::optional<Identity>& identity) { gIdentity = identity; }

const std::optional<std::string>& ownTeamID() {
    if (gIdentity) return gIdentity->teamID;
    // Once per process, from the signature alone: hashing the whole bundle
    // took seconds on the main thread of a loaded machine. The launch warms
    // it on a global queue.
    static const std::optional<std::string> team = [] {
        const auto bundle = platform::host::bundlePath();
        if (!bundle) return std::optional<std::string>();
        return platform::signing::signedTeam(*bundle);
    }();
    return team;
}

std::string folder() {
    return platform::fs::join(platform::fs::home(), "." + QVPermissionWizard::product.slug);
}

std::string fileURL() {
    if (fileURLOverride) return *fileURLOverride;
    return platform::fs::join(folder(), fileName);
}

std::string lockURL() { return fileURL() + ".lock"; }
std::string heldOnceMirrorKey() { return "QVPermissionWizard.heldOnce." + QVPermissionWizard::product.slug; }
std::string launchedBeforeKey() { return "QVPermissionWizard.launchedInstalled." + QVPermissionWizard::product.slug; }
std::string skippedKey() { return "QVPermissionWizard.skipped." + QVPermissionWizard::product.slug; }

platform::Value textArray(const std::set<std::string>& ids) {
    platform::ValueArray out;
    for (const auto& id : ids) out.emplace_back(id);
    return platform::Value(std::move(out));
}

bool writePrivate(const std::string& path, const std::string& bytes) {
    std::string error;
    if (!platform::fs::makePrivateDir(platform::fs::dirName(path), &error)) {
        platform::host::systemLog("QVPermissionWizard: " + error);
        return false;
    }
    // A link in the file's place is refused, never followed or replaced.
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        platform::host::systemLog("QVPermissionWizard: refused to write " + path + ": not a plain file");
        return false;
    }
    auto r = platform::fs::writeAtomic(path, bytes, 0600);
    if (!r) platform::host::systemLog("QVPermissionWizard: could not write " + path + ": " + r.error);
    return bool(r);
}

void write(const std::vector<QVPermission>& permissions, const std::set<std::string>& skipped) {
    const bool overridden = fileURLOverride.has_value();
    if (!overridden) {
        if (QVPermissionWizard::isCLIQuestion()) return;
        const std::string bundle = platform::host::bundlePath().value_or("");
        if (!QVSurvivalCore::mayWriteRecord(bundle, QVWizardFiles::resolvedPath(bundle), platform::host::arguments(),
                                            platform::fs::home()))
            return;
    }

    std::set<std::string> readsOnNow;
    json entries = json::array();
    for (const auto& p : permissions) {
        const bool on = p.probe && p.probe();
        if (on) readsOnNow.insert(p.id);
        entries.push_back({{"capability_probe", on},
                           {"id", p.id},
                           {"optional", p.isOptional},
                           {"rows_to_tick", p.rowsToTick},
                           {"skipped", skipped.count(p.id) > 0},
                           {"title", p.title}});
    }

    const std::string path = fileURL();
    std::string folderError;
    if (!platform::fs::makePrivateDir(platform::fs::dirName(path), &folderError)) {
        platform::host::systemLog("QVPermissionWizard: " + folderError);
        return;
    }
    RecordLock lock(lockURL());

    // Read back what this identity (bundle id and team) recorded; another
    // team's record under the same bundle id is another identity.
    const auto ownID = ownBundleID();
    const std::string ownTeam = ownTeamID().value_or("");
    const auto existing = readRecord(path);
    if (existing) {
        json old;
        if (parseObjectText(*existing, old)) {
            const auto id = textAt(old, "bundle_id");
            const auto team = textAt(old, "team_id");
            // The same identity test as the prior reading's.
            const auto& myTeam = ownTeamID();
            const bool sameTeam = !team || team->empty() || !myTeam || *team == *myTeam;
            auto held = old.find("held_once");
            if (id == ownID && sameTeam && held != old.end() && held->is_array()) {
                bool allText = true;
                for (const auto& h : *held) allText = allText && h.is_string();
                if (allText)
                    for (const auto& h : *held)
                        if (!confirmedLost.count(h.get<std::string>())) storedHeldOnce.insert(h.get<std::string>());
            }
        }
        // Another program's file, or one that is not JSON at all, is kept
        // aside rather than overwritten.
        if (isForeignRecord(*existing) || old.is_discarded()) (void)platform::fs::moveAside(path);
    }

    // A loss confirmed earlier in this run ends when the grant reads on again:
    // held now is held once, and a later loss must count as one.
    for (const auto& id : readsOnNow) confirmedLost.erase(id);
    heldOnce = QVSurvivalCore::mergeHeldOnce(storedHeldOnce, readsOnNow, confirmedLost);
    storedHeldOnce = heldOnce;
    if (!overridden)
        QVPermissionWizard::qvStore().set(heldOnceMirrorKey(),
                                          textArray(heldOnce));

    const std::string bundle = platform::host::bundlePath().value_or("");
    const json record = {
        {"app_path", bundle},
        {"bundle_id", ownID.value_or("unknown")},
        {"held_once", std::vector<std::string>(heldOnce.begin(), heldOnce.end())},
        {"permissions", entries},
        {"product", QVPermissionWizard::product.name},
        {"team_id", ownTeam},
        {"writer_kind", QVSurvivalCore::rawValue(QVSurvivalCore::writerKind(bundle, std::nullopt,
                                                                             platform::host::arguments(),
                                                                             platform::fs::home()))},
        {"written_at", QVWizardFiles::isoUTC(platform::Clock::wall())},
    };
    (void)writePrivate(path, record.dump(2) + "\n");
}

void confirmLoss(const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        confirmedLost.insert(id);
        storedHeldOnce.erase(id);
    }
}

std::optional<std::string> recordWrittenByOtherIdentity() {
    const auto bytes = readRecord(fileURL());
    if (!bytes) return std::nullopt;
    json j;
    if (!parseObjectText(*bytes, j)) return std::nullopt;
    const auto id = textAt(j, "bundle_id");
    const auto own = ownBundleID();
    if (!id || !own || *id == *own) return std::nullopt;
    return id;
}

std::set<std::string> grantedIDs(const std::string& recordBytes, const std::optional<std::string>& ownBundleID) {
    json j;
    if (!parseObjectText(recordBytes, j)) return {};
    auto perms = j.find("permissions");
    if (perms == j.end() || !perms->is_array()) return {};
    for (const auto& p : *perms)
        if (!p.is_object()) return {};
    if (auto id = textAt(j, "bundle_id"); id && ownBundleID && *id != *ownBundleID) return {};
    std::set<std::string> out;
    for (const auto& p : *perms) {
        auto id = textAt(p, "id");
        auto probe = p.find("capability_probe");
        if (id && probe != p.end() && probe->is_boolean() && probe->get<bool>()) out.insert(*id);
    }
    return out;
}

bool isForeignRecord(const std::string& bytes) {
    json j;
    if (!parseObjectText(bytes, j)) return false;
    auto perms = j.find("permissions");
    if (perms == j.end() || !perms->is_array()) return true;
    for (const auto& p : *perms)
        if (!p.is_object()) return true;
    return false;
}

bool defaultFileHeldByAnotherWriter() {
    if (fileName != "permissions.json" || fileURLOverride) return false;
    const auto bytes = readRecord(fileURL());
    return bytes && isForeignRecord(*bytes);
}

void resetForTests() {
    gIdentity.reset();
    fileURLOverride.reset();
    fileName = "permissions.json";
    storedHeldOnce.clear();
    confirmedLost.clear();
    heldOnce.clear();
}

} // namespace orv::QVPermissionState

namespace orv::QVPermissionWizard {

std::set<std::string> skippedIDs() {
    auto list = qvStore().getStringArray(QVPermissionState::skippedKey());
    if (!list) return {};
    return {list->begin(), list->end()};
}

namespace {
void storeSkipped(const std::set<std::string>& ids) {
    qvStore().set(QVPermissionState::skippedKey(), QVPermissionState::textArray(ids));
    QVPermissionState::write(permissions, ids);
}
} // namespace

void markSkipped(const std::string& id) {
    auto ids = skippedIDs();
    ids.insert(id);
    storeSkipped(ids);
}

void clearSkipped(const std::string& id) {
    auto ids = skippedIDs();
    ids.erase(id);
    storeSkipped(ids);
}

void skipOutstanding(const std::map<std::string, bool>& granted) {
    for (const auto& p : permissions) {
        auto it = granted.find(p.id);
        const bool on = it != granted.end() ? it->second : (p.probe && p.probe());
        if (!on) markSkipped(p.id);
    }
}

void recordStateChanged() { QVPermissionState::write(permissions, skippedIDs()); }

} // namespace orv::QVPermissionWizard
