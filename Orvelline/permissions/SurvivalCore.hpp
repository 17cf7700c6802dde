#pragma once
// The pure rules the grant record, the decision log and the launch decision
// stand on: which kind of copy is running (and so who may write), what this
// identity held before this launch, how the held-once set is carried
// forward, how the decision log is cut; the login and settle clocks; and the
// rules a test Mac's forced readings, act requests and serving-extension
// checks apply. Callers pass in what they read; nothing here keeps state
// (beyond the lock of the login-record scan) or touches a file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv::QVSurvivalCore {

// --- Writer kinds, prior grants, held once --------------------------------

enum class WriterKind { installed, buildCopy, toolRun, other };
// "installed", "build-copy", "tool-run", "other".
std::string rawValue(WriterKind kind);
std::optional<WriterKind> writerKindFromRaw(std::string_view raw);

// What this identity held before this launch. `stored` is only ever what
// the record or its defaults copy said, never a guess.
struct Prior {
    std::set<std::string> decision;
    std::set<std::string> stored;
    std::string reason;
    friend bool operator==(const Prior&, const Prior&) = default;
};

inline constexpr const char* heldOnceKey = "held_once";
inline constexpr int decisionFileKeepLines = 400;

WriterKind writerKind(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                      const std::vector<std::string>& arguments, const std::string& homeDir);
bool mayWriteRecord(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                    const std::vector<std::string>& arguments, const std::string& homeDir);
// A bundle inside a build, work-tree or temporary folder, or inside another
// app bundle. The last path component (the bundle's own name) is not tested.
bool isBuildCopy(const std::string& path);
bool isBuildCopyComponent(std::string_view component);

// `recordData` absent: the file was not readable. `ownTeamID` absent: the
// signature was not readable; empty: the copy has no team. `mirror`: the
// held-once list kept in the defaults store.
Prior prior(const std::optional<std::string>& recordData, const std::optional<std::string>& ownBundleID,
            const std::optional<std::string>& ownTeamID, bool launchedBefore,
            const std::vector<std::string>& declaredIDs, const std::optional<std::vector<std::string>>& mirror);

// (stored ∪ readsOnNow) − confirmedLost.
std::set<std::string> mergeHeldOnce(const std::set<std::string>& stored, const std::set<std::string>& readsOnNow,
                                    const std::set<std::string>& confirmedLost);

// The log's text with `appending` added and only the newest `keep` lines
// left, each ending in a line feed.
std::string trimmed(const std::string& existing, const std::string& appending, int keep);

// --- Login and settle clocks (seconds) -------------------------------------

inline constexpr double updateSettleSeconds = 60;
inline constexpr double loginSettleSeconds = 180;
inline constexpr double loginWindowSeconds = 600;

// Serialises every scan of the login records.
std::mutex& utmpxLock();

// The login settle while the login (or the boot) is younger than the
// window, else the update settle. A missing login counts as just now.
double settleWindow(std::optional<double> sinceLogin, double uptime, double update = updateSettleSeconds,
                    double login = loginSettleSeconds, double loginWindow = loginWindowSeconds);
// Dates are seconds since 1970.
std::optional<double> utmpxConsoleLogin(const std::string& user);
std::optional<double> consoleLoginDate(const std::string& user);
std::optional<double> consoleLoginDate(); // the running user
// Never negative; absent without a login date.
std::optional<double> secondsSinceLogin(double now);

// The text of a C record's fixed-size field up to the first NUL (all of it
// when there is none), invalid UTF-8 replaced.
std::string fixedString(const char* bytes, size_t size);
template <size_t N>
std::string fixedString(const char (&bytes)[N]) {
    return fixedString(bytes, N);
}

// --- Test-Mac rules --------------------------------------------------------

// One forced-reading window: scenario "a" to "d", the ids, an optional end.
struct ForcedWindow {
    std::string window;
    std::set<std::string> ids;
    std::optional<double> until;
    friend bool operator==(const ForcedWindow&, const ForcedWindow&) = default;
};

using CodeHash = std::vector<uint8_t>;
// An extension's folder name in Contents/PlugIns ("XFinder.appex") to the
// code hash this build ships for it.
using OwnHashes = std::map<std::string, CodeHash>;

struct ServingProcess {
    int32_t pid = 0;
    std::string how; // "path" or "code"
    friend bool operator==(const ServingProcess&, const ServingProcess&) = default;
};

// "hw.model"; empty when unreadable.
std::string hardwareModel();
bool isVirtualMachine(const std::string& hwModel);
std::optional<ForcedWindow> parseForcedWindow(const std::optional<std::string>& bytes);
bool forcedReading(bool real, const std::string& id, bool isFreshCopy, int32_t pid,
                   std::optional<int32_t> claimedPID, double now, const std::optional<ForcedWindow>& marker,
                   const std::string& hwModel, const std::string& markerPath, const std::string& bundlePath);

bool isOwnExtensionPath(const std::string& path, const std::string& bundlePath);
// "path", "code" or absent.
std::optional<std::string> extensionServes(const std::optional<std::string>& path, const std::string& bundlePath,
                                           const std::optional<CodeHash>& runningHash, const OwnHashes& ownHashes);

std::optional<std::vector<int32_t>> livePIDs();
std::optional<std::string> livePath(int32_t pid);
std::optional<CodeHash> kernelCodeHash(int32_t pid);

using PathLookup = std::function<std::optional<std::string>(int32_t)>;
using HashLookup = std::function<std::optional<CodeHash>(int32_t)>;
// The first process serving by path, else the last serving by code.
std::optional<ServingProcess> findServingExtension(const std::string& bundlePath, const OwnHashes& ownHashes,
                                                   const std::vector<int32_t>& pids,
                                                   const PathLookup& pathOf = livePath,
                                                   const HashLookup& hashOf = kernelCodeHash);

const std::set<std::string>& actFixtureBundleIDs();
bool actHookAllowed(const std::string& hwModel, const std::string& targetBundleID,
                    const std::optional<std::string>& nonce, const std::string& markerPath,
                    const std::string& bundlePath, std::optional<double> expires, double now);

// --- Self tests ------------------------------------------------------------

// The rules the survival self test judges; a test swaps one for a broken
// copy to see the self test catch it.
struct Rules {
    std::function<WriterKind(const std::string&, const std::optional<std::string>&, const std::vector<std::string>&,
                             const std::string&)>
        writerKind = QVSurvivalCore::writerKind;
    std::function<Prior(const std::optional<std::string>&, const std::optional<std::string>&,
                        const std::optional<std::string>&, bool, const std::vector<std::string>&,
                        const std::optional<std::vector<std::string>>&)>
        prior = QVSurvivalCore::prior;
    std::function<std::set<std::string>(const std::set<std::string>&, const std::set<std::string>&,
                                        const std::set<std::string>&)>
        mergeHeldOnce = QVSurvivalCore::mergeHeldOnce;
    std::function<std::string(const std::string&, const std::string&, int)> trimmed = QVSurvivalCore::trimmed;
    std::function<std::optional<ForcedWindow>(const std::optional<std::string>&)> parseForcedWindow =
        QVSurvivalCore::parseForcedWindow;
    std::function<bool(bool, const std::string&, bool, int32_t, std::optional<int32_t>, double,
                       const std::optional<ForcedWindow>&, const std::string&, const std::string&, const std::string&)>
        forcedReading = QVSurvivalCore::forcedReading;
    std::function<bool(const std::string&, const std::string&, const std::optional<std::string>&, const std::string&,
                       const std::string&, std::optional<double>, double)>
        actHookAllowed = QVSurvivalCore::actHookAllowed;
    std::function<bool(const std::string&, const std::string&)> isOwnExtensionPath =
        QVSurvivalCore::isOwnExtensionPath;
    std::function<std::optional<std::string>(const std::optional<std::string>&, const std::string&,
                                             const std::optional<CodeHash>&, const OwnHashes&)>
        extensionServes = QVSurvivalCore::extensionServes;
    std::function<std::optional<ServingProcess>(const std::string&, const OwnHashes&, const std::vector<int32_t>&,
                                                const PathLookup&, const HashLookup&)>
        findServingExtension = QVSurvivalCore::findServingExtension;
};

// The fixed fixtures; one OK line on standard output, or the failed checks'
// names on standard error.
bool selftest();
bool selftest(const Rules& rules);
// Against a real child of `executable` (which keeps running when started
// with the single argument "hold") and the real process table.
bool liveExtensionSelftest(const std::string& executable);

} // namespace orv::QVSurvivalCore
