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

// Downloads, proves and stages the entry's bundle; its path, or UpdateError.
std::string downloadAndVerify(const Appcast& entry);

// ---- Self tests ------------------------------------------------------------------

struct SelftestFindings {
    std::vector<std::string> failures;
    std::vector<std::string> notes;
};
SelftestFindings gateSelftest();
std::vector<std::string> locationSelftest();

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
} // namespace testing

} // namespace orv::QVUpdate
