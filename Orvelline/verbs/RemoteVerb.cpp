#include "Orvelline/verbs/RemoteVerb.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Orvelline/foundation/OutsideText.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::RemoteVerb {

std::function<int32_t(const VerbCall&)> sendOverride;

std::string nameFor(const std::string& suffix) { return ORVELLINE_BUNDLE() + suffix; }
std::string replyNameFor(const std::string& request) { return request + ".outcome"; }

#define ORV_VERB_NAMES(request, reply, suffix)                               \
    const std::string& request() {                                           \
        static const std::string name = nameFor(suffix);                     \
        return name;                                                         \
    }                                                                        \
    const std::string& reply() {                                             \
        static const std::string name = replyNameFor(request());             \
        return name;                                                         \
    }
ORV_VERB_NAMES(requestName, replyName, ".placeDivider")
ORV_VERB_NAMES(collapseName, collapseReplyName, ".setCollapsed")
ORV_VERB_NAMES(rowName, rowReplyName, ".setRow")
ORV_VERB_NAMES(reseatName, reseatReplyName, ".reseatOwnItems")
ORV_VERB_NAMES(combinedName, combinedReplyName, ".setCombined")
ORV_VERB_NAMES(moduleName, moduleReplyName, ".setModule")
ORV_VERB_NAMES(readoutsName, readoutsReplyName, ".readouts")
ORV_VERB_NAMES(wifiHeroName, wifiHeroReplyName, ".wifiHero")
ORV_VERB_NAMES(bluetoothName, bluetoothReplyName, ".bluetooth")
ORV_VERB_NAMES(bluetoothRowName, bluetoothRowReplyName, ".bluetoothRow")
ORV_VERB_NAMES(wifiShowNameName, wifiShowNameReplyName, ".wifiShowName")
ORV_VERB_NAMES(wifiSwitchBandName, wifiSwitchBandReplyName, ".wifiSwitchBand")
#undef ORV_VERB_NAMES

// ---- argument table -------------------------------------------------------------

const std::vector<VerbSpec>& verbs() {
    using T = ArgType;
    using C = ArgCheck;
    static const std::vector<VerbSpec> table = {
        {".placeDivider", "place-divider", {}},
        {".setCollapsed", "collapse/expand", {{"collapsed", T::Boolean}}},
        {".setRow", "row", {{"open", T::Boolean}}},
        {".reseatOwnItems", "reseat", {}},
        {".setCombined", "combined", {{"enabled", T::Boolean}}},
        {".setModule", "module", {{"module", T::String}, {"enabled", T::Boolean}}},
        {".readouts", "readouts", {}},
        {".wifiHero", "wifi-hero", {{"png", T::String, C::PngPath}}},
        {".bluetooth", "bluetooth", {}},
        {".bluetoothRow", "bluetooth-device", {{"device", T::String}, {"connected", T::Boolean}}},
        {".wifiShowName", "wifi-show-name", {}},
        {".wifiSwitchBand", "wifi-switch-band", {{"band", T::Integer}}},
        // Its handler answers a path it will not take in the verb's own words.
        {renderLayoutSuffix, "render-layout", {{"path", T::String, C::EmptyWhenMistyped}}},
        {censusSuffix, "census", {}},
        {moveIconSuffix, "move-icon", {{"bundle", T::String, C::EmptyWhenMistyped}, {"side", T::String, C::EmptyWhenMistyped}}},
        // The verb refuses a path that is no absolute .png in its own words;
        // a row2 that is not a Boolean is refused, never taken for Row 1.
        {renderRowSuffix, "render-row", {{"path", T::String, C::EmptyWhenMistyped}, {"row2", T::Boolean}}},
        {restoreLayoutSuffix, "restore-layout", {}},
        {arrangementSuffix, "arrangement", {{"dir", T::String, C::Folder}}},
        {batterySuffix, "battery", {{"png", T::String, C::PngPath}, {"askBluetooth", T::Boolean}}},
        {layoutSyncSuffix, "layout sync", {{"action", T::String}, {"arg", T::String}}},
    };
    return table;
}

const VerbSpec* verbFor(const std::string& request) {
    for (const auto& v : verbs())
        if (nameFor(v.suffix) == request) return &v;
    return nullptr;
}

namespace {

const char* typeWord(ArgType t) {
    switch (t) {
    case ArgType::Boolean: return "a Boolean";
    case ArgType::Integer: return "an integer";
    case ArgType::String: return "a string";
    }
    return "a value";
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::optional<std::string> checkArguments(const VerbSpec& verb, const platform::Notification& request) {
    const std::string head = std::string("The ") + verb.word + " request ";
    const std::string tail = "; nothing changed.";
    for (const auto& [key, value] : request.userInfo) {
        if (key == deadlineKey) {
            if (!request.intValue(key)) return head + "has a deadline that is not a whole number" + tail;
            continue;
        }
        const ArgSpec* spec = nullptr;
        for (const auto& a : verb.args)
            if (key == a.key) spec = &a;
        if (!spec) return head + "carries \"" + key + "\", which this verb does not take" + tail;
        bool typed = false;
        switch (spec->type) {
        case ArgType::Boolean: typed = request.boolValue(key).has_value(); break;
        case ArgType::Integer: typed = request.intValue(key).has_value(); break;
        case ArgType::String: typed = request.stringValue(key).has_value(); break;
        }
        if (!typed && spec->check == ArgCheck::EmptyWhenMistyped) continue;
        if (!typed) return head + "has \"" + key + "\" that is not " + typeWord(spec->type) + tail;
        if (spec->type != ArgType::String) continue;
        const std::string text = *request.stringValue(key);
        if (text.size() > maxStringArgBytes)
            return head + "has \"" + key + "\" longer than " + std::to_string(maxStringArgBytes) + " bytes" + tail;
        if (text.find('\0') != std::string::npos) return head + "has \"" + key + "\" with a NUL character" + tail;
        if (spec->check == ArgCheck::PngPath && (text.rfind('/', 0) != 0 || !endsWith(text, ".png")))
            return head + "needs \"" + key + "\" to be an absolute path ending in .png, not \"" + text + "\"" + tail;
        if (spec->check == ArgCheck::Folder && text.rfind('/', 0) != 0)
            return head + "needs \"" + key + "\" to be an absolute folder, not \"" + text + "\"" + tail;
    }
    return std::nullopt;
}

std::string notAvailableSentence(const VerbSpec& verb) {
    return std::string("The ") + verb.word + " verb is not available in this build of Orvelline; nothing changed.";
}

// ---- application side ----------------------------------------------------------------

namespace {

struct Armed {
    platform::DistributedNotificationCenter* center = nullptr;
    std::vector<platform::ObserverToken> tokens;
    std::map<std::string, Handler> handlers;
};

Armed& armed() {
    static Armed a;
    return a;
}

// An asker that never reads would otherwise cost a log line per reply; its
// first failure says enough. The memory is bounded, so a flood of askers
// cannot grow it.
struct FailedAskers {
    std::mutex lock;
    std::set<std::string> logged;
};

FailedAskers& failedAskers() {
    static FailedAskers f;
    return f;
}

bool firstFailureFrom(const std::string& sender) {
    auto& f = failedAskers();
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.logged.count(sender)) return false;
    if (f.logged.size() >= 256) f.logged.clear();
    f.logged.insert(sender);
    return true;
}

Reply replyTo(platform::DistributedNotificationCenter& center, const platform::Notification& request) {
    auto sent = std::make_shared<bool>(false);
    return [&center, request, sent](const std::string& summary, bool landed, std::optional<bool> attempted) {
        if (*sent) return;
        *sent = true;
        platform::UserInfo info{{"summary", summary}, {"landed", landed}};
        if (attempted) info["attempted"] = *attempted;
        auto result = center.postReply(request, replyNameFor(request.name), request.objectString(), std::move(info));
        if (!result && firstFailureFrom(request.sender))
            platform::host::systemLog("Orvelline: the reply to " + request.name + " went nowhere: " + result.error +
                                      " (further replies to that asker that go nowhere are not logged)");
    };
}

void dispatch(platform::DistributedNotificationCenter& center, const VerbSpec& verb,
              const platform::Notification& request) {
    // Only an endpoint of this user's folder can be answered; acting on a
    // request nobody can hear back from would change the bar unseen.
    if (request.sender.empty()) {
        platform::host::systemLog("Orvelline: ignored a " + std::string(verb.word) +
                                  " request that came from no endpoint (pid " +
                                  std::to_string(request.senderPid) + ")");
        return;
    }
    if (const auto deadline = request.intValue(deadlineKey);
        deadline && platform::Clock::wall() * 1000 > double(*deadline)) {
        platform::host::systemLog("Orvelline: dropped a " + std::string(verb.word) +
                                  " request its asker had stopped waiting for; nothing changed");
        return;
    }
    Reply reply = replyTo(center, request);
    if (auto refusal = checkArguments(verb, request)) return reply(*refusal, false, false);
    auto& a = armed();
    auto it = a.handlers.find(request.name);
    if (it == a.handlers.end() || !it->second) return reply(notAvailableSentence(verb), false, false);
    Handler handler = it->second; // the handler may replace itself
    handler(request, std::move(reply));
}

} // namespace

void handle(const std::string& request, Handler handler) { armed().handlers[request] = std::move(handler); }

bool hasHandler(const std::string& request) {
    auto it = armed().handlers.find(request);
    return it != armed().handlers.end() && it->second;
}

Handler handlerFor(const std::string& request) {
    auto it = armed().handlers.find(request);
    return it == armed().handlers.end() ? Handler() : it->second;
}

void arm(platform::DistributedNotificationCenter& center) {
    auto& a = armed();
    if (a.center) return;
    a.center = &center;
    for (const auto& verb : verbs()) {
        const VerbSpec* v = &verb;
        a.tokens.push_back(center.addObserver(nameFor(verb.suffix), std::nullopt,
                                              [&center, v](const platform::Notification& n) { dispatch(center, *v, n); }));
    }
    // The fixed line names the family; the second says which of them this build answers.
    platform::host::systemLog("Orvelline: remote verbs armed: place-divider, collapse/expand, reseat, combined, "
                              "module, readouts, wifi-hero, wifi-show-name, wifi-switch-band, bluetooth, "
                              "bluetooth-device.");
    std::string answered;
    for (const auto& verb : verbs())
        if (hasHandler(nameFor(verb.suffix))) answered += (answered.empty() ? "" : ", ") + std::string(verb.word);
    platform::host::systemLog("Orvelline: remote verbs answered by this build: " +
                              (answered.empty() ? std::string("none") : answered) +
                              "; the others are refused as not available.");
}

bool isArmed() { return armed().center != nullptr; }

void resetForTests() {
    auto& a = armed();
    if (a.center)
        for (auto t : a.tokens) a.center->removeObserver(t);
    a = Armed{};
    auto& f = failedAskers();
    std::lock_guard<std::mutex> hold(f.lock);
    f.logged.clear();
}

// ---- command-line side ---------------------------------------------------------------------

std::string noAnswerLine(double timeout) {
    return "No answer after " + wholeText(timeout) +
           "s. Orvelline is running but did not reply; it may predate the remote verb (update it) or be "
           "mid-gesture. Nothing changed.";
}

std::string makeToken() { return platform::host::newUUID(); }

namespace {

// A summary may carry names from outside (devices, networks): their control
// and direction characters are shown escaped, never sent to the terminal.
// The summary's own line breaks stay.
void printLine(const std::string& line) {
    std::string shown;
    for (size_t start = 0;;) {
        const size_t nl = line.find('\n', start);
        shown += OutsideText::escaped(std::string_view(line).substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos) break;
        shown += '\n';
        start = nl + 1;
    }
    std::printf("%s\n", shown.c_str());
    std::fflush(stdout);
}

struct ReplySlot {
    std::optional<std::string> summary;
    bool landed = false;
};

} // namespace

int32_t sendVerb(const std::string& request, const std::string& reply, std::optional<platform::UserInfo> userInfo,
                 double timeout) {
    if (sendOverride) return sendOverride(VerbCall{request, reply, std::move(userInfo), timeout});
    using platform::DistributedNotificationCenter;
    // The holder of the app's socket, never merely a process with our bundle id.
    if (!DistributedNotificationCenter::isAppRunning(ORVELLINE_BUNDLE())) {
        printLine(notRunningLine);
        return 2;
    }
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (!center.isOpen()) {
        printLine("Orvelline could not open its notification endpoint, so nothing was asked: " + center.openError());
        return 2;
    }
    const std::string token = makeToken();
    auto slot = std::make_shared<ReplySlot>();
    auto observer = center.addObserver(reply, std::nullopt, [slot, token](const platform::Notification& n) {
        if (const auto* object = std::get_if<std::string>(&n.object); !object || *object != token) return;
        slot->summary = n.stringValue("summary").value_or(noSummaryLine);
        slot->landed = n.boolValue("landed").value_or(false);
    });
    platform::Notification note;
    note.name = request;
    note.object = token;
    if (userInfo) note.userInfo = std::move(*userInfo);
    const double deadline = platform::Clock::uptime() + timeout;
    note.userInfo[deadlineKey] = int64_t(std::llround((platform::Clock::wall() + timeout) * 1000));
    if (auto posted = center.post(note); !posted) {
        center.removeObserver(observer);
        printLine("Orvelline could not send the request, so nothing was asked: " + posted.error);
        return 2;
    }
    bool holderGone = false;
    while (!slot->summary) {
        const double now = platform::Clock::uptime();
        if (now >= deadline) break;
        platform::MainLoop::runOnce(std::min(now + 0.1, deadline));
        // An app that quit mid-request never answers: no point waiting it out.
        if (!slot->summary && !DistributedNotificationCenter::isAppRunning(ORVELLINE_BUNDLE())) {
            holderGone = true;
            platform::MainLoop::runOnce(platform::Clock::uptime()); // a reply already on its way
            break;
        }
    }
    center.removeObserver(observer);
    if (slot->summary) {
        printLine(*slot->summary);
        return slot->landed ? 0 : 1;
    }
    printLine(holderGone ? quitMidRequestLine : noAnswerLine(timeout));
    return 2;
}

// ---- senders ----------------------------------------------------------------------------------

namespace {
int32_t sendNamed(const std::string& suffix, std::optional<platform::UserInfo> info, double timeout) {
    const std::string request = nameFor(suffix);
    return sendVerb(request, replyNameFor(request), std::move(info), timeout);
}
} // namespace

int32_t send(double timeout) { return sendVerb(requestName(), replyName(), std::nullopt, timeout); }

int32_t sendCollapse(bool collapsed, double timeout) {
    return sendVerb(collapseName(), collapseReplyName(), platform::UserInfo{{"collapsed", collapsed}}, timeout);
}

int32_t sendRow(bool open, double timeout) {
    return sendVerb(rowName(), rowReplyName(), platform::UserInfo{{"open", open}}, timeout);
}

int32_t sendReseat(double timeout) { return sendVerb(reseatName(), reseatReplyName(), std::nullopt, timeout); }

int32_t sendCombined(bool enabled, double timeout) {
    return sendVerb(combinedName(), combinedReplyName(), platform::UserInfo{{"enabled", enabled}}, timeout);
}

int32_t sendModule(const std::string& module, bool enabled, double timeout) {
    return sendVerb(moduleName(), moduleReplyName(), platform::UserInfo{{"module", module}, {"enabled", enabled}},
                    timeout);
}

int32_t sendReadouts(double timeout) { return sendVerb(readoutsName(), readoutsReplyName(), std::nullopt, timeout); }

int32_t sendWiFiHero(std::optional<std::string> png, double timeout) {
    std::optional<platform::UserInfo> info;
    if (png) info = platform::UserInfo{{"png", *png}};
    return sendVerb(wifiHeroName(), wifiHeroReplyName(), std::move(info), timeout);
}

int32_t sendWiFiShowName(double timeout) {
    return sendVerb(wifiShowNameName(), wifiShowNameReplyName(), std::nullopt, timeout);
}

int32_t sendWiFiSwitchBand(std::optional<int64_t> band, double timeout) {
    std::optional<platform::UserInfo> info;
    if (band) info = platform::UserInfo{{"band", *band}};
    return sendVerb(wifiSwitchBandName(), wifiSwitchBandReplyName(), std::move(info), timeout);
}

int32_t sendBluetooth(double timeout) {
    return sendVerb(bluetoothName(), bluetoothReplyName(), std::nullopt, timeout);
}

int32_t sendBluetoothDevice(const std::string& device, bool connect, double timeout) {
    return sendVerb(bluetoothRowName(), bluetoothRowReplyName(),
                    platform::UserInfo{{"device", device}, {"connected", connect}}, timeout);
}

int32_t sendRenderLayout(const std::string& path, double timeout) {
    return sendNamed(renderLayoutSuffix, platform::UserInfo{{"path", path}}, timeout);
}

int32_t sendRenderRow(const std::string& path, bool row2, double timeout) {
    return sendNamed(renderRowSuffix, platform::UserInfo{{"path", path}, {"row2", row2}}, timeout);
}

int32_t sendArrangement(std::optional<std::string> dir, double timeout) {
    std::optional<platform::UserInfo> info;
    if (dir) info = platform::UserInfo{{"dir", *dir}};
    return sendNamed(arrangementSuffix, std::move(info), timeout);
}

int32_t sendBattery(std::optional<std::string> png, bool askBluetooth, double timeout) {
    std::optional<platform::UserInfo> info;
    if (png || askBluetooth) info = platform::UserInfo{};
    if (png) (*info)["png"] = *png;
    if (askBluetooth) (*info)["askBluetooth"] = true;
    return sendNamed(batterySuffix, std::move(info), timeout);
}

namespace {
// The census and restore-layout senders differ only in their names.
int32_t sendBare(const char* suffix, double timeout) { return sendNamed(suffix, std::nullopt, timeout); }
} // namespace

int32_t sendCensus(double timeout) { return sendBare(censusSuffix, timeout); }
int32_t sendRestoreLayout(double timeout) { return sendBare(restoreLayoutSuffix, timeout); }

int32_t sendLayoutSync(const std::string& action, const std::string& arg, double timeout) {
    return sendNamed(layoutSyncSuffix, platform::UserInfo{{"action", action}, {"arg", arg}}, timeout);
}

} // namespace orv::RemoteVerb
