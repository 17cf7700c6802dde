// Quiet restarts: the budget on disk, the pause lines, whether a restart
// held, the back-off that pauses a permission whose restart did not, and
// the clock the pause lines name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include <nlohmann/json.hpp>

#include "Orvelline/permissions/LaunchDecision.hpp"
#include "Orvelline/wizard/OrvellineWizardBrand.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/WindowMoving.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::restart_survival_tests {

namespace W = QVPermissionWizard;
namespace R = QVPermissionWizard::RestartSurvival;
using Ids = std::set<std::string>;
using List = std::vector<std::string>;

class RestartSurvival : public ::testing::Test {
protected:
    void SetUp() override {
        W::resetForTests();
        W::product.slug = "app";
        W::onDecision = [this](const std::string& line) { lines.push_back(line); };
    }
    void TearDown() override { W::resetForTests(); }
    std::vector<std::string> lines;
    static constexpr double t = 1'000'000;
};

TEST_F(RestartSurvival, ThePauseGrowsWithEachFailureInARowAndNeverPastAnHour) {
    const std::pair<int, double> delays[] = {{0, 120}, {1, 120}, {2, 300}, {3, 900}, {4, 1800}, {5, 3600}, {10, 3600}};
    for (const auto& [n, seconds] : delays) EXPECT_EQ(R::delay(n), seconds) << n;

    R::Record record = R::afterFailure({}, {"a"}, false, t);
    EXPECT_EQ(R::blocked(record, t + 60), Ids{"a"});
    EXPECT_EQ(R::blocked(record, t + 120), Ids{}) << "free exactly at the end of the pause";
    EXPECT_EQ(R::blocked(record, t + 121), Ids{});
    record = R::afterFailure(record, {"a"}, false, t + 200);
    EXPECT_EQ(record.at("a"), (R::Failure{2, t + 200}));
    EXPECT_EQ(R::blocked(record, t + 499), Ids{"a"});
    EXPECT_EQ(R::blocked(record, t + 501), Ids{});
    EXPECT_EQ(R::nextRetry(record, {"a", "z"}), t + 500);
    EXPECT_EQ(R::nextRetry(record, {"z"}), std::nullopt);

    EXPECT_TRUE(R::afterFailure({}, {"a", "b"}, true, t).empty()) << "a failure while the login settled counts nothing";
    EXPECT_EQ(R::remaining({"a", "b"}, {"a"}), Ids{"b"});
    EXPECT_EQ(R::outcome({"a", "b"}, {"b", "c"}), Ids{"b"});
    EXPECT_EQ(R::outcome({"a"}, {}), Ids{});
}

TEST_F(RestartSurvival, TheRecordKeepsWellFormedEntriesAndDropsTheLegacyListOnStore) {
    auto& store = W::qvStore();
    store.set(R::legacyKey(), platform::Value(platform::ValueArray{"old", "a"}));
    store.set(R::failuresKey(),
              platform::Value(platform::ValueDict{
                  {"a", platform::Value(platform::ValueArray{platform::Value(int64_t(3)), platform::Value(t)})},
                  {"short", platform::Value(platform::ValueArray{platform::Value(int64_t(1))})},
                  {"text", platform::Value(platform::ValueArray{"1", platform::Value(t)})},
                  {"huge", platform::Value(platform::ValueArray{platform::Value(1e300), platform::Value(t)})},
              }));
    R::Record record = R::failures();
    EXPECT_EQ(record.size(), 2u);
    EXPECT_EQ(record.at("old"), (R::Failure{1, 0})) << "the legacy list reads as one failure long ago";
    EXPECT_EQ(record.at("a"), (R::Failure{3, t})) << "the dated record overrides the legacy list";
    EXPECT_EQ(R::blocked(record, t + 1), Ids{"a"}) << "a legacy entry never blocks";

    R::store(record);
    EXPECT_FALSE(store.get(R::legacyKey()).has_value());
    EXPECT_EQ(R::failures(), record);
    R::store({});
    EXPECT_FALSE(store.get(R::failuresKey()).has_value());
}

TEST_F(RestartSurvival, APendingRestartIsJudgedOnceHeldFailedOrNotCounted) {
    const std::string clock = W::StaleRestarts::pauseClock(t + 120);
    struct Case {
        const char* name;
        List pending;
        bool early;
        double lookAt;
        List stillOff;
        std::vector<std::string> lines;
        Ids failed;
    } cases[] = {
        {"held", {"b", "a"}, false, t + 5, {}, {"wizard: the restart for b,a held"}, {}},
        {"one did not hold",
         {"a", "b"},
         false,
         t,
         {"b", "c"},
         {"wizard: RESTART DID NOT HOLD for b: still off after the relaunch (1 in a row), so automatic restarts for "
          "it pause until " + clock + ", then go on while a fresh copy reads it held"},
         {"b"}},
        {"made while the login settled",
         {"a"},
         true,
         t,
         {"a"},
         {"wizard: the restart for a came back off, but it was made while the login was still settling, so it does "
          "not count; the next fresh-copy check that reads it held restarts again"},
         {}},
        {"too late to judge", {"a"}, false, t + 600, {"a"}, {}, {}},
    };
    for (const auto& c : cases) {
        R::store({});
        lines.clear();
        R::recordPending(c.pending, c.early, t);
        R::settle(c.stillOff, c.lookAt);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(R::didNotHold(c.lookAt), c.failed) << c.name;
        EXPECT_FALSE(W::qvStore().get(R::pendingKey()).has_value()) << c.name;
        lines.clear();
        R::settle(c.stillOff, c.lookAt);
        EXPECT_TRUE(lines.empty()) << c.name << ": judged once";
    }

    W::qvStore().set(R::pendingKey(), platform::Value(platform::ValueDict{{"ids", "a"}, {"at", platform::Value(t)}}));
    R::settle({"a"}, t);
    EXPECT_TRUE(lines.empty()) << "a malformed pending record is dropped silently";
    EXPECT_FALSE(W::qvStore().get(R::pendingKey()).has_value());
}

TEST_F(RestartSurvival, ReadingHeldForgivesOnlyWhatHasAnEntry) {
    R::store(R::afterFailure({}, {"a", "b"}, false, t));
    R::forgive({"c"});
    EXPECT_TRUE(lines.empty()) << "nothing to forgive writes nothing";
    R::forgive({"a", "c"});
    EXPECT_EQ(lines, std::vector<std::string>{"wizard: a reads held again, so automatic restarts for it are back on"});
    EXPECT_EQ(R::didNotHold(t + 1), Ids{"b"});
}

TEST_F(RestartSurvival, ThePauseClockNamesTheHourAndDropsWholeMinutes) {
    // An hour's start in the local zone, whatever the zone is.
    const double base = 1'790'000'000;
    const double hour = base - std::stoi(platform::intl::formatDate(base, "m")) * 60 -
                        std::stoi(platform::intl::formatDate(base, "s"));
    const std::string h = platform::intl::formatDate(hour, "h");
    const std::string onTheHour = W::StaleRestarts::pauseClock(hour);
    const std::string past = W::StaleRestarts::pauseClock(hour + 25 * 60);
    EXPECT_TRUE(std::regex_match(onTheHour, std::regex(h + "(am|pm)"))) << onTheHour;
    EXPECT_TRUE(std::regex_match(past, std::regex(h + ":25(am|pm)"))) << past;
    EXPECT_EQ(onTheHour.substr(onTheHour.size() - 2), past.substr(past.size() - 2));
    for (double s = base; s < base + 86'400; s += 3'607)
        EXPECT_TRUE(std::regex_match(W::StaleRestarts::pauseClock(s), std::regex("^[0-9]{1,2}(:[0-9]{2})?(am|pm)$")))
            << W::StaleRestarts::pauseClock(s);
}

} // namespace orv::restart_survival_tests

namespace orv::stale_restart_tests {

namespace W = QVPermissionWizard;
namespace SR = QVPermissionWizard::StaleRestarts;
using List = std::vector<std::string>;

class StaleRestart : public ::testing::Test {
protected:
    void SetUp() override {
        W::resetForTests();
        W::product.slug = "app";
        W::onDecision = [this](const std::string& line) { lines.push_back(line); };
        const std::string folder = orvtest::scratchRoot() + "/hidden";
        ASSERT_TRUE(platform::fs::makeDirs(folder));
        SR::fileURLOverride = folder + "/stale-grant-restarts.json";
        for (const char* id : {"a", "b"})
            W::permissions.emplace_back(id, id, "", List{}, "", std::string("x-apple.systempreferences:") + id,
                                        [] { return false; });
        early = SR::duringLoginSettle();
    }
    void TearDown() override {
        W::resetForTests();
        QVPermissionState::resetForTests();
    }
    std::vector<double> ledger() const {
        return early ? SR::recentEarly(platform::Clock::wall()) : SR::recent(platform::Clock::wall());
    }
    std::vector<std::string> lines;
    bool early = false;
};

// The same two permissions behind a configured brand, so the wizard's window
// can open; the launch look may show it at once (a mid-setup relaunch).
class StalePresenting : public StaleRestart {
protected:
    void SetUp() override {
        StaleRestart::SetUp();
        const auto declared = W::permissions;
        W::configure(wizardtest::product(), OrvellinePermissionWizard::brand(), declared, false);
        lines.clear();
    }
    void TearDown() override {
        orvtest::settleOffMainWork();
        StaleRestart::TearDown();
    }
    void freshStart() {
        if (W::isPresented()) W::close();
        orvtest::settleOffMainWork();
        lines.clear();
        QVPermissionState::confirmedLost.clear();
        W::lastPauseLine.reset();
        W::quietMode = false;
        std::remove(SR::fileURL().c_str());
        std::remove(SR::earlyFileURL().c_str());
        W::qvStore().set(W::midSetupRelaunchKey, platform::Value(platform::Clock::wall()));
    }
    orvtest::VirtualTime time;
};

// The wizard's window: presenting it again only orders it front, a resize
// within a point of the step's height does nothing, and one past it keeps
// the top edge.
TEST_F(StalePresenting, TheWindowMovesOnlyWhenItMustAndKeepsItsTopEdge) {
    W::present(false);
    std::shared_ptr<platform::ui::Window> window;
    for (const auto& w : platform::ui::Application::shared().windows())
        if (w->title() == W::windowTitle()) window = w;
    ASSERT_TRUE(window);
    EXPECT_TRUE(platform::ui::isMovableByWindowBackground(*window));
    const auto screen = window->screen();
    ASSERT_TRUE(screen);
    const double target = W::windowHeight(0, 3, screen->visibleFrame().height());
    auto contentHeight = [&](double h) {
        const platform::Rect content = window->contentRect();
        const platform::Rect frame = platform::ui::Window::frameRectFor({content.minX(), 0, content.width(), h},
                                                                        window->styleMask());
        window->setFrame({window->frame().minX(), window->frame().maxY() - frame.height(), frame.width(),
                          frame.height()},
                         false);
    };
    auto same = [](const platform::Rect& a, const platform::Rect& b) {
        return a.minX() == b.minX() && a.minY() == b.minY() && a.width() == b.width() && a.height() == b.height();
    };

    contentHeight(target + 0.5);
    const platform::Rect near = window->frame();
    W::resizeWindow(0, 3);
    EXPECT_TRUE(same(window->frame(), near)) << "within a point: nothing";

    const platform::Rect visible = screen->visibleFrame();
    contentHeight(target - 80);
    window->setFrame({window->frame().minX(), visible.maxY() - window->frame().height(), window->frame().width(),
                      window->frame().height()},
                     false);
    const double top = window->frame().maxY();
    W::resizeWindow(0, 3);
    EXPECT_NEAR(window->contentRect().height(), target, 0.5);
    EXPECT_NEAR(window->frame().maxY(), top, 0.5) << "the top edge stays";

    // Grown from a top edge low on the screen, the window is lifted to stay clear of the Dock.
    contentHeight(target - 80);
    window->setFrame({window->frame().minX(), visible.minY() + 10, window->frame().width(), window->frame().height()},
                     false);
    W::resizeWindow(0, 3);
    EXPECT_NEAR(window->contentRect().height(), target, 0.5);
    EXPECT_GE(window->frame().minY(), visible.minY() - 0.5) << "no part under the Dock";
    EXPECT_LE(window->frame().maxY(), visible.maxY() + 0.5);

    const platform::Rect before = window->frame();
    const size_t windows = platform::ui::Application::shared().windows().size();
    W::present(false);
    EXPECT_TRUE(same(window->frame(), before)) << "presenting again neither rebuilds nor resizes";
    EXPECT_EQ(platform::ui::Application::shared().windows().size(), windows);

    // Without System Settings' window and no tries left, nothing waits to move it.
    W::stepAsideForSettings(0);
    platform::Clock::advance(1);
    EXPECT_TRUE(same(window->frame(), before));
}

TEST_F(StaleRestart, TheVerdictTheGateAndTheAskAreTables) {
    using V = W::StaleVerdict;
    const struct {
        List ids;
        std::optional<W::Readings> fresh;
        int recent;
        V verdict;
    } verdicts[] = {
        {{"a", "b"}, W::Readings{{"a", true}, {"b", true}}, 0, V::restart},
        {{"a"}, W::Readings{{"a", false}}, 0, V::present},
        {{"a", "b"}, W::Readings{{"a", true}, {"b", false}}, 0, V::present},
        {{"a", "b"}, W::Readings{{"a", true}}, 0, V::present},
        {{"a"}, std::nullopt, 0, V::present},
        {{}, W::Readings{}, 0, V::present},
        {{"a"}, W::Readings{{"a", true}}, 2, V::present},
    };
    for (const auto& c : verdicts) EXPECT_EQ(W::staleVerdict(c.ids, c.fresh, c.recent, 2), c.verdict) << c.ids.size();

    EXPECT_TRUE(W::restartEligible({"a", "b"}, {}, {}));
    EXPECT_FALSE(W::restartEligible({"a", "b"}, {"b"}, {}));
    EXPECT_FALSE(W::restartEligible({"a"}, {}, {"a"}));
    EXPECT_FALSE(W::restartEligible({}, {}, {}));

    using A = W::AccessibilityAsk;
    EXPECT_EQ(W::askDecision(true, true, true), A::nothing);
    EXPECT_EQ(W::askDecision(true, std::nullopt, false), A::nothing);
    EXPECT_EQ(W::askDecision(false, true, false), A::prompt);
    EXPECT_EQ(W::askDecision(false, std::nullopt, true), A::askFresh);
    EXPECT_EQ(W::askDecision(false, true, true), A::restart);
    EXPECT_EQ(W::askDecision(false, false, true), A::prompt);

    EXPECT_TRUE(SR::duringLoginSettle(100, std::nullopt));
    EXPECT_TRUE(SR::duringLoginSettle(5000, 179));
    EXPECT_TRUE(SR::duringLoginSettle(179, 5000));
    EXPECT_FALSE(SR::duringLoginSettle(5000, 180));
    EXPECT_EQ(SR::budget(true, 1, 3), (std::pair{3, 4}));
    EXPECT_EQ(SR::budget(false, 1, 3), (std::pair{1, 2}));
    EXPECT_EQ(SR::nextFree({}), std::nullopt);
    EXPECT_EQ(SR::nextFree({10, 20}), 610);
}

TEST_F(StaleRestart, TheLedgersAgeOutAfterTenMinutesAndCountApart) {
    const double t = 1'800'000'000;
    EXPECT_EQ(SR::earlyFileURL(), orvtest::scratchRoot() + "/hidden/stale-grant-restarts.early.json");
    SR::record(t, false);
    SR::record(t + 5, false);
    EXPECT_EQ(SR::recent(t + 60).size(), 2u);
    EXPECT_EQ(SR::recent(t + 600).size(), 1u) << "an entry exactly 600 s old is dropped";
    EXPECT_TRUE(SR::recent(t + 700).empty());
    SR::record(t, true);
    EXPECT_EQ(SR::recentEarly(t + 60), std::vector<double>{t});
    EXPECT_EQ(SR::recent(t + 60).size(), 2u) << "an early restart counts apart";

    for (const char* bad : {"not json", "{\"a\":1}", "[1, \"x\"]"}) {
        ASSERT_TRUE(platform::fs::writeAtomic(SR::fileURL(), bad));
        EXPECT_TRUE(SR::recent(t).empty()) << bad;
    }
    SR::fileURLOverride = orvtest::scratchRoot() + "/missing/stale-grant-restarts.json";
    SR::record(t, false);
    EXPECT_FALSE(platform::fs::exists(orvtest::scratchRoot() + "/missing")) << "a ledger never makes the folder";
}

TEST_F(StaleRestart, AFreshHoldRestartsQuietlyAndCountsTheRestartFirst) {
    const std::string budget = early ? "1 of 4 while the login settles (outside the usual two in ten minutes)"
                                     : "1 of 2 in ten minutes";
    int asked = 0;
    W::freshProcessGrants = [] { return std::optional<W::Readings>(); };
    W::restartThisProcess = [&] {
        ++asked;
        EXPECT_EQ(ledger().size(), 1u) << "counted before the restart";
        EXPECT_TRUE(W::qvStore().get(W::RestartSurvival::pendingKey()).has_value());
        return true;
    };
    EXPECT_TRUE(W::restartOrPresent({"a", "b"}, W::Readings{{"a", true}, {"b", true}}, false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lines, List{"wizard: quiet restart " + budget + " for a,b (a fresh copy holds it)"});

    // A restart that could not start: the line and the count stay, the
    // pending judgement goes.
    lines.clear();
    W::restartThisProcess = [] { return false; };
    EXPECT_FALSE(W::restartForUnseen("x-apple.systempreferences:a"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "wizard: PERMISSION HELD BUT UNSEEN at Allow: a fresh copy holds a; restarting instead of "
                        "showing macOS's dialog");
    EXPECT_EQ(ledger().size(), 2u);
    EXPECT_FALSE(W::qvStore().get(W::RestartSurvival::pendingKey()).has_value());

    lines.clear();
    EXPECT_FALSE(W::restartForUnseen("x-apple.systempreferences:nobody"));
    EXPECT_TRUE(lines.empty()) << "a pane no permission owns writes nothing";
}

TEST_F(StaleRestart, AUsedBudgetOrAnOptOutPausesWithOneLine) {
    const double now = platform::Clock::wall();
    W::restartThisProcess = [] {
        ADD_FAILURE() << "no restart expected";
        return true;
    };
    const int limit = early ? 4 : 2;
    std::vector<double> entries;
    for (int i = 0; i < limit; ++i) entries.push_back(now - 100 + i);
    ASSERT_TRUE(platform::fs::writeAtomic(early ? SR::earlyFileURL() : SR::fileURL(), nlohmann::json(entries).dump()));
    const W::Readings holds{{"a", true}};
    EXPECT_FALSE(W::restartOrPresent({"a"}, holds, false));
    EXPECT_FALSE(W::restartOrPresent({"a"}, holds, false));
    const std::string n = std::to_string(limit);
    EXPECT_EQ(lines, List{"wizard: a fresh copy holds a; restarts paused, " + n + " of " + n +
                          " used in ten minutes, next one due " + SR::pauseClock(now - 100 + 600)})
        << "an unchanged pause line is written once";
    EXPECT_EQ(W::restartPause({"a"}, W::Readings{{"a", false}}, now), std::nullopt);

    lines.clear();
    std::remove((early ? SR::earlyFileURL() : SR::fileURL()).c_str());
    W::permissions[1].restartsOnStaleGrant = false;
    EXPECT_FALSE(W::restartOrPresent({"a", "b"}, W::Readings{{"a", true}, {"b", true}}, false));
    EXPECT_EQ(lines, List{"wizard: a fresh copy holds a,b but automatic restarts are off for b "
                          "(restartsOnStaleGrant false); asking instead"});

    lines.clear();
    W::permissions[1].restartsOnStaleGrant = true;
    W::RestartSurvival::store(W::RestartSurvival::afterFailure({}, {"b"}, false, now));
    EXPECT_FALSE(W::restartOrPresent({"a", "b"}, W::Readings{{"a", true}, {"b", true}}, false));
    EXPECT_EQ(lines, List{"wizard: a fresh copy holds a,b; restarts paused after a restart that did not hold, next "
                          "one due " + SR::pauseClock(now + 120)});
}

TEST_F(StaleRestart, TheFreshAnswerComesBackOnTheMainQueue) {
    orvtest::VirtualTime time;
    std::vector<std::optional<bool>> answers;
    auto keep = [&](std::optional<bool> a) { answers.push_back(a); };
    W::askFresh("x-apple.systempreferences:a", keep); // no hook: no answer
    W::freshProcessGrants = [] { return std::optional<W::Readings>(W::Readings{{"a", true}}); };
    EXPECT_FALSE(W::canAskFresh("x-apple.systempreferences:a")) << "asking needs the restart hook too";
    W::restartThisProcess = [] { return false; };
    EXPECT_TRUE(W::canAskFresh("x-apple.systempreferences:a"));
    EXPECT_FALSE(W::canAskFreshForAccessibility());
    W::askFresh("x-apple.systempreferences:a", keep);
    W::askFresh("x-apple.systempreferences:b", keep);
    orvtest::settleOffMainWork();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], std::nullopt);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), std::optional<bool>(true)), 1);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), std::nullopt), 2);
}

TEST_F(StalePresenting, RestartOrPresentShowsTheWindowOnlyWhenAskedAndNoRestartStarted) {
    const W::Readings holds{{"a", true}, {"b", true}};
    const struct {
        const char* name;
        std::optional<W::Readings> fresh;
        bool restartStarts;
        bool presentOtherwise;
        bool restarting;
        bool presented;
    } cases[] = {
        {"a restart under way", holds, true, true, true, false},
        {"the restart could not start", holds, false, true, false, true},
        {"the fresh copy reads it off too", W::Readings{{"a", true}, {"b", false}}, true, true, false, true},
        {"no answer", std::nullopt, true, true, false, true},
        {"the caller presents by itself", W::Readings{{"a", false}}, true, false, false, false},
    };
    for (const auto& c : cases) {
        freshStart();
        W::restartThisProcess = [starts = c.restartStarts] { return starts; };
        EXPECT_EQ(W::restartOrPresent({"a", "b"}, c.fresh, c.presentOtherwise), c.restarting) << c.name;
        EXPECT_EQ(W::isPresented(), c.presented) << c.name;
    }
}

TEST_F(StalePresenting, PresentUnlessStaleAsksAFreshCopyFirstAndSaysWhatItAnswered) {
    const W::Readings holds{{"a", true}, {"b", true}};
    const struct {
        const char* name;
        bool hooks;
        bool quiet;
        bool optOutB;
        std::optional<W::Readings> fresh;
        List lines;
        bool presented;
        std::set<std::string> lost;
    } cases[] = {
        {"no hooks: at once", false, false, false, std::nullopt, {"wizard: presenting for a,b"}, true, {}},
        {"no answer", true, false, false, std::nullopt,
         {"wizard: presenting for a,b (fresh check could not answer)"}, true, {}},
        {"an explicit off proves the loss; a missing id does not", true, false, false, W::Readings{{"b", false}},
         {"wizard: presenting for a,b (a fresh process reads it off too)"}, true, {"b"}},
        {"held but the restart is ruled out", true, false, true, holds,
         {"wizard: a fresh copy holds a,b but automatic restarts are off for b (restartsOnStaleGrant false); "
          "asking instead",
          "wizard: presenting for a,b (a fresh process holds it, and a restart is ruled out or used up)"},
         true, {}},
        {"the quiet check shows no window, only the loss mark and notice", true, true, false,
         W::Readings{{"a", false}, {"b", false}},
         {"wizard: quiet check, off: a,b (a fresh process reads it off too)",
          "wizard: surfacing loss of a,b (mark and notice)"},
         false, {"a", "b"}},
    };
    for (const auto& c : cases) {
        freshStart();
        W::permissions[1].restartsOnStaleGrant = !c.optOutB;
        W::quietMode = c.quiet;
        int asked = 0;
        W::freshProcessGrants = c.hooks ? std::function<std::optional<W::Readings>()>([&asked, f = c.fresh] {
            ++asked;
            return f;
        })
                                        : nullptr;
        W::restartThisProcess = c.hooks ? std::function<bool()>([] {
            ADD_FAILURE() << "no restart expected";
            return true;
        })
                                        : nullptr;
        W::presentUnlessStale({"a", "b"});
        if (c.hooks) {
            EXPECT_FALSE(W::isPresented()) << c.name << ": waits for the fresh copy";
        }
        ASSERT_TRUE(orvtest::settleOffMainWork()) << c.name;
        EXPECT_EQ(asked, c.hooks ? 1 : 0) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(W::isPresented(), c.presented) << c.name;
        EXPECT_EQ(QVPermissionState::confirmedLost, c.lost) << c.name;
    }

    freshStart();
    W::freshProcessGrants = [holds] { return std::optional<W::Readings>(holds); };
    int restarts = 0;
    W::restartThisProcess = [&] {
        ++restarts;
        return true;
    };
    W::presentUnlessStale({"a", "b"});
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(lines.size(), 1u) << "a quiet restart writes no presenting line";
    EXPECT_EQ(lines[0].rfind("wizard: quiet restart 1 of ", 0), 0u) << lines[0];
    EXPECT_FALSE(W::isPresented());
}

} // namespace orv::stale_restart_tests
