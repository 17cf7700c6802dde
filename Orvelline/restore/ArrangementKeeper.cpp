#include "Orvelline/restore/ArrangementKeeper.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/restore/StageGuard.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {
namespace {

std::shared_ptr<ArrangementKeeper>& sharedSlot() {
    static std::shared_ptr<ArrangementKeeper> keeper;
    return keeper;
}

std::set<std::string> domainsOf(const std::vector<StoredPosition>& positions) {
    std::set<std::string> out;
    for (const auto& p : positions) out.insert(p.domain);
    return out;
}

bool isOwn(const StoredPosition& p) { return BarPositions::ownDomains().count(p.domain) > 0; }

std::string join(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
    return out;
}

} // namespace

ArrangementKeeper& ArrangementKeeper::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<ArrangementKeeper>();
    return *slot;
}

void ArrangementKeeper::resetSharedForTests() {
    auto& slot = sharedSlot();
    if (slot) slot->stop();
    slot.reset();
}

ArrangementKeeper::~ArrangementKeeper() {
    if (timer_) platform::MainLoop::cancel(*timer_);
    if (settledToken_) platform::NotificationCenter::defaultCenter().removeObserver(settledToken_);
    if (switchFollowed_) switchFollowed_->removeKeyObserver(switchToken_);
}

platform::SerialQueue& ArrangementKeeper::scanQueue() {
    static platform::SerialQueue queue("orvelline.keeper.scan", platform::QoS::Utility);
    return queue;
}

namespace {
platform::Defaults* gSwitchStore = nullptr;
platform::Defaults& switchStore() { return gSwitchStore ? *gSwitchStore : platform::Defaults::standard(); }
} // namespace

void ArrangementKeeper::useSwitchStore(platform::Defaults* store) { gSwitchStore = store; }

bool ArrangementKeeper::isEnabled() { return switchStore().getBool(enabledKey).value_or(false); }

void ArrangementKeeper::setEnabled(bool on) { switchStore().set(enabledKey, platform::Value(on)); }

std::string ArrangementKeeper::currentID() { return DisplayProfiles::currentID(); }

std::set<std::string> ArrangementKeeper::runningBundles() {
    std::set<std::string> out;
    for (const auto& a : platform::ws::WindowServer::shared().runningApps())
        if (a.bundleId) out.insert(*a.bundleId);
    return out;
}

void ArrangementKeeper::sync() {
    if (isEnabled())
        start();
    else
        stop();
}

void ArrangementKeeper::followSwitch() {
    if (switchFollowed_) return;
    switchFollowed_ = &switchStore();
    std::weak_ptr<ArrangementKeeper> weak = weak_from_this();
    // Observers run on the writing thread; the keeper lives on the main one.
    switchToken_ = switchFollowed_->observeKey(enabledKey, [weak](const std::optional<platform::Value>&) {
        platform::MainLoop::post([weak] {
            if (auto self = weak.lock()) self->sync();
        });
    });
}

void ArrangementKeeper::start() {
    if (timer_) return;
    std::weak_ptr<ArrangementKeeper> weak = weak_from_this();
    if (!settledToken_)
        settledToken_ = platform::NotificationCenter::defaultCenter().addObserver(
            ProfileWatcher::settled, platform::Delivery::MainQueue, [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->setupChanged();
            });
    timer_ = platform::MainLoop::repeating(pollSeconds, [weak] {
        if (auto self = weak.lock()) self->poll();
    });
    scanInFlight_ = true;
    const uint64_t generation = ++generation_;
    const auto saved = Arrangement::load(currentID());
    const std::set<std::string> savedDomains = saved ? domainsOf(saved->positions) : std::set<std::string>{};
    scanQueue().async([weak, generation, savedDomains] {
        const auto domains = BarPositions::allDomains();
        const auto files = BarPositions::readAllMeasured(domains);
        std::set<std::string> sandboxed;
        for (const auto& d : BarPositions::sandboxedDomains())
            if (savedDomains.count(d)) sandboxed.insert(d);
        auto boxed = readSandboxed(sandboxed, false, {});
        platform::MainLoop::post([weak, generation, domains, files, boxed] {
            auto self = weak.lock();
            if (!self || !self->timer_ || self->generation_ != generation) return;
            self->knownDomains_ = domains;
            self->keyedDomains_ = domainsOf(files.positions);
            self->pollsSinceFullScan_ = 0;
            self->sandboxedKnown_ = boxed.known;
            self->sandboxedLast_ = boxed.positions;
            Reading live{files.positions, files.measured};
            live.positions.insert(live.positions.end(), boxed.positions.begin(), boxed.positions.end());
            live.measured.insert(boxed.measured.begin(), boxed.measured.end());
            BarPositions::sortCanonical(live.positions);
            self->baseline_.clear();
            self->ownBaseline_.clear();
            self->splitBaselines(live);
            self->baselineSetup_ = currentID();
            self->scanInFlight_ = false;
            Reading others{self->baseline_, live.measured};
            self->adoptOnLaunch(others);
        });
    });
}

void ArrangementKeeper::stop() {
    if (timer_) platform::MainLoop::cancel(*timer_);
    timer_.reset();
    if (settledToken_) platform::NotificationCenter::defaultCenter().removeObserver(settledToken_);
    settledToken_ = {};
    ++generation_;
    scanInFlight_ = false;
    baseline_.clear();
    ownBaseline_.clear();
    knownDomains_.clear();
    keyedDomains_.clear();
}

std::vector<StoredPosition> ArrangementKeeper::measuredOnly(const std::vector<StoredPosition>& positions,
                                                            const std::set<std::string>& measured) {
    std::vector<StoredPosition> out;
    for (const auto& p : positions)
        if (measured.count(p.domain)) out.push_back(p);
    return out;
}

std::vector<StoredPosition> ArrangementKeeper::advance(const std::vector<StoredPosition>& old, const Reading& reading) {
    return carryUnread(measuredOnly(reading.positions, reading.measured), old, reading.measured);
}

void ArrangementKeeper::splitBaselines(const Reading& reading) {
    std::vector<StoredPosition> others, own;
    for (const auto& p : advance(baseline_, reading))
        if (!isOwn(p)) others.push_back(p);
    for (const auto& p : measuredOnly(reading.positions, reading.measured))
        if (isOwn(p)) own.push_back(p);
    baseline_ = std::move(others);
    ownBaseline_ = std::move(own);
}

std::vector<StoredPosition> ArrangementKeeper::carryUnread(const std::vector<StoredPosition>& reading,
                                                           const std::vector<StoredPosition>& saved,
                                                           const std::set<std::string>& readDomains) {
    std::vector<StoredPosition> out = reading;
    for (const auto& p : saved)
        if (!readDomains.count(p.domain)) out.push_back(p);
    BarPositions::sortCanonical(out);
    return out;
}

void ArrangementKeeper::setupChanged() {
    // The new setup's own seats and the other apps' positions were just put
    // in: nothing of that is a person's drag.
    ++setupEpoch_;
    resyncOnNextPoll_ = true;
}

void ArrangementKeeper::noteDrift(const std::string& note) {
    lastDriftAt_ = platform::Clock::wall();
    driftSetups_.insert(currentID());
    note_ = note;
    Stats::record("arrangement.drift");
}

void ArrangementKeeper::adoptOnLaunch(const Reading& live) {
    const auto saved = Arrangement::load(currentID());
    const auto livePositions = measuredOnly(live.positions, live.measured);
    if (!saved || saved->positions.empty()) {
        (void)captureNow({CaptureTrigger::Kind::launch, "first look at this display setup"}, livePositions);
        return;
    }
    // Only what was read is compared; an unread domain keeps its saved copy.
    const auto diff = Arrangement::diff(measuredOnly(saved->positions, live.measured), livePositions);
    const auto verdict = Arrangement::verdict(diff, 3);
    if (verdict.kind == Arrangement::Verdict::Kind::drift) {
        noteDrift(std::to_string(verdict.count) +
                  " icons are not where your saved arrangement says they should be, far more than a person moves by "
                  "hand, so it was probably rearranged while Orvelline was closed. Your saved arrangement has been "
                  "KEPT: use Put my order back.");
        return;
    }
    const int n = verdict.kind == Arrangement::Verdict::Kind::learn ? verdict.count : 0;
    (void)captureNow({CaptureTrigger::Kind::launch, std::to_string(n) + " moved while Orvelline was closed"},
                     carryUnread(livePositions, saved->positions, live.measured));
}

void ArrangementKeeper::suppressForOwnWrites(double seconds) {
    const double until = platform::Clock::wall() + seconds;
    if (!suppressUntil_ || until > *suppressUntil_) suppressUntil_ = until;
}

bool ArrangementKeeper::suppressedNow() {
    if (suppressing_) return true;
    if (!suppressUntil_) return false;
    if (platform::Clock::wall() < *suppressUntil_) return true;
    suppressUntil_.reset();
    resyncOnNextPoll_ = true;
    return false;
}

void ArrangementKeeper::poll() {
    if (!isEnabled() || suppressedNow() || scanInFlight_) return;
    int n = pollsSinceFullScan_ + 1;
    const bool discover = wantsSandboxedDiscovery_;
    wantsSandboxedDiscovery_ = false;
    const bool full = n > fullScanEvery - 1 || discover;
    pollsSinceFullScan_ = full ? 0 : n;
    scanInFlight_ = true;
    std::weak_ptr<ArrangementKeeper> weak = weak_from_this();
    const uint64_t generation = generation_;
    auto known = knownDomains_;
    auto keyed = keyedDomains_;
    auto sandboxedKnown = sandboxedKnown_;
    auto sandboxedLast = sandboxedLast_;
    auto running = full ? std::set<std::string>{} : runningBundles();
    const uint64_t epoch = setupEpoch_;
    scanQueue().async([=] {
        const std::vector<std::string> domains =
            full ? BarPositions::allDomains() : BarPositions::quickDomains(known, keyed, running);
        const auto files = BarPositions::readAllMeasured(domains);
        std::optional<SandboxedRead> boxed;
        if (full) boxed = readSandboxed(sandboxedKnown, discover, sandboxedLast);
        platform::MainLoop::post([=] {
            auto self = weak.lock();
            if (!self) return;
            if (self->generation_ != generation) return;
            self->scanInFlight_ = false;
            if (!self->timer_ || !isEnabled() || self->suppressedNow() || self->setupEpoch_ != epoch) return;
            if (full) self->knownDomains_ = domains;
            for (const auto& d : domainsOf(files.positions)) self->keyedDomains_.insert(d);
            Reading reading{files.positions, files.measured};
            if (boxed) {
                self->sandboxedKnown_ = boxed->known;
                self->sandboxedLast_ = boxed->positions;
                reading.positions.insert(reading.positions.end(), boxed->positions.begin(), boxed->positions.end());
                reading.measured.insert(boxed->measured.begin(), boxed->measured.end());
            } else {
                reading.positions.insert(reading.positions.end(), self->sandboxedLast_.begin(),
                                         self->sandboxedLast_.end());
                for (const auto& d : domainsOf(self->sandboxedLast_)) reading.measured.insert(d);
            }
            BarPositions::sortCanonical(reading.positions);
            self->finishPoll(reading);
        });
    });
}

void ArrangementKeeper::finishPoll(const Reading& reading) {
    const std::string setup = currentID();
    if (resyncOnNextPoll_ || setup != baselineSetup_) {
        resyncOnNextPoll_ = false;
        splitBaselines(reading);
        baselineSetup_ = setup;
        pendingOwnMoves_.clear();
        return;
    }
    std::vector<StoredPosition> ownNow;
    for (const auto& p : measuredOnly(reading.positions, reading.measured))
        if (isOwn(p)) ownNow.push_back(p);
    const auto ownDiff = Arrangement::diff(ownBaseline_, ownNow);
    const bool ownChanged = !ownBaseline_.empty() && !ownDiff.isEmpty();
    ownBaseline_ = ownNow;
    if (ownChanged) {
        for (const auto& p : ownDiff.moved) pendingOwnMoves_.insert(p.name);
        for (const auto& p : ownDiff.added) pendingOwnMoves_.insert(p.name);
    } else if (!pendingOwnMoves_.empty()) {
        commitOwnMoves();
    }

    Reading others;
    others.measured = reading.measured;
    for (const auto& p : reading.positions)
        if (!isOwn(p)) others.positions.push_back(p);
    auto diff = Arrangement::diff(measuredOnly(baseline_, reading.measured),
                                  measuredOnly(others.positions, reading.measured));
    if (!diff.isEmpty()) {
        // Back where this setup's copy has them: a restore (this app's or a
        // command-line run's), neither a person's drag nor drift.
        std::set<std::string> keptKeys;
        if (const auto saved = Arrangement::load(setup))
            for (const auto& p : saved->positions) keptKeys.insert(p.domain + '\x01' + p.name + '\x01' + BarPositions::wireNumber(p.value));
        const auto kept = [&](const StoredPosition& p) {
            return keptKeys.count(p.domain + '\x01' + p.name + '\x01' + BarPositions::wireNumber(p.value)) > 0;
        };
        std::erase_if(diff.moved, kept);
        std::erase_if(diff.added, kept);
    }
    const auto verdict = Arrangement::verdict(diff, 3);
    baseline_ = advance(baseline_, others);
    switch (verdict.kind) {
    case Arrangement::Verdict::Kind::nothing: return;
    case Arrangement::Verdict::Kind::drift:
        noteDrift(std::to_string(verdict.count) +
                  " icons moved at once, which is more than a person drags. Your saved arrangement has been kept. Use "
                  "Put my order back to restore it.");
        return;
    case Arrangement::Verdict::Kind::learn: learn(diff, others); return;
    }
}

void ArrangementKeeper::learn(const Arrangement::Diff& diff, const Reading& reading) {
    const auto saved = Arrangement::load(currentID());
    const std::vector<StoredPosition> savedPositions = saved ? saved->positions : std::vector<StoredPosition>{};
    std::vector<std::string> parts;
    if (!diff.moved.empty()) parts.push_back(std::to_string(diff.moved.size()) + " moved");
    if (!diff.added.empty()) parts.push_back(std::to_string(diff.added.size()) + " newly placed");
    std::vector<StoredPosition> positions;
    if (!saved || saved->positions.empty()) {
        // This setup's first copy: the whole reading, not one drag.
        positions = measuredOnly(reading.positions, reading.measured);
    } else {
        // Only what the person just moved or placed goes into this setup's
        // copy: never a drifted rest, nor positions another setup left behind.
        std::map<std::string, StoredPosition> byKey;
        for (const auto& p : savedPositions) byKey[p.domain + '\x01' + p.name] = p;
        for (const auto* list : {&diff.moved, &diff.added})
            for (const auto& p : *list) byKey[p.domain + '\x01' + p.name] = p;
        for (auto& [k, p] : byKey) positions.push_back(p);
        BarPositions::sortCanonical(positions);
    }
    (void)captureNow({CaptureTrigger::Kind::poll, join(parts, ", ")}, positions);
    std::set<std::string> domains;
    for (const auto& p : diff.moved) domains.insert(p.domain);
    for (const auto& p : diff.added) domains.insert(p.domain);
    HandMoves::noteLearned(domains, !diff.moved.empty());
}

void ArrangementKeeper::commitOwnMoves() {
    std::set<std::string> pending;
    pending.swap(pendingOwnMoves_);
    std::vector<std::string> byHand;
    for (const auto& n : pending)
        if (!OwnItems::neverHandDraggable.count(n)) byHand.push_back(n);
    if (!byHand.empty()) OwnItems::markDragged(byHand);
    const auto seats = OwnItems::currentSeats();
    const auto swallowed = StageGuard::swallowedControls(seats);
    if (!swallowed.empty()) {
        const std::string names = join(swallowed, ", ");
        char line[512];
        std::snprintf(line, sizeof line,
                      "Orvelline: a drag put %s behind a curtain; pulling it back to the main stage (the Orvelline "
                      "button can never live in the second stage).",
                      names.c_str());
        platform::host::systemLog(line);
        EventLog::record("layout.control_guard",
                         "hand-drag carried " + names + " past a curtain; reseated onto the main stage");
        Stats::record("layout.control_guard");
        OwnItems::forceSeedControlSeats();
        if (SettingsBridge::rebuildOwnItems) SettingsBridge::rebuildOwnItems();
        return;
    }
    if (!StageGuard::tiedControls(seats).empty()) {
        OwnItems::forceSeedControlSeats();
        Stats::record("layout.control_guard.tie_normalized");
    }
    if (!OwnItems::repairDividerPairs(pending).empty() && SettingsBridge::rebuildOwnItems)
        SettingsBridge::rebuildOwnItems();
}

std::optional<Arrangement> ArrangementKeeper::captureNow(const CaptureTrigger& trigger,
                                                         const std::optional<std::vector<StoredPosition>>& positions) {
    if (trigger.mayDiscoverSandboxedApps()) {
        if (running()) {
            wantsSandboxedDiscovery_ = true;
        } else {
            auto boxed = readSandboxed(sandboxedKnown_, true, sandboxedLast_);
            sandboxedKnown_ = boxed.known;
            sandboxedLast_ = boxed.positions;
        }
    }
    const auto uuids = DisplayProfiles::currentUUIDs();
    if (uuids.empty()) {
        note_ = "Nothing saved: the displays could not be read just then.";
        return std::nullopt;
    }
    Arrangement a;
    a.configurationID = DisplayProfiles::configurationID(uuids);
    if (auto label = DisplayProfiles::currentLabel(); !label.empty()) a.label = label;
    a.capturedAt = platform::Clock::wall();
    if (positions) {
        a.positions = *positions;
    } else {
        auto files = BarPositions::readAllMeasured();
        std::vector<StoredPosition> read = files.positions;
        read.insert(read.end(), sandboxedLast_.begin(), sandboxedLast_.end());
        // A domain that hung this run is not measured: its saved copy stays.
        std::set<std::string> stalled;
        for (const auto& d : BarPositions::Stalled::all()) stalled.insert(d);
        std::set<std::string> readDomains = domainsOf(read);
        if (auto saved = Arrangement::load(a.configurationID)) {
            std::vector<StoredPosition> keep;
            for (const auto& p : saved->positions)
                if (stalled.count(p.domain)) keep.push_back(p);
            read.insert(read.end(), keep.begin(), keep.end());
        }
        BarPositions::sortCanonical(read);
        a.positions = read;
    }
    std::erase_if(a.positions, isOwn);
    a.save();
    lastDriftAt_.reset();
    if (trigger.kind == CaptureTrigger::Kind::person) driftSetups_.erase(a.configurationID);
    note_ = "Saved " + std::to_string(a.positions.size()) + " positions across " + std::to_string(a.appCount()) +
            " apps: " + trigger.reason + ".";
    Stats::record("arrangement.saved");
    return a;
}

ArrangementKeeper::SandboxedRead ArrangementKeeper::readSandboxed(const std::set<std::string>& known, bool discover,
                                                                  const std::vector<StoredPosition>& last) {
    std::set<std::string> asked = known;
    if (discover) {
        const auto running = runningBundles();
        for (const auto& d : BarPositions::sandboxedDomains())
            if (running.count(d)) asked.insert(d);
    }
    if (asked.empty()) return {};
    const auto r = BarPositions::readByName({asked.begin(), asked.end()}, 8.0);
    if (r.timedOut || r.failed) {
        EventLog::record("arrangement.sandboxed.notMeasured",
                         std::string(r.timedOut ? "the by-name reader timed out" : "the by-name reader could not start") +
                             "; keeping the last " + std::to_string(last.size()) + " positions");
        return {known, last, {}};
    }
    SandboxedRead out;
    out.positions = r.positions;
    BarPositions::sortCanonical(out.positions);
    out.known = domainsOf(out.positions);
    out.measured = out.known;
    std::string detail = std::to_string(out.positions.size()) + " positions across " +
                         std::to_string(out.known.size()) + " of " + std::to_string(asked.size()) + " domains asked";
    if (discover) detail += " (discovery, a person's save or restore)";
    if (!r.skipped.empty()) detail += "; skipped " + std::to_string(r.skipped.size()) + " private Apple domains";
    EventLog::recordIfChanged("arrangement.sandboxed.read", detail, out.known.size() < asked.size());
    return out;
}

ArrangementKeeper::RestoreResult ArrangementKeeper::restore(bool relaunchControlCenter, bool byPerson) {
    if (byPerson) wantsSandboxedDiscovery_ = true;
    const auto saved = Arrangement::load(currentID());
    if (!saved || saved->positions.empty()) {
        note_ = "Nothing saved for this display setup yet.";
        return {};
    }
    suppressing_ = true;
    const auto plan = Arrangement::plan(saved->positions);
    RestoreResult result;
    for (const auto* list : {&plan.controlCenter, &plan.otherApps})
        for (const auto& p : *list) {
            if (!BarPositions::write(p)) continue;
            const auto back = BarPositions::value(p.domain, p.name);
            if (back && *back == p.value)
                ++result.written;
            else
                ++result.refused;
        }
    result.deferredApps = int(domainsOf(plan.otherApps).size());
    result.controlCenterRestarted = relaunchControlCenter && !plan.controlCenter.empty() && restartControlCenter();
    lastDriftAt_.reset();
    driftSetups_.erase(currentID());
    note_ = sentence(result);
    Stats::record("arrangement.restored");
    if (knownDomains_.empty()) {
        knownDomains_ = BarPositions::allDomains();
        pollsSinceFullScan_ = 0;
    }
    const auto files = BarPositions::readAllMeasured(knownDomains_);
    for (const auto& d : domainsOf(files.positions)) keyedDomains_.insert(d);
    Reading reading{files.positions, files.measured};
    reading.positions.insert(reading.positions.end(), sandboxedLast_.begin(), sandboxedLast_.end());
    for (const auto& d : domainsOf(sandboxedLast_)) reading.measured.insert(d);
    BarPositions::sortCanonical(reading.positions);
    splitBaselines(reading);
    baselineSetup_ = currentID();
    suppressing_ = false;
    return result;
}

std::string ArrangementKeeper::sentence(const RestoreResult& r) {
    if (r.written < 1 && r.refused < 1) return "Nothing to put back.";
    std::string s = "Put back " + std::to_string(r.written) + " position" + (r.written == 1 ? "" : "s");
    if (r.refused >= 1) s += "; " + std::to_string(r.refused) + " refused by the app that owns them";
    s += ". ";
    if (r.controlCenterRestarted) s += "The clock, battery and Wi-Fi are back in place now. ";
    if (r.deferredApps >= 1)
        s += "The other " + std::to_string(r.deferredApps) + " app" + (r.deferredApps == 1 ? "" : "s") +
             " will take their places the next time they start, normally when you next log in. macOS reads a saved "
             "position only when an icon is created.";
    return s;
}

bool ArrangementKeeper::restartControlCenter() {
    auto& server = platform::ws::WindowServer::shared();
    bool signalled = false;
    for (const auto& app : server.runningApps())
        if (app.bundleId == "com.apple.controlcenter") signalled = server.signal(app.pid, SIGTERM) || signalled;
    return signalled;
}

int ArrangementKeeper::driftCount() {
    const auto saved = Arrangement::load(currentID());
    if (!saved) return 0;
    auto files = BarPositions::readAllMeasured();
    std::erase_if(files.positions, isOwn);
    // Domains not read this time are not counted as changed.
    return Arrangement::diff(measuredOnly(saved->positions, files.measured), files.positions).count();
}

std::vector<std::string> ArrangementKeeper::unaddressableApps(const std::vector<BarItem>& items) {
    if (!Permissions::canListIcons()) return {};
    const auto read = knownDomains_.empty() ? BarPositions::readAll() : BarPositions::readAll(knownDomains_);
    // Sandboxed apps answered by name are addressable too.
    auto keyed = domainsOf(read);
    for (const auto& d : domainsOf(sandboxedLast_)) keyed.insert(d);
    std::map<int, std::string> bundles;
    for (const auto& a : platform::ws::WindowServer::shared().runningApps())
        if (a.bundleId) bundles[a.pid] = *a.bundleId;
    const int me = platform::host::pid();
    std::set<std::string> names;
    for (const auto& item : items) {
        if (item.pid == me) continue;
        auto it = bundles.find(item.pid);
        if (it == bundles.end()) continue;
        const std::string& b = it->second;
        const bool addressable = std::any_of(keyed.begin(), keyed.end(), [&](const std::string& d) {
            return d == b || d.rfind(b + ".", 0) == 0 || b.rfind(d + ".", 0) == 0;
        });
        if (!addressable) names.insert(item.app);
    }
    return {names.begin(), names.end()};
}

} // namespace orv
