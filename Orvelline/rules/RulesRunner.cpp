#include "Orvelline/rules/RulesRunner.hpp"

#include <algorithm>
#include <set>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/DamagedFile.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/rules/RuleEngine.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/rules/RulesServices.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

const std::map<std::string, RulesRunner::Readout>& RulesRunner::readouts() {
    static const std::map<std::string, Readout> table = {
        {"clock", {"clockEnabled", true}},         {"weather", {"weatherEnabled", true}},
        {"battery", {"batteryEnabled", true}},     {"metrics", {"metricsEnabled", false}},
        {"bluetooth", {"bluetoothEnabled", false}},
    };
    return table;
}

const std::vector<std::string>& RulesRunner::readoutModules() {
    static const std::vector<std::string> modules = {"clock", "weather", "battery", "metrics", "bluetooth"};
    return modules;
}

std::string RulesRunner::restorerPath() {
    return restorerTestPath ? *restorerTestPath : platform::fs::join(SUPPORT_DIR, "rules-restore.json");
}

std::shared_ptr<RulesRunner> RulesRunner::make() {
    std::shared_ptr<RulesRunner> r(new RulesRunner());
    r->readRules(rulesFileStamp());
    r->savedRestorer = loadRestorer(&r->restorerDamaged_);
    // The stored copy stays as read, so the first tick stores what adoption changed.
    RuleRestorer adopted = *r->savedRestorer;
    auto owed = adopted.adopt();
    if (writtenBefore583()) r->putBack = std::move(owed);
    r->restorer = std::move(adopted);
    return r;
}

RulesRunner::~RulesRunner() {
    if (timer_) platform::MainLoop::cancel(timer_);
    if (iconsHeldOpen) iconsHeldOpen(false);
    if (hooked_ == this) {
        RuleOverlay::personChanged = nullptr;
        hooked_ = nullptr;
    }
}

bool RulesRunner::timerValid() const { return timer_ != 0 && platform::MainLoop::isPending(timer_); }

void RulesRunner::start() {
    stop();
    std::weak_ptr<RulesRunner> weak = weak_from_this();
    timerInterval_ = 5.0;
    timer_ = platform::MainLoop::repeating(
        timerInterval_,
        [weak] {
            if (auto self = weak.lock()) self->tick();
        },
        platform::TimerModes::Default, 2.0);
    RuleOverlay::personChanged = [weak] {
        if (auto self = weak.lock()) self->tick();
    };
    hooked_ = this;
    if (!rules.empty() || restorer.isHolding() || !putBack.empty()) tick();
}

void RulesRunner::stop() {
    if (timer_) platform::MainLoop::cancel(timer_);
    timer_ = 0;
    if (iconsHeldOpen) iconsHeldOpen(false);
    RuleOverlay::personChanged = nullptr;
    hooked_ = nullptr;
}

void RulesRunner::reload() {
    readRules(rulesFileStamp());
    start();
}

void RulesRunner::refreshRulesFromFile() {
    const auto stamp = rulesFileStamp();
    // An unchanged file is not read again, whether it was read or refused.
    if (stamp == rulesStamp || stamp == unreadableStamp) return;
    readRules(stamp);
}

bool RulesRunner::readRules(const FileStamp& stamp) {
    std::string problem;
    auto loaded = RuleStore::loadChecked(&problem);
    if (!loaded) {
        if (unreadableStamp != stamp && !RuleStore::testPath)
            EventLog::record("rules.unreadable",
                             problem + (rules.empty() ? "; no rules are in force" : "; the rules read before stay in force"));
        unreadableStamp = stamp;
        return false;
    }
    rulesStamp = stamp;
    unreadableStamp.reset();
    rules = std::move(*loaded);
    return true;
}

std::optional<bool> RulesRunner::effective(const std::string& target) const {
    if (target == "icons") {
        const auto now = readIcons ? readIcons() : std::nullopt;
        const auto held = restorer.setTo.find(target);
        if (now && held != restorer.setTo.end() && *now != held->second && curtainMovedByPerson &&
            !curtainMovedByPerson())
            return held->second; // the app moved it by itself: still the rule's
        return now;
    }
    auto r = readouts().find(target);
    if (r == readouts().end()) return std::nullopt;
    if (auto held = RuleOverlay::value(r->second.key)) return held;
    return readBaseline ? readBaseline(target) : std::nullopt;
}

namespace {

std::optional<double> sample(const std::string& metric) {
    if (metric != "cpu" && metric != "memory" && metric != "disk") return std::nullopt;
    return RulesServices::sampleMetric ? RulesServices::sampleMetric(metric) : std::nullopt;
}

RuleRestorer::Owned ownedFor(const RuleEngine::Firing& f) {
    switch (f.action.kind) {
    case RuleAction::Kind::show: return {f.action.module, true, f.because};
    case RuleAction::Kind::hide: return {f.action.module, false, f.because};
    case RuleAction::Kind::hideIcons: return {"icons", true, f.because};
    case RuleAction::Kind::showIcons: return {"icons", false, f.because};
    }
    return {};
}

} // namespace

void RulesRunner::tick() {
    refreshRulesFromFile();
    if (rules.empty() && !restorer.isHolding() && putBack.empty()) {
        lastWhy.clear();
        return;
    }
    const double now = platform::Clock::wall();

    // Each metric is sampled at most once a tick, however many rules watch it.
    std::map<std::string, std::optional<double>> samples;
    for (const auto& rule : rules) {
        if (!rule.enabled || rule.when.kind != RuleCondition::Kind::sustained) continue;
        const std::string& metric = rule.when.metric;
        auto it = samples.find(metric);
        if (it == samples.end()) it = samples.emplace(metric, sample(metric)).first;
        if (it->second) tracker_.feed(metric, *it->second, rule.when.above, now);
        else tracker_.reset(metric); // a missing reading never lets a sustained rule hold
    }

    const WorldState world = worldForTest ? *worldForTest : WorldState::live(tracker_);
    const auto fired = RuleEngine::evaluate(rules, world);
    std::vector<RuleRestorer::Owned> owned;
    owned.reserve(fired.size());
    for (const auto& f : fired) owned.push_back(ownedFor(f));

    std::vector<std::optional<bool>> snapshot;
    for (const auto& m : readoutModules()) snapshot.push_back(effective(m));

    // Writes an older build owes, once, where the setting still reads what its rule set.
    for (const auto& p : putBack) {
        if (!readBaseline || !writeBaseline) continue;
        if (auto r = readBaseline(p.target); r && *r == p.ifStill) writeBaseline(p.target, p.value);
    }
    putBack.clear();

    const auto writes = restorer.step(owned, [this](const std::string& t) { return effective(t); });
    bool restored = false;
    for (const auto& w : writes) {
        restored = restored || w.restoring;
        if (w.target == "icons") {
            if (applyIcons) applyIcons(w.value);
        } else if (auto r = readouts().find(w.target); r != readouts().end() && !w.restoring) {
            RuleOverlay::set(r->second.key, w.value);
        }
    }
    if (iconsHeldOpen) {
        const auto held = restorer.setTo.find("icons");
        iconsHeldOpen(held != restorer.setTo.end() && !held->second);
    }
    // A readout put back or yielded shows its stored switch again; nothing is written.
    for (const auto& [module, readout] : readouts())
        if (!restorer.holds(module)) RuleOverlay::set(readout.key, std::nullopt);

    for (size_t i = 0; i < readoutModules().size(); ++i)
        if (effective(readoutModules()[i]) != snapshot[i] && refreshModule) refreshModule(readoutModules()[i]);

    storeRestorer();
    if (restored && !worldForTest) Stats::record("rule.restored", now);

    auto why = explain(owned, [this](const std::string& t) { return restorer.isYielded(t); });
    if (fired.empty()) {
        lastWhy.clear();
        return;
    }
    const bool fresh =
        std::any_of(why.begin(), why.end(), [&](const std::string& l) {
            return std::find(lastWhy.begin(), lastWhy.end(), l) == lastWhy.end();
        });
    if (fresh && !worldForTest) Stats::record("rule.fired", now);
    lastWhy = std::move(why);
}

void RulesRunner::storeRestorer() {
    if (savedRestorer && *savedRestorer == restorer) return;
    const std::string path = restorerPath();
    if (restorerDamaged_) {
        // The file that could not be read is the person's evidence: kept, never overwritten.
        if (platform::fs::exists(path))
            DamagedFile::setAside(path, "rules.restoreDamaged", "it is not a JSON object",
                                  "the rules started with nothing held or yielded");
        restorerDamaged_ = false;
    }
    if (saveRestorer(restorer)) savedRestorer = restorer; // a failed write is retried at the next tick
}

std::vector<std::string> RulesRunner::explain(const std::vector<RuleRestorer::Owned>& owned,
                                              const std::function<bool(const std::string&)>& yielded) {
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < owned.size(); ++i) last[owned[i].target] = i;
    std::vector<std::string> lines;
    for (size_t i = 0; i < owned.size(); ++i) {
        const auto& o = owned[i];
        if (last[o.target] != i || (yielded && yielded(o.target))) continue;
        std::string line = o.target == "icons" ? (o.value ? "hiding the icons" : "showing the icons")
                                               : (o.value ? "showing " : "hiding ") + o.target;
        lines.push_back(line + ": " + o.owner);
    }
    return lines;
}

namespace {
// The switches a display setup may keep for itself.
bool perSetup(const std::string& key) {
    const auto& keys = ReadoutSwitches::keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
} // namespace

std::optional<bool> RulesRunner::storedReadout(const std::string& module) {
    auto r = readouts().find(module);
    if (r == readouts().end()) return std::nullopt;
    if (perSetup(r->second.key)) return ReadoutSwitches::baseline(r->second.key, r->second.on);
    return platform::Defaults::standard().getBool(r->second.key).value_or(r->second.on);
}

void RulesRunner::storeReadout(const std::string& module, bool on) {
    auto r = readouts().find(module);
    if (r == readouts().end()) return;
    if (perSetup(r->second.key)) ReadoutSwitches::set(r->second.key, on);
    else platform::Defaults::standard().set(r->second.key, platform::Value(on));
}

bool RulesRunner::personSetReadout(const std::string& module, bool on) {
    platform::assertMain();
    auto r = readouts().find(module);
    if (r == readouts().end()) return false;
    const bool wasHeld = RuleOverlay::personSet(r->second.key);
    storeReadout(module, on);
    if (module == "clock") SettingsBridge::run(SettingsBridge::syncClock);
    else if (module == "weather") SettingsBridge::run(SettingsBridge::syncWeather);
    else if (module == "metrics") SettingsBridge::run(SettingsBridge::syncMetrics);
    else SettingsBridge::run(SettingsBridge::syncBattery); // battery, and Bluetooth beside it
    if (wasHeld && RuleOverlay::personChanged) {
        auto changed = RuleOverlay::personChanged; // the tick may replace the hook
        changed();
    }
    return true;
}

RulesRunner::Shown RulesRunner::readoutsShown() {
    Shown out;
    for (const auto& m : readoutModules()) {
        const auto held = RuleOverlay::value(readouts().at(m).key);
        out.shown[m] = held ? *held : storedReadout(m).value_or(false);
        if (held) out.held.push_back(m);
    }
    return out;
}

std::optional<RulesRunner::Hold> RulesRunner::holdOf(const std::string& module) {
    const auto r = readouts().find(module);
    if (r == readouts().end()) return std::nullopt;
    const auto held = RuleOverlay::value(r->second.key);
    if (!held) return std::nullopt;
    Hold hold{*held, {}};
    if (!hooked_) return hold;
    const auto owners = hooked_->restorer.setBy.find(module);
    for (const Rule& rule : hooked_->rules) {
        if (!rule.enabled || owners == hooked_->restorer.setBy.end() || !owners->second.count(rule.when.english()))
            continue;
        const auto kind = *held ? RuleAction::Kind::show : RuleAction::Kind::hide;
        if (std::none_of(rule.then.begin(), rule.then.end(),
                         [&](const RuleAction& a) { return a.kind == kind && a.module == module; }))
            continue;
        hold.rule = rule.english();
        if (!hold.rule.empty() && hold.rule.back() == '.') hold.rule.pop_back();
        break;
    }
    return hold;
}

std::optional<std::string> RulesRunner::networkRulesNote() {
    if (!hooked_) return std::nullopt;
    const bool networkRule = std::any_of(hooked_->rules.begin(), hooked_->rules.end(), [](const Rule& r) {
        return r.enabled && r.when.kind == RuleCondition::Kind::onNetwork;
    });
    if (!networkRule || platform::privacy::isAllowedAndSeen(platform::privacy::Service::Location)) return std::nullopt;
    return "Network rules do not hold: without Location access the Wi-Fi network's name cannot be read";
}

RuleRestorer RulesRunner::loadRestorer(bool* damaged) {
    if (damaged) *damaged = false;
    if (RuleStore::testPath && !restorerTestPath) return RuleRestorer{};
    std::optional<RuleRestorer> decoded;
    StoredFile::Options options;
    options.setAsideDamaged = false; // kept where it is until a save would replace it
    const auto loaded = StoredFile::load(
        restorerPath(),
        [&](const std::string& bytes, std::string& why) {
            decoded = RuleRestorer::decode(bytes);
            if (!decoded) why = "not a JSON object";
            return decoded.has_value();
        },
        options);
    if (loaded.ok() && decoded) return *decoded;
    if (loaded.damaged() && damaged) *damaged = true;
    return RuleRestorer{};
}

bool RulesRunner::saveRestorer(const RuleRestorer& r) {
    if (RuleStore::testPath && !restorerTestPath) return true;
    return StoredFile::save(restorerPath(), r.encode());
}

bool RulesRunner::writtenBefore583() {
    const auto t = platform::fs::modificationTime(restorerPath());
    return t && *t < overlayBuildCommit;
}

RulesRunner::FileStamp RulesRunner::rulesFileStamp() { return platform::fs::stampOf(RuleStore::path()); }

} // namespace orv
