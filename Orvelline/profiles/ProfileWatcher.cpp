#include "Orvelline/profiles/ProfileWatcher.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {
namespace dp = DisplayProfiles;

namespace {

ProfileWatcher::Screens platformScreens() { return {&dp::currentUUIDs, &dp::currentLabel}; }

void saveSeats(const std::string& id) { OwnSeats::save(OwnSeats::capture(), id, platform::Clock::wall()); }

// A start without an owner adopts the first readable setup. The plan edited
// until then is kept under a name no setup listing picks up, before the
// setup's stored plan replaces it.
void keepBlindPlan(const IconPlan& incoming) {
    if (!StoredFile::exists(IconPlan::path())) return;
    const IconPlan live = IconPlan::load();
    if (live == incoming) return;
    const auto bytes = dp::canonicalBytes(live);
    if (!bytes) return;
    const std::string name = "kept-before-adopt-" + std::to_string((long long)platform::Clock::wall()) + ".json";
    if (StoredFile::save(dp::inFolder(name), *bytes))
        EventLog::record("profile.kept", "the plan in use before this display setup was recognised is kept as " + name);
}

// A switch in progress: the outgoing setup's plan and seats are filed, the
// incoming one's are being put in and its owner recorded. A process ended in
// between leaves this record, and the next start completes the switch, so the
// live plan is never filed under the wrong setup.
struct Switch {
    std::string from, to;
};

StoredFile::Options switchOptions() {
    StoredFile::Options o;
    o.damagedEventId = "profiles.damaged";
    o.whatFollows = "the plan in use stays with the recorded owner";
    o.maxBytes = 4096;
    return o;
}

std::optional<Switch> switchInProgress() {
    std::optional<Switch> out;
    (void)StoredFile::load(
        ProfileWatcher::switchRecordPath(),
        [&](const std::string& bytes, std::string& why) {
            const auto j = platform::jsonio::parseBounded(bytes);
            const auto from = j.is_object() ? j.find("from") : j.end();
            const auto to = j.is_object() ? j.find("to") : j.end();
            if (from == j.end() || to == j.end() || !from->is_string() || !to->is_string() ||
                !dp::isConfigurationID(to->get<std::string>())) {
                why = "it does not name the setup switched to";
                return false;
            }
            out = Switch{from->get<std::string>(), to->get<std::string>()};
            return true;
        },
        switchOptions());
    return out;
}

void beginSwitch(const std::string& from, const std::string& to) {
    (void)StoredFile::save(ProfileWatcher::switchRecordPath(), nlohmann::json{{"from", from}, {"to", to}}.dump());
}

void endSwitch() { (void)StoredFile::remove(ProfileWatcher::switchRecordPath()); }

} // namespace

std::string ProfileWatcher::switchRecordPath() { return dp::inFolder("setup-switch.json"); }

bool ProfileWatcher::finishInterruptedSwitch() {
    const auto cut = switchInProgress();
    if (!cut) return false;
    if (auto plan = dp::stored(cut->to)) (void)plan->save(false);
    (void)OwnSeats::restore(cut->to);
    dp::rememberLiveConfigID(cut->to);
    endSwitch();
    EventLog::record("profile.resumed", "the switch from " + (cut->from.empty() ? std::string("none") : cut->from) +
                                            " to " + cut->to + " was cut short; it is completed now");
    return true;
}

std::shared_ptr<ProfileWatcher> ProfileWatcher::make(std::optional<Screens> screens) {
    return std::shared_ptr<ProfileWatcher>(new ProfileWatcher(screens ? std::move(*screens) : platformScreens()));
}

ProfileWatcher& ProfileWatcher::shared() {
    // Never destroyed: its timer and observer outlive no main loop.
    static const auto* instance = new std::shared_ptr<ProfileWatcher>(make());
    return **instance;
}

ProfileWatcher::ProfileWatcher(Screens screens) : screens_(std::move(screens)) {}

ProfileWatcher::~ProfileWatcher() { stop(); }

void ProfileWatcher::noteLaunchSetup() { launchID_ = dp::liveConfigID(); }

void ProfileWatcher::start() {
    // A switch completed now records its own owner, which the launch did not see.
    const bool finished = finishInterruptedSwitch();
    lastID_ = launchID_ && !launchID_->empty() && !finished ? *launchID_ : dp::liveConfigID();
    launchID_.reset();
    const auto uuids = screens_.uuids();
    if (!uuids.empty()) {
        const std::string id = dp::configurationID(uuids);
        dp::rememberLabel(screens_.label(), id);
        // The setup in use always has a copy of its plan.
        if (id == lastID_ && !dp::hasStored(id)) dp::stash(IconPlan::load(), id);
    }
    if (!token_) {
        std::weak_ptr<ProfileWatcher> weak = weak_from_this();
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            platform::notices::screenParametersDidChange, platform::Delivery::MainQueue,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) {
                    self->lastChangeAt_ = platform::Clock::uptime();
                    self->heardChange_ = true;
                    self->coalesce();
                }
            });
    }
    coalesce();
}

void ProfileWatcher::stop() {
    if (token_) platform::NotificationCenter::defaultCenter().removeObserver(token_);
    token_ = {};
    cancelTimer();
    unknownSince_.reset();
    lastChangeAt_.reset();
    heardChange_ = false;
    launchID_.reset();
}

void ProfileWatcher::settleForSelfTest() { settle(false); }

void ProfileWatcher::coalesce() { schedule(coalesceSeconds); }

void ProfileWatcher::cancelTimer() {
    if (settleTimer_) platform::MainLoop::cancel(settleTimer_);
    settleTimer_ = 0;
}

void ProfileWatcher::schedule(double seconds) {
    cancelTimer();
    std::weak_ptr<ProfileWatcher> weak = weak_from_this();
    settleTimer_ = platform::MainLoop::schedule(seconds, false, [weak] {
        if (auto self = weak.lock()) self->settle(true);
    });
}

void ProfileWatcher::settle(bool waitOutHandshake) {
    cancelTimer();
    if (waitOutHandshake && dp::looksMidHandshake(screens_.label())) {
        const double now = platform::Clock::wall();
        if (!unknownSince_) unknownSince_ = now;
        if (const double wait = dp::handshakeWait(*unknownSince_, now); wait > 0) {
            schedule(wait);
            return;
        }
    }
    unknownSince_.reset();
    const auto uuids = screens_.uuids();
    if (uuids.empty()) return; // a moment of blindness changes nothing, not even the last setup
    const std::string id = dp::configurationID(uuids);
    const std::string outgoing = lastID_;
    const bool heard = std::exchange(heardChange_, false);
    if (!switchTo(id)) {
        if (heard) platform::NotificationCenter::defaultCenter().post(settledAsBefore);
        return;
    }
    if (ProfileServices::adoptLayout) ProfileServices::adoptLayout(id);
    EventLog::record("profile.applied", "from " + (outgoing.empty() ? std::string("none") : outgoing) + " to " + id +
                                            " \u2014 " + screens_.label());
    Stats::record("preset.applied");
    if (ProfileServices::applyDivider) ProfileServices::applyDivider();
    platform::NotificationCenter::defaultCenter().post(settled);
    if (ProfileServices::armRestoreAfterSetupChange) ProfileServices::armRestoreAfterSetupChange();
}

bool ProfileWatcher::switchTo(const std::string& id) {
    // The main thread never waits on the disk for a switch: its files and
    // seats are written behind, in the order the switch record relies on,
    // and this process reads them back at once.
    StoredFile::WritesBehind behind;
    dp::rememberLabel(screens_.label(), id);

    const auto t = dp::transition(lastID_, id, dp::hasStored(id));
    using Kind = dp::Transition::Kind;
    switch (t.kind) {
    case Kind::none:
        dp::rememberLiveConfigID(id);
        saveSeats(id);
        return false;
    case Kind::adopt:
        if (auto plan = dp::stored(id)) {
            keepBlindPlan(*plan);
            beginSwitch("", id);
            (void)plan->save(false);
        } else {
            dp::stash(IconPlan::load(), id);
        }
        break;
    case Kind::swap:
        // The outgoing setup is filed whole before anything of the incoming one comes in.
        dp::stash(IconPlan::load(), t.outgoing);
        saveSeats(t.outgoing);
        beginSwitch(t.outgoing, t.incoming);
        if (auto plan = dp::stored(t.incoming)) (void)plan->save(false);
        break;
    case Kind::seed: {
        const IconPlan live = IconPlan::load();
        dp::stash(live, t.outgoing);
        dp::stash(live, t.incoming);
        saveSeats(t.outgoing);
        saveSeats(t.incoming);
        beginSwitch(t.outgoing, t.incoming);
        break;
    }
    }

    if (OwnSeats::restore(id) == 0 && !OwnSeats::stored(id)) saveSeats(id);
    lastID_ = id;
    dp::rememberLiveConfigID(id);
    endSwitch();
    return true;
}

} // namespace orv
