#include "Orvelline/layoutsync/LayoutFiles.hpp"

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/signing/Digest.hpp"

namespace orv::LayoutSync {

namespace {

// Mixed into this Mac's hardware id so the layout fingerprint never equals
// the one another subsystem keeps for the same hardware.
constexpr const char* fingerprintSlug = "orvelline.layout-sync.device";

std::optional<std::string> readBytes(const std::string& file) {
    const auto r = platform::fs::readOwnFile(file);
    if (!r.ok()) return std::nullopt;
    return r.bytes;
}

std::optional<std::string> hardwareFingerprint() {
    if (!LayoutSyncServices::rawDeviceID) return std::nullopt;
    const auto raw = LayoutSyncServices::rawDeviceID();
    if (!raw || raw->empty()) return std::nullopt;
    return platform::digest::sha256Hex(std::string(fingerprintSlug) + ":" + *raw);
}

std::optional<std::string>& resolvedDeviceID() {
    static std::optional<std::string> id;
    return id;
}

std::string storedProfile() {
    return platform::Defaults::standard().getString(Personas::layoutProfileKey).value_or("");
}

bool saveSorted(const std::string& file, const std::optional<std::string>& bytes) {
    return bytes && StoredFile::save(file, *bytes);
}

} // namespace

std::string path() { return SUPPORT_DIR + "/" + fileName; }
std::string namedPath() { return SUPPORT_DIR + "/" + namedFileName; }
std::string preSyncBackupPath() { return SUPPORT_DIR + "/icon-plan.before-layout-sync.json"; }

bool enabled() { return platform::Defaults::standard().getBool(enabledKey).value_or(true); }

std::optional<AccountLayout> readShared() {
    const auto bytes = readBytes(path());
    return bytes ? decode(*bytes) : std::nullopt;
}

std::optional<NamedLayouts> readNamedStrict() {
    const auto r = platform::fs::readOwnFile(namedPath());
    if (r.status == platform::fs::OwnRead::Status::Missing) return NamedLayouts{};
    if (!r.ok()) return std::nullopt;
    return decodeNamed(r.bytes);
}

NamedLayouts readNamed() { return readNamedStrict().value_or(NamedLayouts{}); }

bool writeNamed(const NamedLayouts& named) { return saveSorted(namedPath(), encodeNamed(named)); }

std::string activeProfile() {
    const std::string id = storedProfile();
    if (id.empty()) return {};
    const auto named = readNamedStrict();
    if (!named) return {};
    const auto found = named->layouts.find(id);
    return found != named->layouts.end() && found->second.isLive() ? id : std::string();
}

std::optional<AccountLayout> read() {
    const std::string id = activeProfile();
    if (id.empty()) return readShared();
    const auto named = readNamedStrict().value_or(NamedLayouts{});
    const auto found = named.layouts.find(id);
    return found == named.layouts.end() ? std::nullopt : found->second.layout;
}

bool write(const AccountLayout& layout) {
    const std::string id = storedProfile();
    if (id != activeProfile()) return false;
    if (!id.empty()) {
        auto named = readNamedStrict();
        if (!named) return false;
        named->layouts[id].layout = layout;
        return writeNamed(*named);
    }
    // A file that does not read as a layout is kept aside, never overwritten.
    StoredFile::Options options;
    options.damagedEventId = "layout.damaged";
    options.whatFollows = "this Mac's layout is written anew";
    (void)StoredFile::load(
        path(),
        [](const std::string& bytes, std::string& why) {
            if (decode(bytes)) return true;
            why = "it is not a layout";
            return false;
        },
        options);
    return saveSorted(path(), encode(layout));
}

std::string deviceName() {
    if (LayoutSyncServices::computerName)
        if (auto name = LayoutSyncServices::computerName(); name && !name->empty()) return *name;
    return "another Mac";
}

std::string deviceID() {
    if (resolvedDeviceID()) return *resolvedDeviceID();
    auto& defaults = platform::Defaults::standard();
    const auto here = hardwareFingerprint();
    const std::string stored = defaults.getString(deviceIDKey).value_or("");
    const auto mint = [&] {
        const std::string id = platform::host::newUUID();
        defaults.set(deviceIDKey, id);
        if (here) defaults.set(deviceFingerprintKey, *here);
        return id;
    };
    if (stored.empty()) return *(resolvedDeviceID() = mint());

    std::optional<std::string> sharedUnderName;
    if (const auto shared = readShared(); shared && shared->editedOn == stored) sharedUnderName = shared->editedOnName;
    switch (identityVerdict(defaults.getString(deviceFingerprintKey), here, sharedUnderName, deviceName())) {
    case IdentityVerdict::keep:
        resolvedDeviceID() = stored;
        break;
    case IdentityVerdict::bind:
        defaults.set(deviceFingerprintKey, *here);
        resolvedDeviceID() = stored;
        break;
    case IdentityVerdict::remint: {
        const std::string fresh = mint();
        EventLog::record("layout.identity", "this Mac carried another Mac's layout id " + stored.substr(0, 8) + " (" +
                                                sharedUnderName.value_or("copied by a move") + "); it has its own now, " +
                                                fresh.substr(0, 8));
        resolvedDeviceID() = fresh;
        break;
    }
    }
    return *resolvedDeviceID();
}

void forgetResolvedDeviceIDForTests() { resolvedDeviceID().reset(); }

} // namespace orv::LayoutSync
