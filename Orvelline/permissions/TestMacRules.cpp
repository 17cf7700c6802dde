#include "Orvelline/permissions/SurvivalCore.hpp"

#include <algorithm>

#include "platform/fs/Fs.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Processes.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::QVSurvivalCore {
namespace {

using platform::jsonio::json;

std::vector<std::string> splitPieces(const std::string& path) {
    std::vector<std::string> pieces;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        if (slash > from) pieces.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return pieces;
}

// The path standardised as the platform does: a leading "~" expanded, "."
// and ".." resolved, doubled and trailing slashes removed.
std::string standardized(const std::string& path) {
    std::string p = path;
    if (p == "~" || p.rfind("~/", 0) == 0) p = platform::fs::home() + p.substr(1);
    const bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> kept;
    for (auto& piece : splitPieces(p)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (!kept.empty() && kept.back() != "..") kept.pop_back();
            else if (!absolute) kept.push_back(piece);
            continue;
        }
        kept.push_back(std::move(piece));
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
    return out.empty() ? "." : out;
}

bool endsWithText(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A marker or request file inside the app bundle acts on nothing.
bool liesInsideBundle(const std::string& path, const std::string& bundlePath) {
    const std::string prefix = endsWithText(bundlePath, "/") ? bundlePath : bundlePath + "/";
    return path.rfind(prefix, 0) == 0;
}

// For a path in an extension bundle inside a Contents/PlugIns folder, that
// extension's folder name.
std::optional<std::string> plugInFolderName(const std::string& path) {
    const auto pieces = splitPieces(standardized(path));
    size_t at = pieces.size();
    for (size_t i = pieces.size(); i-- > 0;)
        if (pieces[i] == "PlugIns") {
            at = i;
            break;
        }
    // Position 3 or later counting from 1, "Contents" before it, two pieces after it.
    if (at == pieces.size() || at < 2 || pieces[at - 1] != "Contents" || pieces.size() - at - 1 < 2) return std::nullopt;
    if (!endsWithText(pieces[at + 1], ".appex")) return std::nullopt;
    return pieces[at + 1];
}

// Whether a process's code hash can decide its answer: its file is gone, or
// it runs from an extension folder this build ships. Others are never
// hashed, so a scan does not read every executable on the machine.
bool hashCanDecide(const std::optional<std::string>& path, const std::string& bundlePath, const OwnHashes& ownHashes) {
    if (!path) return true;
    if (isOwnExtensionPath(*path, bundlePath)) return false;
    const auto name = plugInFolderName(*path);
    return name && ownHashes.count(*name);
}

} // namespace

std::string hardwareModel() {
    const auto model = platform::host::sysctlString("hw.model");
    if (!model || model->empty()) return {};
    return model->substr(0, model->find('\0'));
}

bool isVirtualMachine(const std::string& hwModel) { return hwModel.rfind("VirtualMac", 0) == 0; }

std::optional<ForcedWindow> parseForcedWindow(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    const json j = platform::jsonio::parseBounded(*bytes);
    if (!j.is_object()) return std::nullopt;
    const auto window = j.find("window");
    if (window == j.end() || !window->is_string()) return std::nullopt;
    const auto& letter = window->get_ref<const std::string&>();
    if (letter != "a" && letter != "b" && letter != "c" && letter != "d") return std::nullopt;
    const auto ids = j.find("ids");
    if (ids == j.end() || !ids->is_array() || ids->empty() ||
        !std::all_of(ids->begin(), ids->end(), [](const json& e) { return e.is_string(); }))
        return std::nullopt;
    ForcedWindow out;
    out.window = letter;
    for (const auto& e : *ids) out.ids.insert(e.get<std::string>());
    if (const auto until = j.find("until"); until != j.end() && until->is_number()) out.until = until->get<double>();
    return out;
}

bool forcedReading(bool real, const std::string& id, bool isFreshCopy, int32_t pid,
                   std::optional<int32_t> claimedPID, double now, const std::optional<ForcedWindow>& marker,
                   const std::string& hwModel, const std::string& markerPath, const std::string& bundlePath) {
    if (!marker) return real;
    if (!isVirtualMachine(hwModel)) return real;
    if (!marker->ids.count(id)) return real;
    if (liesInsideBundle(markerPath, bundlePath)) return real;
    if (marker->until && now >= *marker->until) return real;
    if (marker->window == "a" || marker->window == "b") {
        if (isFreshCopy) return real;
        return claimedPID && *claimedPID != pid ? real : false;
    }
    if (marker->window == "c" || marker->window == "d") return false;
    return real;
}

bool isOwnExtensionPath(const std::string& path, const std::string& bundlePath) {
    const std::string prefix = standardized(bundlePath) + "/Contents/PlugIns/";
    const std::string p = standardized(path);
    if (p.rfind(prefix, 0) != 0) return false;
    const std::string rest = p.substr(prefix.size());
    const auto pieces = splitPieces(rest);
    if (pieces.empty() || !endsWithText(pieces[0], ".appex")) return false;
    return rest.size() > pieces[0].size() + 1;
}

std::optional<std::string> extensionServes(const std::optional<std::string>& path, const std::string& bundlePath,
                                           const std::optional<CodeHash>& runningHash, const OwnHashes& ownHashes) {
    if (path && isOwnExtensionPath(*path, bundlePath)) return "path";
    if (!runningHash || runningHash->empty()) return std::nullopt;
    if (!path) {
        for (const auto& [name, hash] : ownHashes)
            if (hash == *runningHash) return "code";
        return std::nullopt;
    }
    const auto name = plugInFolderName(*path);
    if (!name) return std::nullopt;
    const auto own = ownHashes.find(*name);
    if (own != ownHashes.end() && own->second == *runningHash) return "code";
    return std::nullopt;
}

std::optional<std::vector<int32_t>> livePIDs() { return platform::host::livePIDs(); }

std::optional<std::string> livePath(int32_t pid) { return platform::host::livePath(pid); }

std::optional<CodeHash> kernelCodeHash(int32_t pid) {
    const auto hash = platform::host::kernelCodeHash(pid);
    if (!hash) return std::nullopt;
    return CodeHash(hash->begin(), hash->end());
}

std::optional<ServingProcess> findServingExtension(const std::string& bundlePath, const OwnHashes& ownHashes,
                                                   const std::vector<int32_t>& pids, const PathLookup& pathOf,
                                                   const HashLookup& hashOf) {
    std::optional<ServingProcess> byCode;
    for (int32_t pid : pids) {
        const auto path = pathOf(pid);
        const auto hash = hashCanDecide(path, bundlePath, ownHashes) ? hashOf(pid) : std::nullopt;
        const auto how = extensionServes(path, bundlePath, hash, ownHashes);
        if (how == "path") return ServingProcess{pid, "path"};
        if (how == "code") byCode = ServingProcess{pid, "code"};
    }
    return byCode;
}

const std::set<std::string>& actFixtureBundleIDs() {
    static const auto* ids =
        new std::set<std::string>{"com.zentrova.upgrade-state-fixture", "com.zentrova.permission-fixture"};
    return *ids;
}

bool actHookAllowed(const std::string& hwModel, const std::string& targetBundleID,
                    const std::optional<std::string>& nonce, const std::string& markerPath,
                    const std::string& bundlePath, std::optional<double> expires, double now) {
    if (!expires) return false;
    if (!(now < *expires)) return false;
    if (*expires - now > 600) return false;
    if (!isVirtualMachine(hwModel)) return false;
    if (!actFixtureBundleIDs().count(targetBundleID)) return false;
    if (!nonce || nonce->empty()) return false;
    if (liesInsideBundle(markerPath, bundlePath)) return false;
    return true;
}

} // namespace orv::QVSurvivalCore
