#include "Orvelline/rules/RulesSelfTest.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/rules/Rule.hpp"
#include "Orvelline/rules/RuleCoding.hpp"
#include "Orvelline/rules/RuleEngine.hpp"
#include "Orvelline/rules/RuleModel.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "Orvelline/rules/RuleRestorer.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/rules/SustainedTracker.hpp"
#include "Orvelline/rules/WorldState.hpp"
#include "platform/fs/FileTimes.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::RulesSelfTest {
namespace {

namespace fs = platform::fs;
using C = RuleCondition;
using A = RuleAction;
using Owned = RuleRestorer::Owned;
using Write = RuleRestorer::Write;
using Desired = std::vector<std::pair<std::string, bool>>;
using Switches = std::map<std::string, bool>;

// The run's scratch files live in a private folder made for it, so nothing
// another run or user left in the temporary folder can stand in their way.
std::string scratchDir;
std::string scratchPath(const char* name) { return fs::join(scratchDir, std::string(name) + ".json"); }

void writeScratch(const std::string& path, const std::string& bytes) { (void)fs::writeAtomic(path, bytes); }

bool contains(const std::vector<A>& actions, const A& a) {
    return std::find(actions.begin(), actions.end(), a) != actions.end();
}

} // namespace

int32_t run() {
    platform::assertMain();
    std::string problem;
    const auto made = fs::makeScratchDir("orvelline-rules-selftest-", &problem);
    if (!made) {
        std::printf("FAIL a private scratch folder: %s\n\n1 FAILURE(S)\n", problem.c_str());
        std::fflush(stdout);
        return 1;
    }
    scratchDir = *made;
    int failures = 0;
    auto check = [&](const std::string& name, bool passed) {
        std::printf("%s %s\n", passed ? "PASS" : "FAIL", name.c_str());
        if (!passed) ++failures;
    };
    auto parse = [](const char* s) { return RuleParser::parse(s); };
    auto decode = [](const char* s) { return RuleModelReading::decode(s); };
    auto parsedWhen = [&](const char* s, const C& when) {
        auto r = parse(s);
        return r && r->when == when;
    };
    auto parsedThen = [&](const char* s, const std::vector<A>& then) {
        auto r = parse(s);
        return r && r->then == then;
    };
    auto parsedHas = [&](const char* s, const A& a) {
        auto r = parse(s);
        return r && contains(r->then, a);
    };
    auto parsedIs = [&](const char* s, const Rule& rule) {
        auto r = parse(s);
        return r && *r == rule;
    };

    // The base world W and the network world N.
    WorldState W;
    W.onPower = false;
    W.presenting = true;
    W.frontmost = "Keynote";
    W.hour = 22;
    W.sustainedAbove = [](const std::string& metric, double threshold) -> long long {
        return metric == "cpu" && threshold == 80 ? 75 : 0;
    };
    W.network = [] { return std::optional<std::string>(); };
    WorldState N = W;
    N.network = [] { return std::optional<std::string>("Test User\u2019s  Home"); };

    // ---- Conditions
    using RuleEngine::holds;
    check("onBattery holds when unplugged", holds(C::onBattery(), W));
    check("negative control: onPower does NOT hold when unplugged", !holds(C::onPower(), W));
    check("presenting holds", holds(C::presenting(), W));
    check("frontmostApp matches case-insensitively", holds(C::frontmostApp("keynote"), W));
    check("onNetwork matches case, curly apostrophes and spacing folded", holds(C::onNetwork("test user's home"), N));
    check("negative control: another network, or no readable name, does not hold",
          !holds(C::onNetwork("Office"), N) && !holds(C::onNetwork("Test User's Home"), W));
    check("negative control: a network whose name only CONTAINS the rule's does not hold",
          !holds(C::onNetwork("Home"), N));
    check("negative control: wrong app does not match", !holds(C::frontmostApp("Xcode"), W));
    check("afterHour(21) holds at 22:00", holds(C::afterHour(21), W));
    check("negative control: afterHour(23) does not hold at 22:00", !holds(C::afterHour(23), W));
    check("sustained 60s holds at 75s observed", holds(C::sustained("cpu", 80, 60), W));
    check("negative control: sustained 90s does NOT hold at 75s observed", !holds(C::sustained("cpu", 80, 90), W));

    // ---- Sustained tracker
    {
        SustainedTracker t;
        const double t0 = platform::Clock::wall();
        for (int i = 0; i <= 30; i += 5) t.feed("cpu", 95, 80, t0 + i);
        check("tracker: 30s above reads 30s", t.secondsAbove("cpu", 80, t0 + 30) == 30);
        t.feed("cpu", 10, 80, t0 + 31);
        check("negative control: a dip resets the sustained clock to 0", t.secondsAbove("cpu", 80, t0 + 35) == 0);
    }
    const double t1 = 1'000'000;
    {
        SustainedTracker t;
        for (int i = 0; i <= 60; i += 5) t.feed("cpu", 95, 80, t1 + i);
        check("tracker: steady 5 s samples count 60 s above", t.secondsAbove("cpu", 80, t1 + 60) == 60);
        t.feed("cpu", 95, 80, t1 + 660);
        check("negative control: a 10-minute gap (sleep) restarts the clock at the wake sample",
              t.secondsAbove("cpu", 80, t1 + 660) == 0);
        check("negative control: with no fresh sample, a stale clock reads 0",
              t.secondsAbove("cpu", 80, t1 + 700) == 0);
    }
    {
        SustainedTracker t;
        const double t0 = platform::Clock::wall();
        t.feed("cpu", 80.2, 80, t0);
        t.feed("cpu", 80.2, 80.5, t0);
        const bool at80 = t.secondsAbove("cpu", 80, t0 + 5) == 5;
        check("thresholds 80 and 80.5 keep separate clocks", at80 && t.secondsAbove("cpu", 80.5, t0 + 5) == 0);
    }

    // ---- On-device model answers
    check("model reading: a well-formed answer decodes",
          decode(R"({"when":"frontmostApp","app":"Xcode","then":[{"do":"hide","module":"weather"}]})") ==
              Rule{C::frontmostApp("Xcode"), {A::hide("weather")}});
    check("model reading: a network answer decodes",
          decode(R"({"when":"onNetwork","network":"Home","then":[{"do":"hide","module":"clock"}]})") ==
              Rule{C::onNetwork("Home"), {A::hide("clock")}});
    {
        bool refused = !decode(R"({"when":"onNetwork","then":[{"do":"hide","module":"clock"}]})");
        if (refused) {
            const std::string longName = R"({"when":"onNetwork","network":")" + std::string(33, 'x') +
                                         R"(","then":[{"do":"hide","module":"clock"}]})";
            refused = !RuleModelReading::decode(longName);
        }
        check("negative control: a network with no name, or a name over 32 bytes, is refused", refused);
    }
    check("model reading: an answer wrapped in prose or a code fence still decodes",
          decode("```json\n{\"when\":\"onPower\",\"then\":[{\"do\":\"hideIcons\"}]}\n```") ==
              Rule{C::onPower(), {A::hideIcons()}});
    check("negative control: a refusal is nothing", !decode(R"({"refuse": true})"));
    check("negative control: hour 24 is refused",
          !decode(R"({"when":"afterHour","hour":24,"then":[{"do":"hide","module":"clock"}]})"));
    check("negative control: a module outside the schema is refused",
          !decode(R"({"when":"onPower","then":[{"do":"hide","module":"dock"}]})"));
    check("negative control: a GPU threshold is refused",
          !decode(R"({"when":"sustained","metric":"gpu","above":80,"seconds":60,"then":[{"do":"show","module":"metrics"}]})"));
    check("negative control: show and hide together are refused",
          !decode(R"({"when":"presenting","then":[{"do":"hide","module":"clock"},{"do":"show","module":"weather"}]})"));
    check("negative control: no actions is refused", !decode(R"({"when":"presenting","then":[]})"));
    check("negative control: prose with no JSON is refused", !decode("Sure! I hid the clock."));

    // ---- Evaluation
    {
        const auto fired = RuleEngine::evaluate({Rule{C::presenting(), {A::hideIcons()}}}, W);
        check("evaluate fires the action", fired.size() == 1);
        check("evaluate explains itself", !fired.empty() && fired[0].because == "presenting");
    }

    // ---- Restorer ticks, on one live map kept from check to check
    Switches live;
    auto read = [&live](const std::string& t) -> std::optional<bool> {
        auto it = live.find(t);
        return it == live.end() ? std::nullopt : std::optional<bool>(it->second);
    };
    auto applyLive = [&live](const std::vector<Write>& writes) {
        for (const auto& w : writes) live[w.target] = w.value;
        return writes;
    };
    auto runD = [&](RuleRestorer& r, const Desired& desired) { return applyLive(r.stepDesired(desired, read)); };
    auto runOwned = [&](RuleRestorer& r, const std::vector<Owned>& owned) { return applyLive(r.step(owned, read)); };
    {
        RuleRestorer a;
        live = {{"clock", true}, {"weather", false}, {"icons", false}};
        runD(a, {{"clock", false}, {"icons", true}});
        runD(a, {{"clock", false}, {"icons", true}});
        check("restore: while the condition holds, the clock stays hidden", !live["clock"] && live["icons"]);
        auto w = runD(a, {});
        check("restore: when the condition ends, the clock and icons come back as they were",
              w.size() == 2 && w[0].restoring && w[1].restoring && live["clock"] && !live["icons"]);
        check("negative control: once restored, a quiet tick writes nothing", runD(a, {}).empty());

        RuleRestorer b;
        runD(b, {{"weather", false}});
        w = runD(b, {});
        check("negative control: a readout hidden before the rule stays hidden after it", w.empty() && !live["weather"]);

        RuleRestorer c;
        live["clock"] = false;
        runD(c, {{"clock", true}});
        live["clock"] = false; // by hand
        w = runD(c, {{"clock", true}});
        check("negative control: a change the person made while the rule holds is not set back",
              w.empty() && !live["clock"]);
        w = runD(c, {});
        check("negative control: and is not undone when the rule ends", w.empty() && !live["clock"]);
        runD(c, {{"clock", true}});
        check("restore: a yielded target is the rule's again the next time its condition holds", live["clock"]);
        runD(c, {});

        RuleRestorer d;
        live["clock"] = true;
        runD(d, {{"clock", false}});
        runD(d, {{"clock", false}, {"clock", true}});
        runD(d, {{"clock", false}});
        w = runD(d, {});
        check("restore: the value from before the FIRST rule is the one put back",
              live["clock"] && w.size() == 1 && w[0].restoring && w[0].value);

        RuleRestorer e;
        live["clock"] = true;
        w = runD(e, {{"clock", false}, {"clock", true}});
        check("restore: two rules naming one module write it once, the later rule winning",
              w.size() == 1 && live["clock"]);

        RuleRestorer f;
        live["icons"] = false;
        runD(f, {{"icons", true}});
        RuleRestorer decoded = RuleRestorer::decode(f.encode()).value_or(RuleRestorer{});
        runD(decoded, {});
        check("restore: what a rule changed survives a relaunch and is still put back", !live["icons"]);

        RuleRestorer g;
        live["clock"] = true;
        runOwned(g, {{"clock", false, "on battery"}});
        live["clock"] = true;
        runOwned(g, {{"clock", false, "on battery"}});
        runOwned(g, {{"clock", false, "presenting"}});
        check("restore: a yield belongs to its condition; a new condition can still act on the target", !live["clock"]);
        runOwned(g, {});
        check("restore: and when B ends, the person's value from before B comes back", live["clock"]);
    }

    // ---- Explanation lines
    check("explain: the menu names the winning action once and never a target taken back by hand",
          RulesRunner::explain({{"clock", false, "on battery"}, {"clock", true, "presenting"},
                                {"weather", false, "on battery"}},
                               [](const std::string& t) { return t == "weather"; }) ==
              std::vector<std::string>{"showing clock: presenting"});

    // ---- Overlay mode
    Switches settings;
    auto keyOf = [](const std::string& module) { return std::string(RulesRunner::readouts().at(module).key); };
    auto tickOverlay = [&](RuleRestorer& r, const std::vector<Owned>& owned) {
        const auto writes = r.step(owned, [&settings](const std::string& t) -> std::optional<bool> {
            auto it = settings.find(t);
            return it == settings.end() ? std::nullopt : std::optional<bool>(it->second);
        });
        for (const auto& w : writes)
            if (!w.restoring && RulesRunner::readouts().count(w.target)) RuleOverlay::set(keyOf(w.target), w.value);
        for (const auto& [module, readout] : RulesRunner::readouts())
            if (!r.setTo.count(module)) RuleOverlay::set(readout.key, std::nullopt);
    };
    auto shown = [&](const std::string& module) {
        if (auto v = RuleOverlay::value(keyOf(module))) return *v;
        return settings[module];
    };
    {
        RuleOverlay::clearAll();
        RuleRestorer h;
        settings = {{"clock", true}, {"bluetooth", true}};
        tickOverlay(h, {{"clock", false, "presenting"}, {"bluetooth", false, "presenting"}});
        check("overlay: a rule hides the clock and the Bluetooth item while it holds",
              !shown("clock") && !shown("bluetooth"));
        check("negative control: the person's own (synced) settings are untouched by the rule",
              settings["clock"] && settings["bluetooth"]);
        tickOverlay(h, {});
        check("overlay: when the condition ends both show again, with nothing written",
              shown("clock") && shown("bluetooth") && !RuleOverlay::value("clockEnabled"));
        tickOverlay(h, {{"clock", false, "presenting"}});
        RuleOverlay::set("clockEnabled", std::nullopt); // the click
        tickOverlay(h, {{"clock", false, "presenting"}});
        check("overlay: a click on the switch while the rule holds is the person's, and the rule yields",
              shown("clock") && h.yielded.count("clock"));
        tickOverlay(h, {});
        tickOverlay(h, {{"clock", false, "presenting"}});
        RuleRestorer h1 = h, h2 = h;
        h2.forgetApplied({"icons"});
        RuleOverlay::clearAll(); // the relaunch
        tickOverlay(h1, {{"clock", false, "presenting"}});
        check("negative control: a ledger NOT cleared on relaunch reads the bare setting as a click and yields",
              h1.yielded.count("clock") > 0);
        RuleOverlay::clearAll();
        tickOverlay(h2, {{"clock", false, "presenting"}});
        check("overlay: after a relaunch a held readout is re-applied, never mistaken for a hand-made change",
              !shown("clock") && h2.setTo.count("clock") && !h2.yielded.count("clock"));
        RuleOverlay::clearAll();
    }

    // ---- Runner
    std::vector<std::pair<std::string, bool>> writeLog;
    std::vector<std::string> redrawLog;
    auto wire = [&](RulesRunner& r, bool presenting) {
        r.readBaseline = [&settings](const std::string& m) -> std::optional<bool> {
            auto it = settings.find(m);
            return it == settings.end() ? std::nullopt : std::optional<bool>(it->second);
        };
        r.writeBaseline = [&](const std::string& m, bool v) {
            writeLog.emplace_back(m, v);
            settings[m] = v;
        };
        r.refreshModule = [&redrawLog](const std::string& m) { redrawLog.push_back(m); };
        r.applyIcons = [](bool) {};
        r.readIcons = []() -> std::optional<bool> { return false; };
        WorldState world = W;
        world.presenting = presenting;
        r.worldForTest = world;
    };
    auto legacyFile = [](double dated) {
        const std::string path = RulesRunner::restorerPath();
        writeScratch(path, R"({"before":{"clock":true},"setTo":{"clock":false},"setBy":{"clock":["presenting"]}})");
        (void)fs::setModificationTime(path, dated);
    };
    // The person's click on a held switch, as the settings switch makes it.
    auto click = [&](const std::string& module, bool value) {
        if (!RuleOverlay::personSet(keyOf(module))) return;
        settings[module] = value;
        if (auto changed = RuleOverlay::personChanged) changed();
    };
    {
        const std::string restorerScratch = scratchPath("runner-restore");
        const std::string rulesScratch = scratchPath("runner-rules");
        RulesRunner::restorerTestPath = restorerScratch;
        RuleStore::testPath = rulesScratch;
        writeScratch(rulesScratch, "[]");
        fs::removeFile(restorerScratch);
        settings = {{"clock", true}, {"weather", true}, {"battery", true}, {"metrics", false}, {"bluetooth", true}};
        writeLog.clear();
        redrawLog.clear();

        auto runner = RulesRunner::make();
        wire(*runner, true);
        runner->rules = {Rule{C::presenting(), {A::hide("clock"), A::hide("bluetooth")}}};
        runner->start();
        check("runner: a rule hides the clock and the Bluetooth item through the overlay, and both redraw",
              RuleOverlay::value("clockEnabled") == false && RuleOverlay::value("bluetoothEnabled") == false &&
                  std::set<std::string>(redrawLog.begin(), redrawLog.end()) ==
                      std::set<std::string>{"clock", "bluetooth"});
        check("negative control: the runner wrote none of the person's settings", writeLog.empty() && settings["clock"]);
        click("clock", true);
        check("runner: a click yields at once and is saved before the next tick",
              !RuleOverlay::value("clockEnabled") && runner->restorer.isYielded("clock") &&
                  RulesRunner::loadRestorer().isYielded("clock") && RuleOverlay::value("bluetoothEnabled") == false);
        redrawLog.clear();
        {
            WorldState notPresenting = W;
            notPresenting.presenting = false;
            runner->worldForTest = notPresenting;
        }
        runner->tick();
        check("runner: when the condition ends the Bluetooth item shows again, with nothing written",
              !RuleOverlay::value("bluetoothEnabled") &&
                  std::count(redrawLog.begin(), redrawLog.end(), "bluetooth") > 0 && writeLog.empty());
        check("negative control: a click on a switch no rule holds does not tick the runner",
              !RuleOverlay::personSet("weatherEnabled"));
        runner->rules = {Rule{C::presenting(), {A::show("metrics")}}};
        runner->worldForTest = W;
        runner->tick();
        check("runner: a rule shows metrics over the person's off setting", RuleOverlay::value("metricsEnabled") == true);
        click("metrics", false);
        check("runner: switching off a readout a rule shows is the person's too",
              !RuleOverlay::value("metricsEnabled") && runner->restorer.isYielded("metrics") && writeLog.empty());
        runner->stop();
        check("runner: stopping unhooks the click", !RuleOverlay::personChanged);

        auto freshRunner = [&](bool presenting) {
            auto r = RulesRunner::make();
            wire(*r, presenting);
            r->rules = {};
            return r;
        };
        legacyFile(RulesRunner::overlayBuildCommit - 3600);
        RuleOverlay::clearAll();
        settings["clock"] = false;
        writeLog.clear();
        redrawLog.clear();
        runner = freshRunner(false);
        runner->start();
        check("runner: after the update, a setting an older build's rule wrote is put back and redrawn",
              settings["clock"] && writeLog.size() == 1 &&
                  std::count(redrawLog.begin(), redrawLog.end(), "clock") > 0);
        runner->tick();
        check("negative control: it is put back once, never again", writeLog.size() == 1);

        legacyFile(platform::Clock::wall());
        settings["clock"] = false;
        writeLog.clear();
        runner = freshRunner(false);
        runner->start();
        check("negative control: an unflagged ledger newer than 583's commit is 583's and writes nothing",
              writeLog.empty() && !settings["clock"]);

        legacyFile(RulesRunner::overlayBuildCommit - 3600);
        settings["clock"] = true;
        writeLog.clear();
        runner = freshRunner(false);
        runner->start();
        check("negative control: a setting the person changed since the old rule wrote it is left alone",
              writeLog.empty() && settings["clock"]);

        {
            RuleRestorer current;
            current.step({{"clock", false, "presenting"}}, [&](const std::string& t) -> std::optional<bool> {
                return settings.count(t) ? std::optional<bool>(settings[t]) : std::nullopt;
            });
            RulesRunner::saveRestorer(current);
        }
        settings["clock"] = false;
        writeLog.clear();
        runner = freshRunner(false);
        runner->start();
        check("negative control: a ledger from this build never writes a setting back",
              writeLog.empty() && !settings["clock"]);

        fs::removeFile(restorerScratch);
        RuleOverlay::clearAll();
        settings["clock"] = true;
        runner = RulesRunner::make();
        wire(*runner, true);
        runner->start();
        runner->start();
        check("runner: with no rules a 5 s timer still runs, so the file is watched",
              runner->timerValid() && runner->timerInterval() == 5.0);

        const std::vector<Rule> hideClock = {Rule{C::presenting(), {A::hide("clock")}}};
        const double now = platform::Clock::wall();
        writeScratch(rulesScratch, RuleCoding::encode(hideClock).value_or("[]"));
        (void)fs::setModificationTime(rulesScratch, now + 2);
        check("negative control: before the runner looks again, the new rule has not run",
              !RuleOverlay::value("clockEnabled") && runner->rules.empty());
        runner->tick();
        check("runner: a rule added to the file while the app runs takes effect on the next tick, without a relaunch",
              runner->rules == hideClock && RuleOverlay::value("clockEnabled") == false);
        runner->rules.clear();
        runner->tick();
        check("negative control: an unchanged file is not read again", runner->rules.empty());
        runner->rules = hideClock;
        writeScratch(rulesScratch, R"([{"when":)");
        (void)fs::setModificationTime(rulesScratch, now + 4);
        runner->tick();
        check("negative control: a half-written file keeps the rules in force", runner->rules == hideClock);
        writeScratch(rulesScratch, "[       ]");
        (void)fs::setModificationTime(rulesScratch, now + 4);
        runner->tick();
        check("runner: a file that could not be read is tried again, and a rule deleted from it lets go in that tick",
              runner->rules.empty() && !RuleOverlay::value("clockEnabled"));

        runner->stop();
        fs::removeFile(restorerScratch);
        fs::removeFile(rulesScratch);
        RulesRunner::restorerTestPath.reset();
        RuleStore::testPath.reset();
        RuleOverlay::clearAll();
    }

    // ---- Parser, restorer and evaluation, continued
    check("parse: 'Hide Bluetooth when presenting' hides the Bluetooth item",
          parsedThen("Hide Bluetooth when presenting", {A::hide("bluetooth")}));
    check("parse: 'hide everything' includes the Bluetooth item",
          parsedHas("Hide everything when I'm presenting", A::hide("bluetooth")));
    {
        RuleRestorer j;
        live["clock"] = true;
        runOwned(j, {{"clock", false, "on battery"}});
        live["clock"] = true;
        runOwned(j, {{"clock", false, "presenting"}});
        check("restore: a hand-made change is charged to the condition that set it, never to one arriving that tick",
              !live["clock"]);
        runOwned(j, {});
        check("restore: and B puts back the person's value when it ends", live["clock"]);

        RuleRestorer k;
        live["clock"] = true;
        runOwned(k, {{"clock", false, "on battery"}, {"clock", false, "presenting"}});
        live["clock"] = true;
        runOwned(k, {{"clock", false, "on battery"}, {"clock", false, "presenting"}});
        runOwned(k, {{"clock", false, "on battery"}});
        check("negative control: when one of two rules that yielded ends, the other does not take the clock back",
              live["clock"]);
        runOwned(k, {});
        auto old = RuleRestorer::decode(R"({"before":{},"setTo":{},"yielded":["clock"]})");
        if (!old) {
            check("restore: a yield written by 573 (a list of targets) decodes", false);
        } else {
            live["clock"] = true;
            runOwned(*old, {{"clock", false, "presenting"}});
            check("restore: a yield written by 573 (a list of targets) still holds after the update", live["clock"]);
        }
        auto older = RuleRestorer::decode(R"({"before":{"clock":true},"setTo":{"clock":false}})");
        check("restore: a file from an older build keeps what it has",
              older && older->before.count("clock") && older->before.at("clock") &&
                  (!older->setTo.empty() || !older->yielded.empty()));

        const std::string restoreScratch = scratchPath("restore");
        RulesRunner::restorerTestPath = restoreScratch;
        RuleRestorer l;
        live["icons"] = false;
        runD(l, {{"icons", true}});
        const bool saved = RulesRunner::saveRestorer(l);
        check("restore: the ledger is written to disk and read back equal (a relaunch reads this file)",
              saved && RulesRunner::loadRestorer() == l && (!l.setTo.empty() || !l.yielded.empty()));
        fs::removeFile(restoreScratch);
        const RuleRestorer none = RulesRunner::loadRestorer();
        check("negative control: with no file, a fresh runner starts empty", none.setTo.empty() && none.yielded.empty());
        RulesRunner::restorerTestPath.reset();
    }
    check("negative control: a disabled rule never fires",
          RuleEngine::evaluate({Rule{C::presenting(), {A::hideIcons()}, false}}, W).empty());

    // ---- Sentence parser
    check("parse: 'hide everything when presenting'",
          parsedWhen("Hide everything when I'm presenting", C::presenting()) &&
              parsedHas("Hide everything when I'm presenting", A::hideIcons()));
    check("parse: 'show battery and weather only'",
          parsedHas("Show battery and weather only when on battery", A::show("battery")));
    check("parse: 'only' also HIDES the unnamed modules",
          parsedHas("Show battery and weather only when on battery", A::hide("clock")));
    check("parse: 'pegged for a minute' becomes a 60s sustained rule",
          parsedWhen("Bring CPU back if anything is pegged for a minute", C::sustained("cpu", 80, 60)));
    check("parse: 'bring back' becomes a show action",
          parsedHas("Bring CPU back if anything is pegged for a minute", A::show("metrics")));
    check("parse: 'after 9pm' becomes hour 21", parsedWhen("Hide the clock after 9pm", C::afterHour(21)));
    check("parse: 'after 12am' is midnight (hour 0), not noon", parsedWhen("Hide the clock after 12am", C::afterHour(0)));
    check("negative control: 'after 12pm' is still noon (hour 12)",
          parsedWhen("Hide the clock after 12pm", C::afterHour(12)));
    check("hour 0 reads 'after 12am', never 'after 0am'", C::afterHour(0).english() == "after 12am");
    check("parse: 'when I'm in Xcode' becomes Xcode in front, case kept",
          parsedWhen("Hide weather when I'm in Xcode", C::frontmostApp("Xcode")) &&
              parsedHas("Hide weather when I'm in Xcode", A::hide("weather")));
    check("parse: 'while I am using Final Cut Pro, hide the clock' keeps the whole name",
          parsedWhen("While I am using Final Cut Pro, hide the clock", C::frontmostApp("Final Cut Pro")));
    check("parse: 'when Keynote is in front' is Keynote in front",
          parsedWhen("Show battery when Keynote is in front", C::frontmostApp("Keynote")));
    {
        auto r = parse("Hide weather when I'm in Xcode");
        check("and the rule reads back in English", r && r->english() == "When Xcode is in front, hide weather.");
    }
    {
        auto r = parse("Hide the clock when I'm on the Home network");
        check("parse: 'when I'm on the Home network' is that network, case kept",
              r && *r == Rule{C::onNetwork("Home"), {A::hide("clock")}});
        check("and it reads back in English", r && r->english() == "When on the Home network, hide clock.");
    }
    check("parse: 'when connected to Office Wi-Fi, show weather'",
          parsedIs("When connected to Office Wi-Fi, show weather", Rule{C::onNetwork("Office"), {A::show("weather")}}));
    check("parse: 'the Wi-Fi network called Larkspur 5G' keeps the whole name",
          parsedWhen("Hide battery while on the Wi-Fi network called Larkspur 5G", C::onNetwork("Larkspur 5G")));
    check("parse: an apostrophe in the name survives",
          parsedWhen("Show metrics when I'm on Harbor's iPhone network", C::onNetwork("Harbor's iPhone")));
    check("parse: 'using the Studio network' is a network, never an app",
          parsedWhen("Hide weather while I'm using the Studio network", C::onNetwork("Studio")));
    check("parse: the network's own words never become actions ('Weather network' keeps only its action)",
          parsedThen("Hide the clock when I'm on the Weather network", {A::hide("clock")}));
    check("parse: 'Home Network Guest Wi-Fi' stays one name",
          parsedWhen("When connected to Home Network Guest Wi-Fi, show weather", C::onNetwork("Home Network Guest")));
    check("parse: a quoted name keeps its comma",
          parsedWhen("Hide the clock when I'm on the Wi-Fi network called \"Larkspur, 5G\"",
                     C::onNetwork("Larkspur, 5G")));
    check("parse: 'using the Wi-Fi network called Studio' is the network",
          parsedWhen("Hide weather while I'm using the Wi-Fi network called Studio", C::onNetwork("Studio")));
    check("parse: 'the network called Home' needs no Wi-Fi word",
          parsedWhen("Hide the clock when I'm on the network called Home", C::onNetwork("Home")));
    check("negative control: 'the wireless network' names no network",
          !parse("Hide the clock when I'm on the wireless network"));
    check("parse: a quoted name keeps 'or' inside it",
          parsedWhen("Hide the clock when I'm on the network called \"Home or Office\"", C::onNetwork("Home or Office")));
    check("parse: 'the \"Home\" network' drops the quote marks",
          parsedWhen("Hide the clock when I'm on the \"Home\" network", C::onNetwork("Home")));
    check("negative control: a quoted network and a second network clause are refused",
          !parse("Hide the clock when I'm on the network called \"Home\" or when I'm on the Office network"));
    check("negative control: two networks in one sentence are refused",
          !parse("Hide the clock when I'm on the Home network or when I'm on the Office network"));
    check("negative control: a bare 'when I'm on Zoom' is not a network",
          !parsedWhen("Hide the clock when I'm on Zoom", C::onNetwork("Zoom")));
    check("negative control: 'on battery' is still battery, never a network",
          parsedWhen("Hide weather on battery", C::onBattery()));
    check("negative control: a network and a second condition in one sentence is refused",
          !parse("Hide the clock when I'm on the Home network after 9pm"));
    check("negative control: 'not on the Home network' is refused, never inverted",
          !parse("Hide the clock when I'm not on the Home network"));
    check("negative control: 'when I'm in' with no app parses to nil", !parse("Hide weather when I'm in"));
    check("negative control: an app with no action parses to nil", !parse("when I'm in Xcode"));
    check("negative control: 'on battery' is still battery, never an app",
          parsedWhen("Hide weather when I'm on battery", C::onBattery()));
    check("parse: 'Hide weather on battery' hides weather only, never the battery readout",
          parsedThen("Hide weather on battery", {A::hide("weather")}));
    check("parse: a CPU threshold in the condition never hides metrics",
          parsedThen("Hide the clock when CPU stays above 90% for 30 seconds", {A::hide("clock")}));
    check("parse: an app named Weather in front never touches the weather readout",
          parsedThen("Hide the clock when I'm in Weather", {A::hide("clock")}));
    check("negative control: a module named in the action still counts",
          parsedThen("Show metrics when CPU stays above 80% for 60 seconds", {A::show("metrics")}));
    check("negative control: 'after 99pm' is refused, never stored as an hour", !parse("Hide the clock after 99pm"));
    check("negative control: 'after 0am' is refused", !parse("Hide the clock after 0am"));
    check("parse: CPU and memory name metrics once",
          parsedThen("Show CPU and memory when plugged in", {A::show("metrics")}));
    check("negative control: 'when not on battery' is refused, never read as on battery",
          !parse("Hide weather when not on battery"));
    check("negative control: 'unless' is refused", !parse("Hide weather unless I'm presenting"));
    check("negative control: hide and show in one sentence is refused",
          !parse("Hide weather and show the clock when presenting"));
    check("negative control: a GPU threshold (never sampled) is refused",
          !parse("Show metrics when GPU stays above 80% for 60 seconds"));
    check("parse: a memory threshold is accepted (it is sampled)",
          parsedWhen("Show metrics when memory stays above 85% for 60 seconds", C::sustained("memory", 85, 60)));
    check("parse: 'when I unplug' is on battery",
          parsedIs("Show the battery readout when I unplug", Rule{C::onBattery(), {A::show("battery")}}));
    check("parse: 'sharing my screen' is presenting",
          parsedWhen("Put the icons away whenever I'm sharing my screen", C::presenting()));
    check("parse: 'two minutes' is 120 seconds",
          parsedWhen("Show metrics when memory stays above 90% for two minutes", C::sustained("memory", 90, 120)));
    check("parse: 'tuck away' hides",
          parsedIs("Tuck the clock away after 10pm", Rule{C::afterHour(22), {A::hide("clock")}}));
    check("negative control: 'don't' still negates", RuleParser::negates("Don't show the clock when presenting"));
    check("parse: 'Show weather when I'm in Weather' keeps its action",
          parsedIs("Show weather when I'm in Weather", Rule{C::frontmostApp("Weather"), {A::show("weather")}}));
    check("parse: a one-letter app never eats the action's letters",
          parsedIs("When I'm in C, hide the clock", Rule{C::frontmostApp("C"), {A::hide("clock")}}));
    check("parse: 'tuck' ends an app name",
          parsedWhen("When I'm in Xcode tuck the clock away", C::frontmostApp("Xcode")));
    check("parse: '30 seconds' is 30 seconds, not the 60 default",
          parsedWhen("Show metrics when CPU stays above 80% for 30 seconds", C::sustained("cpu", 80, 30)));
    check("parse: a tab between 'two' and 'minutes' still reads 120",
          parsedWhen("Show metrics when memory stays above 90% for two\tminutes", C::sustained("memory", 90, 120)));
    check("negative control: 'hide everything and show the clock' is refused",
          !parse("Hide everything and show the clock when presenting"));
    check("negative control: two conditions in one sentence are refused",
          !parse("Hide weather when presenting and on battery"));
    check("negative control: 'GPU is pegged' is refused", !parse("Show metrics when GPU is pegged"));
    check("negative control: a threshold over 99% is refused",
          !parse("Show metrics when CPU stays above 150% for 60 seconds"));
    check("negative control: '0 seconds' is refused, never read as 60",
          !parse("Show metrics when CPU stays above 80% for 0 seconds"));

    // ---- Failed sample
    {
        SustainedTracker t;
        for (int i = 0; i <= 55; i += 5) t.feed("cpu", 95, 80, t1 + i);
        t.reset("cpu");
        check("negative control: a failed sample ends the run (no rule fires on a missing reading)",
              t.secondsAbove("cpu", 80, t1 + 60) == 0);
    }

    // ---- On-device model answers, continued
    {
        auto whole = decode(R"({"when":"afterHour","hour":22.0,"then":[{"do":"hide","module":"clock"}]})");
        bool passed = whole && whole->when == C::afterHour(22);
        if (passed) passed = !decode(R"({"when":"afterHour","hour":2.5,"then":[{"do":"hide","module":"clock"}]})");
        check("model reading: hour 120.0 style whole numbers decode, 2.5 does not", passed);
        bool refused = !decode(R"({"when":"afterHour","hour":true,"then":[{"do":"hide","module":"clock"}]})");
        if (refused)
            refused = !decode(
                R"({"when":"sustained","metric":"cpu","above":true,"seconds":60,"then":[{"do":"show","module":"metrics"}]})");
        check("negative control: a JSON boolean is never an hour or a percentage", refused);
    }

    // ---- Sentence parser and model answers, continued
    check("parse: 'Hide the clock when CPU is pegged' hides the clock only, never the metrics",
          parsedThen("Hide the clock when CPU is pegged", {A::hide("clock")}));
    check("parse: 'Hide weather when memory is pegged' is a memory rule that hides weather only",
          parsedIs("Hide weather when memory is pegged", Rule{C::sustained("memory", 80, 60), {A::hide("weather")}}));
    check("negative control: two thresholds in one sentence are refused",
          !parse("Hide the clock when CPU stays above 80% and memory stays above 90%"));
    check("negative control: two metrics in one threshold clause are refused",
          !parse("Show metrics when disk and memory exceed 80%"));
    check("negative control: 'hide everything and show the clock only' is refused",
          !parse("Hide everything and show clock only when presenting"));
    check("parse: '21 minutes' is 1260 seconds, never the 60 of its '1 minute'",
          parsedWhen("Hide the clock when CPU stays above 80% for 21 minutes", C::sustained("cpu", 80, 1260)));
    check("negative control: '100030 seconds' is refused, never read as 30",
          !parse("Hide the clock when CPU stays above 80% for 100030 seconds"));
    check("parse: 'in the showroom' is not a show verb",
          parsedThen("When presenting in the showroom, hide the clock", {A::hide("clock")}));
    check("negative control: the model naming an app 'battery' is refused",
          !decode(R"({"when":"frontmostApp","app":"battery","then":[{"do":"hide","module":"clock"}]})"));
    check("negative control: gibberish parses to nil", !parse("asdf qwerty zzz"));
    check("negative control: a condition with no action parses to nil", !parse("when I am presenting"));
    check("negative control: an action with no condition parses to nil", !parse("hide the weather"));
    check("negative control: empty string parses to nil", !parse("   "));

    // ---- Wording
    check("rule renders an English sentence",
          (Rule{C::sustained("cpu", 80, 60), {A::show("metrics")}}).english() ==
              "When CPU stays above 80% for 60s, show metrics.");

    // ---- Rules store, and the person's own rules file
    {
        const std::string personsPath = RuleStore::path();
        const auto personsBefore = fs::readFile(personsPath);
        const std::string storeScratch = scratchPath("rules");
        RuleStore::testPath = storeScratch;
        const std::vector<Rule> one = {Rule{C::presenting(), {A::hideIcons()}}};
        const bool saved = RuleStore::save(one);
        check("store round-trips", saved && RuleStore::loadChecked().value_or(std::vector<Rule>{}) == one);
        writeScratch(storeScratch, "not json");
        check("negative control: an unreadable rules file is reported, never read as empty", !RuleStore::loadChecked());
        fs::removeFile(storeScratch);
        fs::makeDirs(storeScratch);
        check("negative control: a rules path that exists but cannot be read as a file is reported, never empty",
              !RuleStore::loadChecked());
        RuleStore::testPath.reset();
        fs::removeTree(storeScratch);
        check("the person's rules file is byte-for-byte untouched", fs::readFile(personsPath) == personsBefore);
    }

    fs::removeTree(scratchDir);
    if (failures == 0) std::printf("\nALL CHECKS PASSED\n");
    else std::printf("\n%d FAILURE(S)\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::RulesSelfTest
