#include "Orvelline/profiles/DisplayProfiles.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::DisplayProfiles {
namespace {

std::atomic<bool> gScratchIDs{false};
std::mutex gFolderLock;
std::optional<std::string> gFolder;

std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n";
    const auto a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

bool isVirtual(uint32_t vendor) { return vendor == ombrelVirtualVendor || vendor == ombrelMyMacVirtualVendor; }

std::vector<OnlineDisplay> onlineDisplays() {
    std::vector<OnlineDisplay> out;
    for (const auto& d : platform::ws::WindowServer::shared().onlineDisplays()) out.push_back({d.id, d.vendor});
    return out;
}

bool liveReadIsUnmeasurable(const std::vector<OnlineDisplay>& online) {
    return std::all_of(online.begin(), online.end(), [](const OnlineDisplay& d) { return isVirtual(d.vendor); });
}

std::vector<std::string> currentUUIDs() {
    auto& server = platform::ws::WindowServer::shared();
    std::vector<std::string> out;
    for (const auto& screen : server.screens()) {
        if (!screen.screenNumber) continue;
        if (isVirtual(server.displayVendor(*screen.screenNumber))) continue;
        if (auto uuid = server.displayUUID(*screen.screenNumber)) out.push_back(*uuid);
    }
    return out;
}

std::string configurationID(const std::vector<std::string>& uuids) {
    std::vector<std::string> sorted = uuids;
    std::sort(sorted.begin(), sorted.end());
    uint64_t h = 5381;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) h = h * 33 + uint8_t('|');
        for (unsigned char b : sorted[i]) h = h * 33 + b;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string currentID() { return configurationID(currentUUIDs()); }

std::string currentLabel() {
    auto& server = platform::ws::WindowServer::shared();
    std::vector<std::string> names;
    for (const auto& screen : server.screens()) {
        if (screen.screenNumber && isVirtual(server.displayVendor(*screen.screenNumber))) continue;
        if (!screen.name.empty()) names.push_back(screen.name);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " + ") + n;
    return out;
}

bool isConfigurationID(const std::string& id) {
    if (id.size() == 16 && std::all_of(id.begin(), id.end(), isLowerHex)) return true;
    if (!gScratchIDs || id.rfind("selftest-", 0) != 0 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

void allowScratchIDsForTests(bool allow) { gScratchIDs = allow; }

std::string folder() {
    std::lock_guard lock(gFolderLock);
    return gFolder ? *gFolder : SUPPORT_DIR;
}

void useFolderForSelfTest(const std::optional<std::string>& scratch) {
    std::lock_guard lock(gFolderLock);
    gFolder = scratch;
}

std::string inFolder(const std::string& name) { return folder() + "/" + name; }

bool looksMidHandshake(const std::string& label) { return label.find("Unknown Display") != std::string::npos; }

double handshakeWait(double since, double now) { return std::max(0.0, 5 - (now - since)); }

std::string liveConfigIDPath() { return inFolder("live-config-id.txt"); }

namespace {
// The recorded owner; a damaged record is set aside only by its writer.
std::string recordedLiveID(bool setAside) {
    std::string text;
    StoredFile::Options o;
    o.damagedEventId = "profiles.damaged";
    o.whatFollows = "the current display setup owns the plan";
    o.maxBytes = 4096;
    o.setAsideDamaged = setAside;
    const auto loaded = StoredFile::load(
        liveConfigIDPath(),
        [&](const std::string& bytes, std::string& why) {
            text = trimmed(bytes);
            if (text.empty() || isConfigurationID(text)) return true;
            why = "it does not hold a configuration id";
            return false;
        },
        o);
    return loaded.ok() ? text : std::string();
}
} // namespace

std::string liveConfigID() {
    if (auto recorded = recordedLiveID(false); !recorded.empty()) return recorded;
    const auto uuids = currentUUIDs();
    return uuids.empty() ? std::string() : configurationID(uuids);
}

void rememberLiveConfigID(const std::string& id) {
    if (id.empty() || !isConfigurationID(id)) return;
    (void)recordedLiveID(true);
    (void)StoredFile::save(liveConfigIDPath(), id);
}

std::string labelIndexPath() { return inFolder("profile-names.json"); }

namespace {
// Readers leave a damaged file where it is; the writer sets it aside first.
std::map<std::string, std::string> loadLabels(bool setAside) {
    std::map<std::string, std::string> out;
    StoredFile::Options o;
    o.damagedEventId = "profiles.damaged";
    o.whatFollows = "the setup labels start empty";
    o.setAsideDamaged = setAside;
    (void)StoredFile::load(
        labelIndexPath(),
        [&](const std::string& bytes, std::string& why) {
            const auto j = platform::jsonio::parseBounded(bytes);
            if (!j.is_object()) {
                why = "it is not a JSON object";
                return false;
            }
            for (const auto& [k, v] : j.items())
                if (v.is_string() && isConfigurationID(k)) out[k] = v.get<std::string>();
            return true;
        },
        o);
    return out;
}
} // namespace

std::map<std::string, std::string> labelIndex() { return loadLabels(false); }

void rememberLabel(const std::string& label, const std::string& id) {
    if (label.empty() || !isConfigurationID(id)) return;
    auto index = loadLabels(true);
    if (auto it = index.find(id); it != index.end() && it->second == label) return; // nothing new to write
    index[id] = label;
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : index) j[k] = v; // std::map: sorted keys
    // A display's name is the system's text: bytes that are not UTF-8 are replaced, never thrown on.
    // Learnt on the main thread (the watcher's start, a display change): written behind.
    (void)StoredFile::saveSoon(labelIndexPath(), j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool isDeadVirtualSetup(const std::string& label) {
    size_t start = 0;
    while (true) {
        const size_t at = label.find(" + ", start);
        const std::string part = label.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (part.rfind("Ombrel Virtual Display", 0) == 0 || part.rfind("Ombrel Teleport", 0) == 0) return true;
        if (at == std::string::npos) return false;
        start = at + 3;
    }
}

} // namespace orv::DisplayProfiles
