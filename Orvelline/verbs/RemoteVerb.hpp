#pragma once
// Remote verbs: a command-line run asks the running application to act and
// waits for its answer. A request and its reply are distributed
// notifications tied together by a token; the reply goes back to the asking
// endpoint only. The running application is whoever holds the app's socket.
//
// Application side: arm() observes every verb's request name once. Each verb's
// handler is registered by the component that owns its subject (handle());
// a verb with no handler in this build is refused at once, never left to time
// out. Arguments are checked against the verb's table before any handler runs.
//
// Command-line side: the send... operations build the request and hand it to
// sendVerb(), which prints one line and returns the exit status: 0 replied
// and landed, 1 replied and did not land, 2 not running or no answer in time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/notify/DistributedNotificationCenter.hpp"

namespace orv::RemoteVerb {

// Names: the bundle identifier followed by the suffix; a reply name is its
// request name followed by ".outcome".
std::string nameFor(const std::string& suffix);
std::string replyNameFor(const std::string& requestName);

const std::string& requestName();      // ".placeDivider"
const std::string& replyName();
const std::string& collapseName();     // ".setCollapsed"
const std::string& collapseReplyName();
const std::string& rowName();          // ".setRow"
const std::string& rowReplyName();
const std::string& reseatName();       // ".reseatOwnItems"
const std::string& reseatReplyName();
const std::string& combinedName();     // ".setCombined"
const std::string& combinedReplyName();
const std::string& moduleName();       // ".setModule"
const std::string& moduleReplyName();
const std::string& readoutsName();     // ".readouts"
const std::string& readoutsReplyName();
const std::string& wifiHeroName();     // ".wifiHero"
const std::string& wifiHeroReplyName();
const std::string& bluetoothName();    // ".bluetooth"
const std::string& bluetoothReplyName();
const std::string& bluetoothRowName(); // ".bluetoothRow"
const std::string& bluetoothRowReplyName();
const std::string& wifiShowNameName(); // ".wifiShowName"
const std::string& wifiShowNameReplyName();
const std::string& wifiSwitchBandName(); // ".wifiSwitchBand"
const std::string& wifiSwitchBandReplyName();

// The request suffixes of the verbs other components answer.
inline constexpr const char* renderLayoutSuffix = ".renderLayout";
inline constexpr const char* censusSuffix = ".census";
inline constexpr const char* moveIconSuffix = ".moveIcon";
inline constexpr const char* renderRowSuffix = ".renderRow";
inline constexpr const char* restoreLayoutSuffix = ".restoreLayout";
inline constexpr const char* arrangementSuffix = ".arrangement";
inline constexpr const char* batterySuffix = ".battery";
inline constexpr const char* layoutSyncSuffix = ".layoutSync";

// ---- the wire's argument table ------------------------------------------------

enum class ArgType { Boolean, Integer, String };
// How a string argument is judged before the handler runs.
enum class ArgCheck {
    None,
    PngPath,  // absolute, ends in ".png"
    Folder,   // absolute
    // A value of another type reads as empty: the handler's own refusal answers it.
    EmptyWhenMistyped,
};

struct ArgSpec {
    const char* key;
    ArgType type;
    ArgCheck check = ArgCheck::None;
};

struct VerbSpec {
    const char* suffix;  // ".setCollapsed"
    const char* word;    // how sentences name the verb
    std::vector<ArgSpec> args;
};

// Every verb of the wire, in arming order.
const std::vector<VerbSpec>& verbs();
const VerbSpec* verbFor(const std::string& requestName);

inline constexpr size_t maxStringArgBytes = 4096;
// Every request carries the moment its asker stops waiting (milliseconds
// since 1970, on the shared clock): the app drops one it comes to later, so a
// stalled app never carries out what the asker was told did not happen.
inline constexpr const char* deadlineKey = "deadlineMs";

// Nothing when the arguments fit the verb's table; else the refusal sentence.
std::optional<std::string> checkArguments(const VerbSpec& verb, const platform::Notification& request);

// ---- application side -------------------------------------------------------------

// Answers one request, once: later calls are ignored. `attempted` absent
// leaves the key out of the reply.
using Reply = std::function<void(const std::string& summary, bool landed, std::optional<bool> attempted)>;
using Handler = std::function<void(const platform::Notification& request, Reply reply)>;

// Registers (or replaces) the handler of a request name.
void handle(const std::string& requestName, Handler handler);
bool hasHandler(const std::string& requestName);
// The registered handler, empty when there is none.
Handler handlerFor(const std::string& requestName);

// Observes every verb's request name once on `center`; a second call does nothing.
void arm(platform::DistributedNotificationCenter& center = platform::DistributedNotificationCenter::defaultCenter());
bool isArmed();

// The refusal of a verb this build does not answer.
std::string notAvailableSentence(const VerbSpec& verb);

// Readings travel as JSON text with sorted keys inside the summary.
inline constexpr const char* unwritableReading = R"({"error":"the reading could not be written as JSON"})";

// Tests: removes the observers and every handler, and forgets which askers
// a reply already failed to reach.
void resetForTests();

// ---- command-line side ----------------------------------------------------------------

inline constexpr const char* notRunningLine =
    "Orvelline is not running, so there is no app to act. Open Orvelline and try again.";
inline constexpr const char* noSummaryLine = "(no summary in the reply)";
// The app let go of its socket while the request was in hand: it may have
// acted in part (a reseat restores seats first), so nothing is promised.
inline constexpr const char* quitMidRequestLine =
    "Orvelline is not running: it quit before it answered, so part of the request may already have been carried "
    "out. Open Orvelline and check.";
std::string noAnswerLine(double timeout);

// What a sender hands to the wire.
struct VerbCall {
    std::string request;
    std::string reply;
    std::optional<platform::UserInfo> userInfo;
    double timeout = 0;
};

// Finds the running application, posts the request with a fresh token, waits
// for the matching reply or the time-out, prints one line, returns 0, 1 or 2.
int32_t sendVerb(const std::string& request, const std::string& reply,
                 std::optional<platform::UserInfo> userInfo, double timeout);

// Tests: when set, senders hand their call here instead of the wire.
extern std::function<int32_t(const VerbCall&)> sendOverride;

// A fresh token: the upper-case text of a random UUID.
std::string makeToken();

int32_t send(double timeout = 45);
int32_t sendCollapse(bool collapsed, double timeout = 30);
int32_t sendRow(bool open, double timeout = 10);
int32_t sendReseat(double timeout = 30);
int32_t sendCombined(bool enabled, double timeout = 30);
int32_t sendModule(const std::string& module, bool enabled, double timeout = 15);
int32_t sendReadouts(double timeout = 10);
int32_t sendWiFiHero(std::optional<std::string> png, double timeout = 10);
int32_t sendWiFiShowName(double timeout = 10);
int32_t sendWiFiSwitchBand(std::optional<int64_t> band, double timeout = 75);
int32_t sendBluetooth(double timeout = 20);
int32_t sendBluetoothDevice(const std::string& device, bool connect, double timeout = 50);
int32_t sendRenderLayout(const std::string& path, double timeout = 60);
int32_t sendRenderRow(const std::string& path, bool row2, double timeout = 60);
int32_t sendArrangement(std::optional<std::string> dir, double timeout = 60);
int32_t sendBattery(std::optional<std::string> png, bool askBluetooth = false, double timeout = 20);
int32_t sendCensus(double timeout = 30);
int32_t sendRestoreLayout(double timeout = 90);
int32_t sendLayoutSync(const std::string& action, const std::string& arg = "", double timeout = 45);

} // namespace orv::RemoteVerb
