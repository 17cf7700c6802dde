// A realization on the simulated bar: the row pass drags other apps' items
// into their planned rows, leaving the Main Stage first, and the order pass
// puts the Main Stage in another Mac's order, each with its event-log line.
#include <set>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanPublishHooks.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/layoutsync/LayoutPolling.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/boards/LiveBarFixture.hpp"

namespace LS = orv::LayoutSync;
using K = orv::PlanSide;

namespace {

class RealizeLive : public orvtest::LiveBar {
protected:
    void SetUp() override {
        LiveBar::SetUp();
        LS::resetRealizationForTests();
        LS::forgetResolvedDeviceIDForTests();
        queueWas_ = orv::LayoutSyncServices::onVaultQueue;
        inputWas_ = orv::BarServices::secondsSinceLastInput;
        orv::LayoutSyncServices::onVaultQueue = [](std::function<void()> block) { block(); };
        orv::BarServices::secondsSinceLastInput = [] { return 600.0; };
    }
    void TearDown() override {
        LS::resetRealizationForTests();
        LS::forgetResolvedDeviceIDForTests();
        orv::LayoutSyncServices::onVaultQueue = queueWas_;
        orv::BarServices::secondsSinceLastInput = inputWas_;
        LiveBar::TearDown();
    }
    static K sideOf(const std::string& app) {
        return orv::PlanIndex(orv::IconPlan::load(), false).side(placedOf(app));
    }
    static bool onStage(const std::string& app) { return placedOf(app).x > *mainDividerX(); }
    static std::vector<std::string> stageKeys() {
        std::vector<std::string> out;
        if (const auto live = orv::StageOrder::liveMain())
            for (const auto& s : *live) out.push_back(s.key);
        return out;
    }

    // Another Mac's layout with this Main Stage order, stamped `at`.
    static void publish(std::vector<std::string> order, double at, const std::string& on = "OTHER-MAC") {
        LS::AccountLayout layout;
        layout.plan.show = {"com.getdropbox.dropbox"};
        layout.editedAt = at;
        layout.editedOn = on;
        layout.editedOnName = "Studio";
        layout.mainOrder = std::move(order);
        ASSERT_TRUE(LS::write(layout));
    }
    // Whether a drift check armed a realization; the arm is undone so its
    // ticks never run a pass.
    static bool armedBy(const std::function<void()>& check) {
        auto& r = LS::realization();
        r.realizePending = false;
        check();
        const bool armed = r.realizePending;
        r.realizePending = false;
        r.realizeGeneration += 1;
        return armed;
    }

private:
    std::function<void(std::function<void()>)> queueWas_;
    std::function<double()> inputWas_;
};

TEST_F(RealizeLive, TheRowPassMovesEachPlannedItemLeavingTheStageFirst) {
    toStage("Dropbox");
    ASSERT_TRUE(onStage("Dropbox"));
    ASSERT_FALSE(onStage("Varnick"));
    orv::IconPlan plan;
    plan.show = {"com.zentrova.varnick"};
    plan.hide = {"com.getdropbox.dropbox"};
    ASSERT_TRUE(plan.save(false));

    std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> result;
    LS::realizeRows([&](std::vector<std::string> moved, std::vector<std::string> left) {
        result.emplace(std::move(moved), std::move(left));
    });
    EXPECT_TRUE(LS::passInFlight());
    ASSERT_TRUE(settle([&] { return result.has_value(); })) << eventLogText();
    EXPECT_FALSE(LS::passInFlight());
    ASSERT_EQ(result->first.size(), 2u) << eventLogText();
    EXPECT_EQ(result->first[0], "Dropbox") << "the item leaving the Main Stage moves first";
    EXPECT_TRUE(result->second.empty());
    EXPECT_FALSE(onStage("Dropbox"));
    EXPECT_TRUE(onStage("Varnick"));
    const std::string log = eventLogText();
    EXPECT_NE(log.find("moved 2: Dropbox, Varnick"), std::string::npos) << log;

    // Everything is where the plan wants it now.
    result.reset();
    LS::realizeRows([&](std::vector<std::string> moved, std::vector<std::string> left) {
        result.emplace(std::move(moved), std::move(left));
    });
    ASSERT_TRUE(settle([&] { return result.has_value(); }));
    EXPECT_NE(eventLogText().find("nothing to move: every named icon is already in its planned row"),
              std::string::npos);
}

TEST_F(RealizeLive, TheOrderPassFollowsAnotherMacsOrder) {
    for (const char* label : {"Dropbox", "NordVPN", "Spotlight"}) toStage(label);
    // Every icon a person can Command-drag in reverse, Control Center's
    // modules among them; only the clock and the Control Center icon are pinned.
    const auto live = stageKeys();
    const std::set<std::string> pinned = {"com.apple.controlcenter#comapplemenuextraclock",
                                          "com.apple.controlcenter#comapplemenuextracontrolcenter"};
    std::vector<size_t> apps;
    size_t modules = 0;
    for (size_t i = 0; i < live.size(); ++i)
        if (!pinned.count(live[i]) && live[i] != orv::StageOrder::buttonKey) {
            apps.push_back(i);
            modules += live[i].rfind("com.apple.controlcenter#", 0) == 0;
        }
    ASSERT_EQ(apps.size() - modules, 3u) << ::testing::PrintToString(live);
    ASSERT_GE(modules, 2u) << "Battery and Wi-Fi" << ::testing::PrintToString(live);
    std::vector<std::string> reversed = live;
    for (size_t i = 0; i < apps.size(); ++i) reversed[apps[i]] = live[apps[apps.size() - 1 - i]];
    LS::AccountLayout layout;
    layout.plan.show = {"com.getdropbox.dropbox"};
    layout.editedAt = 100;
    layout.editedOn = "OTHER-MAC";
    layout.editedOnName = "Studio";
    layout.mainOrder = reversed;
    ASSERT_TRUE(LS::write(layout));

    LS::reorderMain();
    ASSERT_TRUE(LS::passInFlight());
    ASSERT_TRUE(settle([] { return !LS::passInFlight(); })) << eventLogText();
    const auto want = orv::StageOrder::without(orv::StageOrder::buttonFirst(reversed), {});
    EXPECT_TRUE(orv::StageOrder::moves(stageKeys(), want).empty()) << eventLogText();
    const std::string log = eventLogText();
    EXPECT_NE(log.find("icons shared with Studio; moved "), std::string::npos) << log;
    EXPECT_NE(log.find("; still out of order: 0"), std::string::npos) << log;
}

// A plan edit keeps the followed Main Stage order, and an icon the edit
// brought onto the stage joins it: the published order never lacks it.
TEST_F(RealizeLive, APlanEditPublishesTheIconItBroughtOntoTheStage) {
    for (const char* label : {"Dropbox", "NordVPN"}) toStage(label);
    const auto live = stageKeys();
    std::string dropbox;
    std::vector<std::string> followed;
    for (const auto& key : live) {
        if (key.rfind("com.getdropbox.dropbox", 0) == 0) dropbox = key;
        else followed.push_back(key);
    }
    ASSERT_FALSE(dropbox.empty()) << ::testing::PrintToString(live);
    publish(followed, 100);
    struct Gate {
        bool was = orv::AccountGate::isOpen;
        ~Gate() { orv::AccountGate::isOpen = was; }
    } gate;
    orv::AccountGate::isOpen = true;
    orv::IconPlan plan;
    plan.show = {"com.getdropbox.dropbox"};
    LS::noteEdit(plan, 200, std::nullopt, false, {});
    const auto published = LS::readShared();
    ASSERT_TRUE(published && published->mainOrder);
    const auto& order = *published->mainOrder;
    EXPECT_NE(std::find(order.begin(), order.end(), dropbox), order.end()) << ::testing::PrintToString(order);
    EXPECT_EQ(orv::StageOrder::without(order, {dropbox}), orv::StageOrder::buttonFirst(followed));
}

// A seat on the Main Stage saves, and so publishes, the plan before its drag,
// while the icon is not on the stage yet: once it has landed the published
// order holds it, the followed order kept around it. With a saved plan the
// save publishes as an edit of it, with none as the first plan.
TEST_F(RealizeLive, ASeatOnTheMainStagePublishesTheOrderOnceTheIconLanded) {
    toStage("NordVPN");
    ASSERT_FALSE(onStage("Dropbox"));
    // Another Mac's order, not yet realized here: NordVPN and Wi-Fi swapped,
    // so a publish of the bar as it stands would not keep it.
    auto followed = stageKeys();
    const auto nord = std::find(followed.begin(), followed.end(), "com.nordvpn.macos");
    const auto wifi = std::find(followed.begin(), followed.end(), "com.apple.controlcenter#comapplemenuextrawifi");
    ASSERT_TRUE(nord != followed.end() && wifi != followed.end()) << ::testing::PrintToString(followed);
    std::iter_swap(nord, wifi);
    struct Gate {
        bool was = orv::AccountGate::isOpen;
        ~Gate() { orv::AccountGate::isOpen = was; }
    } gate;
    orv::AccountGate::isOpen = true;
    // The publishing saves, as the app wires them.
    struct Publish {
        decltype(orv::IconPlan::onPublish) was = orv::IconPlan::onPublish;
        decltype(orv::PlanPublishHooks::overNothing) wasFirst = orv::PlanPublishHooks::overNothing;
        ~Publish() {
            orv::IconPlan::onPublish = was;
            orv::PlanPublishHooks::overNothing = wasFirst;
        }
    } publishing;
    orv::IconPlan::onPublish = [](const orv::IconPlan&, const orv::IconPlan& plan) {
        LS::noteEdit(plan, platform::Clock::wall(), std::nullopt, false, {});
    };
    orv::PlanPublishHooks::overNothing = [](const orv::IconPlan& plan) {
        LS::noteEdit(plan, platform::Clock::wall(), std::nullopt, false, {});
    };

    for (const bool planSaved : {true, false}) {
        SCOPED_TRACE(planSaved ? "a saved plan" : "no plan saved yet");
        if (planSaved) {
            orv::IconPlan plan;
            plan.show = {"com.nordvpn.macos"};
            plan.hide = {"com.getdropbox.dropbox"};
            ASSERT_TRUE(plan.save(false));
        } else {
            ASSERT_TRUE(platform::fs::removeFile(orv::IconPlan::path()));
            const auto dropbox = orv::Census::menuBarItems();
            for (const auto& i : dropbox)
                if (i.label == "Dropbox") {
                    const auto divider = std::find_if(dropbox.begin(), dropbox.end(), [](const orv::BarItem& d) {
                        return d.label == orv::Curtain::dividerLabel;
                    });
                    ASSERT_NE(divider, dropbox.end());
                    ASSERT_TRUE(orv::ItemMover::move(i, orv::ItemMover::Side::leftOf, *divider).landed);
                }
            orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
        }
        ASSERT_FALSE(onStage("Dropbox"));
        publish(followed, 100);

        auto answered = std::make_shared<std::optional<std::pair<std::string, bool>>>();
        LS::answerVerb("seat", "Dropbox main",
                       [answered](const std::string& summary, bool landed) { *answered = {summary, landed}; });
        ASSERT_TRUE(settle([&] { return answered->has_value(); })) << eventLogText();
        ASSERT_TRUE((*answered)->second) << (*answered)->first;
        ASSERT_TRUE(onStage("Dropbox")) << (*answered)->first;
        std::string dropbox;
        for (const auto& key : stageKeys())
            if (key.rfind("com.getdropbox.dropbox", 0) == 0) dropbox = key;
        ASSERT_FALSE(dropbox.empty());

        const auto holds = [&] {
            const auto published = LS::readShared();
            return published && published->mainOrder &&
                   std::find(published->mainOrder->begin(), published->mainOrder->end(), dropbox) !=
                       published->mainOrder->end();
        };
        EXPECT_TRUE(settle(holds)) << eventLogText();
        const auto published = LS::readShared();
        ASSERT_TRUE(published && published->mainOrder);
        const auto& order = *published->mainOrder;
        EXPECT_EQ(orv::StageOrder::without(order, {dropbox}), orv::StageOrder::buttonFirst(followed))
            << ::testing::PrintToString(order);
        EXPECT_GT(published->editedAt, 100);
        EXPECT_EQ(published->editedOn, LS::deviceID());
    }
}

TEST_F(RealizeLive, APassMakesThirtyMovesAndLeavesTheRestForTheNext) {
    // 35 planned moves of icons that left the stage: 30 are tried, 5 wait
    // for the next pass, and the pass retries later.
    std::vector<std::string> order;
    for (int i = 0; i < 36; ++i) order.push_back("com.gone.app" + std::to_string(i) + "#item");
    publish(order, 100);
    auto pass = std::make_shared<LS::OrderPass>();
    pass->src = *LS::orderSource();
    for (int i = 1; i < 36; ++i) pass->plan.push_back({order[i], orv::StageOrder::Move::Side::leftOf, order[0]});
    LS::realization().orderPass = pass;
    LS::noteOverCap(*pass);
    LS::orderStep(platform::Clock::uptime());
    ASSERT_TRUE(settle([] { return !LS::passInFlight(); })) << eventLogText();
    EXPECT_EQ(pass->step, 30u);
    const auto ending = [&](const std::string& tail) {
        return std::count_if(pass->left.begin(), pass->left.end(), [&](const std::string& note) {
            return note.size() >= tail.size() && note.compare(note.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    EXPECT_EQ(ending("(not on the Main Stage now)"), 30);
    EXPECT_EQ(ending("(over the 30-move cap for one pass)"), 5);
    EXPECT_EQ(pass->left.front(), order[31] + " (over the 30-move cap for one pass)") << "noted when planned";
    EXPECT_EQ(LS::realization().orderRetries[100.0], 1) << "moves over the cap are worth a retry";
    EXPECT_NE(eventLogText().find("; left 35: "), std::string::npos) << eventLogText();
}

TEST_F(RealizeLive, TheDriftCheckFollowsAChangedBarOnceACoolDownPassed) {
    for (const char* label : {"Dropbox", "NordVPN"}) toStage(label);
    auto& r = LS::realization();
    const auto check = [] { LS::followOrderIfDrifted(orv::Census::menuBarItems()); };
    const auto live = stageKeys();
    ASSERT_GE(live.size(), 3u);
    publish(live, 100);
    const auto cooledDown = [&] { r.lastFollowArm = platform::Clock::uptime() - LS::followCoolDown - 1; };

    struct Step {
        const char* what;
        std::function<void()> setUp;
        bool arms;
    } steps[] = {
        {"the first reading of a matching bar is the baseline", [] {}, false},
        {"an unchanged bar is not followed again", [] {}, false},
        {"another Mac's order that differs, on the same set of icons, waits for a changed bar",
         [&] {
             auto reversed = live;
             std::reverse(reversed.begin() + 1, reversed.end());
             publish(reversed, 200);
         },
         false},
        {"a changed set of icons out of order is followed", [&] { toStage("Spotlight"); }, true},
        {"inside the cool-down nothing is followed", [&] { toStage("Ostrivane"); }, false},
        {"after the cool-down the changed bar is followed", [&] { cooledDown(); }, true},
    };
    for (const auto& step : steps) {
        step.setUp();
        EXPECT_EQ(armedBy(check), step.arms) << step.what;
    }
    EXPECT_NE(eventLogText().find("an icon came back out of Studio's order; following it at the next idle minute"),
              std::string::npos)
        << eventLogText();

    // This Mac's own order holding a readout the bar lacks: put back three
    // times, each after a cool-down, then left until the next layout.
    auto own = live;
    own.push_back(orv::StageOrder::ownKey("orvelline.weather"));
    publish(own, 300, LS::deviceID());
    int arms = 0;
    for (int i = 0; i < 5; ++i) {
        cooledDown();
        arms += armedBy(check);
    }
    EXPECT_EQ(arms, 3);
    EXPECT_TRUE(r.ownReadoutsPending);
}

TEST_F(RealizeLive, TheReadoutStepOpensAClosedCurtainAndClosesItAgain) {
    const std::string weather = orv::StageOrder::ownKey("orvelline.weather");
    auto target = stageKeys();
    target.push_back(weather);
    const auto bring = [&] {
        bool done = false;
        LS::bringReadoutsOnStage(target, "Studio", orv::Census::menuBarItems(), [&] { done = true; });
        EXPECT_TRUE(settle([&] { return done; })) << eventLogText();
    };
    orv::Curtain::setCollapsed(true);
    syncs.clear();
    bring();
    ASSERT_FALSE(syncs.empty());
    EXPECT_FALSE(syncs.front().collapsed) << "opened for the readout step";
    EXPECT_TRUE(orv::Curtain::collapsed()) << "and closed again";
    EXPECT_TRUE(syncs.back().collapsed);

    // An open curtain stays open: the step neither opens nor closes it.
    orv::Curtain::setCollapsed(false);
    syncs.clear();
    bring();
    EXPECT_FALSE(orv::Curtain::collapsed());
    EXPECT_TRUE(std::none_of(syncs.begin(), syncs.end(), [](const Sync& s) { return s.collapsed; }));

    // While the concealment is in use the curtain is never opened for it.
    const std::string was = server().osVersion();
    ASSERT_TRUE(server().setOsVersion("27.0"));
    orv::Curtain::setCollapsed(true);
    syncs.clear();
    bring();
    EXPECT_TRUE(orv::Curtain::collapsed());
    EXPECT_TRUE(std::all_of(syncs.begin(), syncs.end(), [](const Sync& s) { return s.collapsed; }));
    EXPECT_TRUE(server().setOsVersion(was));
}

TEST_F(RealizeLive, TheVerbReadsTheOrderAndSeatsOneNamedIcon) {
    struct Answer {
        std::string summary;
        bool landed = false;
        int calls = 0;
    };
    const auto ask = [&](const std::string& action, const std::string& arg) {
        auto a = std::make_shared<Answer>();
        LS::answerVerb(action, arg, [a](const std::string& s, bool l) {
            a->summary = s;
            a->landed = l;
            ++a->calls;
        });
        EXPECT_TRUE(settle([&] { return a->calls > 0; })) << action << " " << arg;
        EXPECT_EQ(a->calls, 1);
        return *a;
    };

    auto a = ask("order", "");
    EXPECT_TRUE(a.landed);
    EXPECT_EQ(a.summary.rfind("this Mac: " + std::string(orv::StageOrder::buttonKey), 0), 0u) << a.summary;
    EXPECT_TRUE(a.summary.ends_with("\naccount (none): no order published\nmoves to match the account: n/a"))
        << a.summary;
    auto reversed = stageKeys();
    std::reverse(reversed.begin() + 1, reversed.end());
    publish(reversed, 100);
    a = ask("order", "");
    EXPECT_NE(a.summary.find("\naccount (Studio): "), std::string::npos) << a.summary;
    EXPECT_EQ(a.summary.find("moves to match the account: n/a"), std::string::npos) << a.summary;

    a = ask("seat", "Drop row1");
    EXPECT_EQ(a.summary, "No icon on the bar matches \"Drop\".");
    EXPECT_FALSE(a.landed);
    toStage("Dropbox");
    a = ask("seat", "dropbox ROW1");
    EXPECT_TRUE(a.landed) << a.summary;
    EXPECT_EQ(a.summary.rfind("Dropbox is now in Row 1", 0), 0u) << a.summary;
    EXPECT_TRUE(a.summary.ends_with("; 0 other display setup(s) updated.")) << a.summary;
    EXPECT_FALSE(onStage("Dropbox"));
}

} // namespace
