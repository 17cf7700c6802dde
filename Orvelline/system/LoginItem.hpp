#pragma once
// The installed identity (the two install paths and the canonical bundle
// identifier) and the judging of macOS's login records against it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace orv::LoginItem {

inline constexpr const char* canonicalBundleID = "com.zentrova.orvelline";
inline constexpr const char* btmDir = "/private/var/db/com.apple.backgroundtaskmanagement";

// "/Applications/Orvelline.app" and the home's "Applications/Orvelline.app",
// compared as exact strings.
const std::vector<std::string>& installedPaths();

// One app record of the background-task database.
struct BTMRecord {
    std::string bundleID;
    std::string path; // no "file://", no trailing "/"
    bool enabled = false;
    friend bool operator==(const BTMRecord&, const BTMRecord&) = default;
};

struct RecordVerdict {
    enum class Kind { foreign, dangling, healthy };
    Kind kind = Kind::healthy;
    std::string path; // empty for healthy
    friend bool operator==(const RecordVerdict&, const RecordVerdict&) = default;
};

// The running copy: its bundle's Mac spelling (the gate's `runningPath`)
// and its Info.plist's identifier.
std::string bundlePath();
std::optional<std::string> bundleIdentifier();
// Tests: stand for a copy at a Mac path with an identifier (the gate judges
// that path too); absent: the real copy again.
struct RunningCopy {
    std::string path;
    std::optional<std::string> identifier;
};
void setRunningCopyForTests(const std::optional<RunningCopy>& copy);

// The running copy (its Mac spelling) sits at an installed path and carries
// the canonical identifier.
bool isRegistrableIdentity();
// The installed path the running copy sits at, else the first.
std::string installedPath();
// The database file to read among the folder's names: this account's own
// when a name carries its UUID (any case), else the last ".btm" name.
std::optional<std::string> pickDatabase(const std::vector<std::string>& names,
                                        const std::optional<std::string>& userUUID);
// The account's UUID, upper case with hyphens; none when the account has none.
std::optional<std::string> userUUID();
// The "$objects" list of the picked database; empty when anything along the
// way fails (no Full Disk Access, no file, a damaged or foreign file).
std::vector<platform::Value> btmObjects();
// The app records among the objects, in list order. References are followed
// when they point inside the list; one at or beyond its end stays a
// reference (neither a number, a text nor a dictionary).
std::vector<BTMRecord> btmRecords(const std::vector<platform::Value>& objects);
// Every "file://" text of the database that names a copy of the app, as a
// path, in list order, duplicates kept.
std::vector<std::string> recordedPaths();
std::vector<std::string> recordedPaths(const std::vector<platform::Value>& objects);

RecordVerdict recordVerdict(const std::string& path, bool exists);
// The fault among the recorded paths: the first foreign copy at once, else
// the first missing one; none when healthy or unreadable.
std::optional<RecordVerdict> registrationFault();
std::optional<RecordVerdict> registrationFault(const std::vector<std::string>& paths);
// The path of a dangling fault.
std::optional<std::string> danglingRegistration();
// Whether a copy is at a recorded (Mac) path.
bool copyExists(const std::string& macPath);
// The first enabled row of the former product's identifier at an installed
// path: the second entry macOS lists under Open at Login.
std::optional<BTMRecord> legacyDuplicate(const std::vector<BTMRecord>& records);

// ---- Open at login ------------------------------------------------------------

// What the person reads about open at login.
enum class State { on, off, needsApproval, dangling, unavailable, trouble };
// The raw value is the case's name; a state is made only from those six.
const char* rawValue(State s);
std::optional<State> stateFromRaw(const std::string& raw);
// A state and the one sentence that explains it.
using Answer = std::pair<State, std::string>;

inline constexpr const char* errorDomain = "Orvelline.LoginItem";
// kNoServiceObject: the service handed back no object for the app.
inline constexpr int kNotAnswering = -1, kRefusedByGate = -2, kNoServiceObject = -3;
struct Error {
    std::string domain;
    int code = 0;
    std::string description;
};

// The service's status for the app, awaited at most `deadline` seconds;
// none when it did not answer in time (its late answer is dropped).
std::optional<int> daemonStatus(double deadline = 3);
// Registers (true) or unregisters the app, awaited at most `deadline`
// seconds; none when done.
std::optional<Error> daemonSet(bool registerIt, double deadline = 5);
// Read on demand, never cached; blocks up to 3 s on a hung service.
Answer state();
// Why a registration is dangling, for the note beside the sentence.
enum class DanglingCause { missingCopy, buildCopy, formerRow };
// The same, with the cause written to `cause` when dangling.
Answer state(DanglingCause* cause);
bool isEnabled();
// Blocks up to 8 s on a hung service.
Answer set(bool enabled);

// ---- The doctor and the startup command ------------------------------------------

// A swap of the installed bundle cut off between its two renames leaves only
// `<install path>.old`: puts it back at the given local path, true when it
// did. The swap belongs to the updater, above this library; the app wires it
// (empty: nothing is put back).
extern std::function<bool(const std::string& localPath)> putBackCutOffSwap;
// At launch, before the records are judged: each install path that is
// missing gets a lone `.old` beside it put back; how many were.
int repairCutOffInstalls();
// At launch, a copy that is not the installed identity withdraws its own
// enabled registration (main thread, up to 3 s).
void selfHealForeignRegistration();
// At launch, the installed copy asks the foreign copies named in the login
// records to retire their records; the slow work runs in the background.
void retireForeignRecords();
// A valid, unmodified signature of the maker's team (codesign's requirement check).
bool signedByOurTeam(const std::string& bundlePath);
// Off and on until the records no longer name a missing copy: three tries, 1.5 s apart.
Answer repair();
// `--startup [status|on|off|repair]`: the exit code.
int32_t runCLI(const std::vector<std::string>& args);
// The checks of the login-item area, each given to `check` with its label.
void selfTest(const std::function<void(const std::string& label, bool pass)>& check);

} // namespace orv::LoginItem
