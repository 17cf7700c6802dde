#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/CensusServices.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/RunningApps.hpp"
#include "platform/accessibility/Accessibility.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::Permissions {

namespace ax = platform::ax;

std::function<int()> glyphCountSource;
std::function<void()> rearmDragTap;

namespace {

struct Cached {
    bool answer = false;
    double at = 0; // monotonic seconds
};

// The gate is asked from the main thread and from background walks alike.
std::mutex stateMu;          // guards gCached and gLastAnswered
std::optional<Cached> gCached;
int gLastAnswered = 0;
std::mutex probeMu;          // one probe at a time; waiters reuse its answer

std::optional<std::string> runningBundleId() {
    if (!platform::host::bundlePath()) return std::nullopt;
    auto id = platform::host::infoString("CFBundleIdentifier");
    if (!id || id->empty()) return std::nullopt;
    return id;
}

std::optional<bool> fresh(double now) {
    std::lock_guard lk(stateMu);
    if (gCached && now - gCached->at < cacheSeconds) return gCached->answer;
    return std::nullopt;
}

void store(bool answer) {
    std::lock_guard lk(stateMu);
    gCached = Cached{answer, platform::Clock::uptime()};
}

} // namespace

int lastAnswered() {
    std::lock_guard lk(stateMu);
    return gLastAnswered;
}

bool canReadOtherMenuBars() {
    if (!ax::isProcessTrusted()) return false;
    const int self = platform::host::pid();
    std::vector<RunningApps::App> apps = RunningApps::list();
    const int first = lastAnswered();
    std::stable_partition(apps.begin(), apps.end(), [&](const RunningApps::App& a) { return a.pid == first; });
    int counted = 0;
    for (const auto& app : apps) {
        if (app.pid == self || app.pid < 1) continue;
        if (app.policy == platform::ws::Policy::Prohibited && !app.bundleId) continue;
        ax::Element element = ax::Element::application(app.pid);
        ax::setMessagingTimeout(element, Census::perAppTimeout);
        ax::AttrValue value;
        const ax::Error error = ax::copyAttributeValue(element, "AXExtrasMenuBar", value);
        if (error == ax::Error::NotImplemented) continue;
        if (error == ax::Error::APIDisabled) return false;
        if (error == ax::Error::Success) {
            if (auto* bar = std::get_if<ax::Element>(&value); bar && *bar) {
                ax::Element extras = *bar;
                ax::setMessagingTimeout(extras, Census::perAppTimeout);
                ax::AttrValue children;
                if (ax::copyAttributeValue(extras, "AXChildren", children) == ax::Error::Success) {
                    if (auto* list = std::get_if<ax::ElementList>(&children); list && !list->empty()) {
                        std::lock_guard lk(stateMu);
                        gLastAnswered = app.pid;
                        return true;
                    }
                }
            }
        }
        if (++counted > probeLimit) return false;
    }
    return false;
}

bool canListIcons() {
    if (auto answer = fresh(platform::Clock::uptime())) return *answer;
    std::lock_guard probing(probeMu);
    // Another thread may have probed while this one waited.
    if (auto answer = fresh(platform::Clock::uptime())) return *answer;
    const bool answer = canReadOtherMenuBars();
    store(answer);
    return answer;
}

void invalidate() {
    std::lock_guard lk(stateMu);
    gCached.reset();
}

int glyphCount() { return glyphCountSource ? glyphCountSource() : 0; }

std::string path() { return SUPPORT_DIR + "/permissions.json"; }

std::string encode(const State& s) {
    nlohmann::ordered_json j;
    j["bundleID"] = s.bundleID;
    j["checkbox"] = s.checkbox;
    j["capability"] = s.capability;
    j["itemsVisible"] = s.itemsVisible;
    j["screenCheckbox"] = s.screenCheckbox;
    j["screenCapability"] = s.screenCapability;
    j["glyphsCached"] = s.glyphsCached;
    j["updatedAt"] = s.updatedAt;
    j["note"] = s.note;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {
// A count as stored; anything but a whole number in range is a damaged file.
struct BadCount {};
int count(const nlohmann::json& v) {
    if (!v.is_number_integer()) throw BadCount{};
    const auto n = v.get<int64_t>();
    if (n < 0 || n > 1'000'000) throw BadCount{};
    return int(n);
}
} // namespace

std::optional<State> decode(const std::string& text) {
    auto j = platform::jsonio::parseBounded(text);
    if (!j.is_object()) return std::nullopt;
    try {
        State s;
        s.bundleID = j.at("bundleID").get<std::string>();
        s.checkbox = j.at("checkbox").get<bool>();
        s.capability = j.at("capability").get<bool>();
        s.itemsVisible = count(j.at("itemsVisible"));
        s.screenCheckbox = j.at("screenCheckbox").get<bool>();
        s.screenCapability = j.at("screenCapability").get<bool>();
        s.glyphsCached = count(j.at("glyphsCached"));
        s.updatedAt = j.at("updatedAt").get<std::string>();
        s.note = j.at("note").get<std::string>();
        return s;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const BadCount&) {
        return std::nullopt;
    }
}

State refresh(std::optional<int> itemsVisible) {
    invalidate();
    State s;
    s.capability = canListIcons();
    s.checkbox = ax::isProcessTrusted();
    s.screenCheckbox = platform::privacy::screenCaptureAllowed();
    const std::optional<bool> lastCapture =
        CensusServices::lastCaptureOK ? CensusServices::lastCaptureOK() : std::nullopt;
    s.screenCapability = lastCapture.value_or(false);

    if (s.checkbox == s.capability) {
        s.note = "Accessibility: checkbox and capability agree";
    } else {
        s.note = std::string("Accessibility DISAGREE: the list says ") + (s.checkbox ? "true" : "false") +
                 " and the live probe says " + (s.capability ? "true" : "false") + ". " +
                 "The probe is the one that decides what the app can do.";
    }
    if (!s.screenCheckbox) {
        s.note += " Screen Recording is not ticked, so real item glyphs stay off and Orvelline falls back to app logos.";
    } else if (!lastCapture) {
        s.note += " Screen Recording READS ticked but NOTHING HAS VALIDATED IT, so the tick is unproven. If glyphs are "
                  "empty, check that the ticked row belongs to THIS bundle id (" +
                  runningBundleId().value_or("unknown") +
                  "): a retired id keeps its own grant and the live app inherits none of it.";
    } else if (!*lastCapture) {
        s.note += " Screen Recording is ticked but the capture came back blank; macOS applies that grant at the app's "
                  "next launch, so a relaunch is the fix.";
    }

    s.bundleID = runningBundleId().value_or(ORVELLINE_BUNDLE());
    s.itemsVisible = itemsVisible ? *itemsVisible : (s.capability ? int(Census::menuBarItems().size()) : 0);
    const bool onMain = platform::MainLoop::isMainThread();
    s.glyphsCached = onMain ? glyphCount() : 0;
    s.updatedAt = platform::intl::formatDate(platform::Clock::wall(), "yyyy-MM-dd'T'HH:mm:ss'Z'",
                                             {"en_US_POSIX@calendar=gregorian", "UTC"});

    // Only the running application keeps the record; a command-line run
    // reads the same state without leaving it behind.
    // Behind: the refresh runs on the main thread, which never waits on the disk.
    if (AccountGate::isOpen) (void)StoredFile::saveSoon(path(), encode(s)); // a failure is ignored

    // Whether the bar can be listed decides whether the drag tap runs; the
    // refresh does not wait for it.
    if (rearmDragTap)
        platform::MainLoop::post([] {
            if (rearmDragTap) rearmDragTap();
        });
    return s;
}

void request() {
    // The prompt shows nothing when the switch is already on.
    if (CensusServices::requestAccessibilityPrompt) CensusServices::requestAccessibilityPrompt();
    else ax::isProcessTrustedWithOptions(true);
    // The running app also opens the list where the person turns it on.
    if (AccountGate::isOpen && !ax::isProcessTrusted())
        (void)platform::ui::feedback::openURL(accessibilityPaneURL);
    refresh();
}

void resetForTests() {
    std::lock_guard lk(stateMu);
    gCached.reset();
    gLastAnswered = 0;
}

} // namespace orv::Permissions
