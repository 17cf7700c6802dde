#pragma once
// The updater's configuration, the person's update switches, the hooks
// through which the app hears of update events, and the trace log
// (Switches.cpp). Hooks are assigned on the main thread during launch;
// switches may be read and written from any thread.
#include <functional>
#include <optional>
#include <string>

namespace platform {
class Defaults;
}

namespace orv::QVUpdate {

// ---- Configuration

std::string feedBase(); // https, no trailing slash
std::string teamID();   // the only signer whose downloads are accepted
// The product's folder in the feed; empty means the updater is off.
extern std::string appKey;
// The running bundle's Info "QVUpdateFeedKey"; "orvelline" when it is
// missing or not a string (an empty string switches the updater off).
std::string feedKeyFromInfo();
extern double checkInterval; // seconds

// ---- The store and the switches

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

// ---- Hooks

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

// ---- Trace log

// One line to the system log ("[QVUpdate] ...") and to the updater log.
void trace(const std::string& message);
std::string logPath();
void setLogPath(const std::string& path);
// "3:07pm" in the person's locale.
std::string timeStamp();
void onPolicyChange();

namespace testing {
void setFeedBase(std::optional<std::string> base);
void setTeamID(std::optional<std::string> team);
// Waits until every traced line is in the file.
void flushTrace();
// Hooks, live-work declaration and settings back to a fresh process's
// (`reset` in Cycle.hpp also puts the rest of the updater back).
void resetSwitches();
} // namespace testing

} // namespace orv::QVUpdate
