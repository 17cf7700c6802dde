#pragma once
// The self-updater, part one: configuration, the person's update switches,
// the hooks through which the app hears of update events, the trace log,
// the update feed and version rules, and the gate every downloaded update
// passes before it may be installed.
//
// `QVUpdate` is a namespace of free functions and hook variables. Hooks are
// assigned on the main thread during launch; switches may be read and
// written from any thread. The feed fetch and the gate block their caller
// and never run on the main thread of the app.
//
// The service address and the trusted team come from the bundle's Info
// ("QVUpdateFeedBase", "QVUpdateTeamID"), never from user defaults: any
// process of the person can write a preference, and these two decide where
// the app looks for code and whose code it trusts.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Defaults;
}
namespace platform::net {
struct HttpRequest;
struct HttpResult;
} // namespace platform::net

namespace orv::QVUpdate {

// ---- Configuration ----------------------------------------------------------

std::string feedBase(); // https, no trailing slash
std::string teamID();   // the only signer whose downloads are accepted
// The product's folder in the feed; empty means the updater is off.
extern std::string appKey;
// The running bundle's Info "QVUpdateFeedKey"; "orvelline" when it is
// missing or not a string (an empty string switches the updater off).
std::string feedKeyFromInfo();
extern double checkInterval; // seconds

// ---- The store and the switches --------------------------------------------

inline constexpr const char* kAutoCheck = "QVUpdateAutoCheck";
inline constexpr const char* kAutoDownload = "QVUpdateAutoDownload";
inline constexpr const char* kAutoInstall = "QVUpdateAutoInstall";
inline constexpr const char* kSilentWhenActive = "QVUpdateSilentWhenActive";
inline constexpr const char* kLastCheck = "QVUpdateLastCheck";
inline constexpr const char* kJustUpdatedTo = "QVUpdateJustUpdatedTo";
inline constexpr const char* kJustUpdatedAt = "QVUpdateJustUpdatedAt";
inline constexpr const char* kSwapFailVersion = "QVUpdateSwapFailVersion";
inline constexpr const char* kSwapFailCount = "QVUpdateSwapFailCount";
// The release the gate last refused: version, build, url, sha256 and reason.
inline constexpr const char* kRefusedRelease = "QVUpdateRefusedRelease";

// The suite named by "QUELMAR_CAPTURE_DEFAULTS_SUITE" when it can be opened,
// else the standard store; chosen once per process.
platform::Defaults& qvStore();
platform::Defaults& defaults();

bool autoCheck();
void setAutoCheck(bool on);
bool autoDownload();
void setAutoDownload(bool on);
bool autoInstall();
void setAutoInstall(bool on);
bool silentWhenActive();
// A reading the self test holds (none: the stored switch again).
void holdSilentWhenActiveForSelftest(std::optional<bool> on);
void setSilentWhenActive(bool on);
bool fullyAutomatic();
void setFullyAutomatic(bool on); // three writes, three policy reports
bool installsWithoutAsking();

bool asksBeforeInstall(bool interactive, bool silent, bool autoInstall);
bool relaunchesInFront(bool interactive, bool silent, bool autoInstall);
bool announcesHeldUpdate(bool silent, bool autoInstall);
bool liveWorkGateApplies(bool interactive, bool silent, bool autoInstall);

// ---- Hooks -----------------------------------------------------------------

extern std::function<bool()> autoEnabled;                     // default: autoCheck()
extern std::function<void(const std::string&)> onStatus;      // main queue
extern std::function<void(const std::string&)> onPendingUpdate;
extern std::function<void()> onPolicyChanged;
extern std::function<bool()> shouldDeferInstall;              // check queue
extern std::function<void(const std::string&)> onJustUpdated;
extern std::function<void(const std::string&)> onNewerBuildInstalled;
// Empty: a plain alert.
extern std::function<void(const std::string& title, const std::string& body)> presentNotice;
extern std::function<bool(const std::string& title, const std::string& body, const std::string& confirm,
                          const std::string& cancel)>
    presentConfirm;

// The live-work hook: assigning it, or writing `holdsNoLiveWork`, declares
// the host's live work for good.
bool mustNotInstallNow();
void setMustNotInstallNow(std::function<bool()> hook);
bool holdsNoLiveWork();
void setHoldsNoLiveWork(bool value);
bool liveWorkDeclared();

std::string backgroundCheckNotification();
std::optional<double> lastCheckDate(); // seconds since 1970

// True when the copy at `bundlePath` may be replaced by an update.
bool installsInPlace(const std::string& bundlePath, const std::string& home);
bool installsInPlace(const std::string& bundlePath);

// ---- Trace log ---------------------------------------------------------------

// One line to the system log ("[QVUpdate] ...") and to the updater log.
void trace(const std::string& message);
std::string logPath();
void setLogPath(const std::string& path);
// "3:07pm" in the person's locale.
std::string timeStamp();
void onPolicyChange();

// ---- Feed and versions ---------------------------------------------------------

struct Appcast {
    std::string version;
    int64_t build = 0;
    std::string url; // https (the gate self test's own archives aside)
    std::string sha256;
    std::optional<std::string> minMacOS;
    std::optional<std::string> notes;
    std::optional<std::string> notesURL;
    bool critical = false;
    std::optional<double> published; // seconds since 1970
};

// One feed document; nothing when it is not an acceptable entry.
std::optional<Appcast> decodeAppcast(std::string_view body);
std::optional<Appcast> fetchAppcast();
// Blocks up to the request's time-out + 2 s; the body of a 200 answer.
std::optional<std::string> syncFetch(const platform::net::HttpRequest& request);

struct CopyVersion {
    std::string version;
    int64_t build = 0;
    friend bool operator==(const CopyVersion&, const CopyVersion&) = default;
};
CopyVersion currentVersion();
std::string currentVersionString();
std::optional<CopyVersion> diskVersion();

enum class Ordering { Ascending = -1, Same = 0, Descending = 1 };
Ordering compareVersions(const std::string& a, const std::string& b);
// The feed entry is newer than the copy: a higher version, or the same with a higher build.
bool isNewer(const Appcast& entry, const CopyVersion& copy);
bool osAtLeast(const std::string& version);
std::string appDisplayName();
// Optional sign, digits only.
std::optional<int64_t> parseDecimal(std::string_view text);

// ---- The gate ------------------------------------------------------------------

// Failures of the updater: domain "QVUpdate", code 1.
struct UpdateError : std::runtime_error {
    using std::runtime_error::runtime_error;
    static constexpr const char* domain = "QVUpdate";
    static constexpr int code = 1;
};
[[noreturn]] void err(const std::string& description);

// The bundle an update replaces; absent: the running application's.
std::optional<std::string> targetBundlePath();
void setTargetBundlePath(std::optional<std::string> path);
// The running application's bundle (absent outside one).
std::optional<std::string> runningBundlePath();

struct ToolRun {
    bool ok = false;
    std::string out; // standard output and error together
};
// Runs a macOS tool through the tool table, bounded at 300 s.
ToolRun run(const std::string& path, const std::vector<std::string>& args);

enum class SignerCheck { Signed, InvalidSignature, OtherSigner };
// A verified signature, then one whole line "TeamIdentifier=<team>" of
// `codesign -dv`.
SignerCheck signedByMakersTeam(const std::string& bundle, const std::string& team);

// `--exchange-bundles <a> <b>`: swaps two bundle folders in one step, so
// each path names a whole bundle at every moment. 0 done, 2 the volume has no
// such step (the caller then renames twice), 1 failed; a line on stderr.
int exchangeBundlesCommand(const std::vector<std::string>& args);
// A swap cut off between its two renames leaves only `<target>.old`: put
// it back. True when it did.
bool repairCutOffSwap(const std::string& target);

// Downloads, proves and stages the entry's bundle; its path, or UpdateError.
// A failed run removes its work folder.
std::string downloadAndVerify(const Appcast& entry);
// The process that holds a work folder from now on (the swap shim takes it over).
void markWorkFolderOwner(const std::string& work, long pid);
// Removes this person's work folders of `appKey` that no live process holds
// (one without an owner once it is a minute old); how many went.
int sweepWorkFolders();

// ---- The check queue and failures ------------------------------------------------

// The serial queue every check, held retry and install-now swap runs on
// ("qv.update", utility).
void onUpdateQueue(std::function<void()> work);
// The timer's id (MainLoop::cancel takes it back).
uint64_t onUpdateQueueAfter(double seconds, std::function<void()> work);

// A failure of the network itself (not an answer of the service).
struct NetworkError : UpdateError {
    using UpdateError::UpdateError;
};
// The sentence a person sees for a failed download or install.
std::string plainFailure(const std::exception& error);

// ---- The check cycle ---------------------------------------------------------------

// Once at launch, on the main thread, after the launch values and hooks:
// settles the previous swap, observes the check request from other
// processes and schedules the automatic checks (20 s, then every
// `checkInterval`). Leaves the updater off without an app key, with
// QV_UPDATE_OFF=1 or for a copy that is not at an installable location.
void start();
// Starts a check on the check queue unless one is refused; true when it
// was admitted. `interactive`: a person asked (notices answer them).
bool checkNow(bool interactive);
// An automatic check when the last one is at least that old.
void checkIfStale(double olderThan = 600);
bool isChecking();

// ---- The pending update ------------------------------------------------------------

bool hasPendingUpdate();
std::optional<std::string> pendingUpdateVersion();
std::optional<std::string> pendingUpdateNotes();
std::optional<std::string> pendingUpdateNotesURL();
bool pendingUpdateIsCritical();
bool isLiveWorkRetryArmed();

inline constexpr int maxHeldInstallFailures = 3;
extern double liveWorkRetryInterval; // seconds, 300

enum class HeldRetry { stop, wait, install };
HeldRetry heldRetry(bool pending, bool autoInstall, bool holds);
// False when the person chose silent installs; else `shouldDeferInstall()`.
bool courtesyHolds();
// Schedules one held-install retry; a second call while one waits does nothing.
void armLiveWorkRetry();
// The update card's install button: at once, relaunching in front.
void installPendingNow();
// The quit path: installs a pending update without relaunch.
void installPendingOnQuitIfAny();
// The same off the main thread, then `then` on the main queue (at once when
// nothing is pending).
void installPendingOnQuitThen(std::function<void()> then);

// ---- The swap ------------------------------------------------------------------------

// The process whose exit the shim waits for; absent: this process.
std::optional<int32_t> targetPID();
void setTargetPID(std::optional<int32_t> pid);
// A launchd label restarted after a swap without relaunch; empty: none.
extern std::string headlessRestartLabel;
// First arguments that mark a process of the bundle's executable as a child
// role of the app rather than a running copy.
extern std::vector<std::string> copyCheckIgnoresArgs;

// One literal shell word: 'text', each ' written as '\''.
std::string shellQuote(const std::string& text);

// Checks the target and the staged bundle, starts the swap shim detached,
// records the swap and, with `relaunch`, quits the app. UpdateError.
void swapAndRelaunch(const std::string& staged, bool relaunch, bool foreground,
                     const std::optional<std::string>& markVersion);
// The shim's `running` shell function for a list of role arguments.
std::string shimRunningFunction(const std::vector<std::string>& ignoring);
// Quits and reopens into a newer build another installer put on disk.
void relaunchIntoInstalledBuild(bool foreground);
// Ends the app so that a spawned swap can replace it (main thread).
void terminateForUpdate();

// ---- Headless ----------------------------------------------------------------------------

// One whole update from a command line, printed line by line; its exit
// code (0 handed over or nothing newer, 1 failed, 2 not checked, 3 macOS
// too old, 4 not now). The run must be its process's only work.
int runHeadlessUpdate(bool launchIfNotRunning);
// The same, ending the process with that code.
[[noreturn]] void runHeadlessUpdateAndExit(bool launchIfNotRunning);
std::optional<int32_t> headlessTarget(const std::vector<int32_t>& running, int32_t me);
// A pretend pending update, for looking at the card and the menus.
void _devStagePreview(const std::string& version, const std::optional<std::string>& notes,
                      const std::optional<std::string>& notesURL, bool critical);

// ---- Self tests ------------------------------------------------------------------

struct SelftestFindings {
    std::vector<std::string> failures;
    std::vector<std::string> notes;
};
SelftestFindings gateSelftest();
std::vector<std::string> locationSelftest();
SelftestFindings copyCheckSelftest();

// ---- Tests only ------------------------------------------------------------------
namespace testing {
void setFeedBase(std::optional<std::string> base);
void setTeamID(std::optional<std::string> team);
// The running bundle (also forgets the version read from it).
void setRunningBundle(std::optional<std::string> bundle);
using Sender = std::function<void(platform::net::HttpRequest, std::function<void(platform::net::HttpResult)>)>;
void setSender(Sender sender); // empty: the HTTP client
// Waits until every traced line is in the file.
void flushTrace();
// The work folder the calling thread's last gate run made.
std::string lastWorkFolder();
// Hooks, live-work declaration and settings back to a fresh process's.
void reset();
// The swap script for a plan, as swapAndRelaunch builds it.
struct ShimPlan {
    int pid = 0;
    std::string target;  // DP
    std::string staged;
    std::string targetID; // empty when none
    bool relaunch = false;
    bool foreground = false;
    std::string restartLabel;
    // Shortened waits for tests: exit polls (600 x 0.3 s), lock seconds
    // (1800), seconds after each accepted open (10).
    int exitTries = 600;
    int lockSeconds = 1800;
    int openWaitSeconds = 10;
    // The program that exchanges the bundles (`--exchange-bundles`); empty:
    // this process's executable.
    std::string exchanger;
    // Tests only: the shim kills itself at this step of the swap (0: never).
    int killAtStep = 0;
};
std::string shimScript(const ShimPlan& plan);
// The checked copy wait handed to the script ("60" unless 1 to 5 digits).
std::string copyWaitArgument(const char* value);
// Waits the next swapAndRelaunch gives its shim (tests).
void setShimWaits(int exitTries, int lockSeconds, int openWaitSeconds);
// Whether the repeating automatic check is scheduled.
bool cycleScheduled();
// The held-install failures counted so far.
int heldInstallFailures();
// What the last swapAndRelaunch handed over (empty when none).
std::string lastShimScript();
} // namespace testing

} // namespace orv::QVUpdate
