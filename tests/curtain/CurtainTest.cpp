// The curtain: its state and settings, its items on the simulated Mac's
// shared bar, collapse and expand with seats kept, the seat guard, the
// stranded divider, two dividers, clicks and menus, and the census cache.
#include <chrono>
#include <thread>

#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/HideSelfTest.hpp"
#include "Orvelline/curtain/Reveal.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "tests/curtain/CurtainTestSupport.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
using orvtest::CurtainTest;
using platform::Value;

namespace {

class CurtainFlows : public CurtainTest {};

// A flip made just before the process ends normally, the disk still busy.
ORV_TEST_HELPER(curtainFlipsThenEnds) {
    orvtest::holdWriteBehindUntilExit();
    Curtain::setCollapsed(false, StageCause::logo);
    return 0;
}

std::map<std::string, double> storedSeats() {
    std::map<std::string, double> out;
    for (auto& [k, v] : platform::Defaults::standard().dictionaryRepresentation())
        if (k.rfind("NSStatusItem Preferred Position ", 0) == 0 && v.asDouble()) out[k] = *v.asDouble();
    return out;
}

TEST_F(CurtainFlows, SettingsReadTheirDefaultsAndFallbacks) {
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_TRUE(Curtain::isEnabled());
    EXPECT_TRUE(Curtain::logoOwnsCollapse());
    EXPECT_FALSE(Curtain::twoDividers());
    EXPECT_EQ(Curtain::autoCollapseSeconds(), 12);
    for (auto [stored, read] : {std::pair{0.0, 12.0}, {-5.0, 12.0}, {3.5, 3.5}}) {
        defaults().set(Curtain::autoCollapseKey, Value(stored));
        EXPECT_EQ(Curtain::autoCollapseSeconds(), read) << stored;
    }
    defaults().set(Curtain::collapsedKey, Value(std::string("no")));
    defaults().set(Curtain::logoOwnsCollapseKey, Value(int64_t(0)));
    EXPECT_TRUE(Curtain::collapsed()) << "not a Boolean reads as collapsed";
    EXPECT_TRUE(Curtain::logoOwnsCollapse());

    IconPlan plan;
    plan.alwaysHide = {"com.example.x"};
    Curtain::registerTwoDividerDefault(plan);
    EXPECT_TRUE(Curtain::twoDividers());
    Curtain::registerTwoDividerDefault(IconPlan{});
    EXPECT_FALSE(Curtain::twoDividers());
    // A stored value that is not a Boolean falls back to the registered default.
    Curtain::registerTwoDividerDefault(plan);
    defaults().set(Curtain::twoDividersKey, Value(std::string("yes")));
    EXPECT_TRUE(Curtain::twoDividers());
    defaults().set(Curtain::twoDividersKey, Value(false));
    EXPECT_FALSE(Curtain::twoDividers()) << "a stored Boolean wins";
    defaults().remove(Curtain::twoDividersKey);
    Curtain::registerTwoDividerDefault(IconPlan{});

    struct Level {
        bool collapsed, expanded;
        RevealLevel27 level;
    };
    for (auto c : {Level{true, true, RevealLevel27::allHidden}, Level{false, false, RevealLevel27::rowOneShown},
                   Level{false, true, RevealLevel27::allShown}}) {
        Curtain::setCollapsed(c.collapsed);
        Curtain::alwaysHiddenExpanded = c.expanded;
        EXPECT_EQ(Curtain::revealLevel27(), c.level);
    }
    EXPECT_EQ(Curtain::separator2Length(true, false), 8);
    EXPECT_EQ(Curtain::separator2Length(false, true), 8);
    EXPECT_EQ(Curtain::separator2Length(true, true), 8);
    EXPECT_EQ(Curtain::separator2Length(false, false), 10000);
    EXPECT_TRUE(Curtain::resolve({"no.such.symbol", "chevron.left"}));
    EXPECT_FALSE(Curtain::resolve({}));
    EXPECT_FALSE(Curtain::resolve({"no.such.symbol.exists.anywhere"}));
}

TEST_F(CurtainFlows, StageChangesAreLoggedOnlyInTheLiveStore) {
    std::vector<std::string> drift;
    Curtain::driftCheck = [&](const std::string& reason, double after) {
        drift.push_back(reason + " " + std::to_string(int(after)));
    };
    const auto before = Curtain::changeCount();
    Curtain::setCollapsed(true); // unchanged: written, not logged
    EXPECT_EQ(Curtain::changeCount(), before + 1) << "every call counts, even one that changes nothing";
    Curtain::setCollapsed(false);
    Curtain::setCollapsed(true, StageCause::layoutRestore);
    platform::MainLoop::runFor(0.01);
    const std::string log = eventLogText();
    EXPECT_NE(log.find("stage.opened"), std::string::npos);
    EXPECT_NE(log.find("by layout restore"), std::string::npos);
    EXPECT_EQ(drift, std::vector<std::string>{"after a layout restore collapse 2"});

    platform::Defaults* scratch = platform::Defaults::suite("orvelline.test.curtain");
    ASSERT_TRUE(scratch);
    Curtain::setStore(*scratch);
    Curtain::setCollapsed(false);
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_EQ(defaults().getBool(Curtain::collapsedKey), true) << "the live flag is untouched";
    Curtain::setStore(platform::Defaults::standard());
    platform::MainLoop::runFor(0.01);
    EXPECT_EQ(drift.size(), 1u);
}

TEST_F(CurtainFlows, ItemsJoinTheSharedBarAndAnApplyFollowsTheState) {
    OwnItems::seedPositions();
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    makeCurtain();
    makeCurtain(); // a second sync creates nothing twice
    ASSERT_TRUE(hide->toggle() && hide->separator());
    EXPECT_FALSE(hide->separator2()) << "one divider unless the always-hidden pair is in use";
    auto divider = shared(hide->separator());
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->autosave, OwnItems::separatorName);
    EXPECT_EQ(divider->width, 10000) << "collapsed by default";
    EXPECT_EQ(divider->alpha, 0);
    EXPECT_EQ(divider->state, platform::ws::ItemState::PartlyOnScreen);
    EXPECT_EQ(hide->toggle()->length(), platform::ui::StatusItem::squareLength);
    ASSERT_TRUE(hide->toggle()->button()->image());
    EXPECT_EQ(hide->toggle()->button()->image()->accessibilityDescription(), Curtain::toggleLabel);

    // The logo owns the curtain: the toggle stays but takes no room.
    defaults().remove(Curtain::logoOwnsCollapseKey);
    hide->apply();
    EXPECT_EQ(hide->toggle()->length(), 0);
    EXPECT_FALSE(hide->toggle()->button()->image());
    EXPECT_EQ(shared(hide->toggle())->width, 0);

    // Hiding switched off removes every item of the curtain.
    defaults().set(Curtain::enabledKey, Value(false));
    hide->sync();
    EXPECT_FALSE(hide->toggle());
    EXPECT_FALSE(hide->separator());
    EXPECT_FALSE(shared(hide->separator()));
}

TEST_F(CurtainFlows, CollapseAndExpandRoundTripKeepsEverySeat) {
    OwnItems::seedPositions();
    makeCurtain();
    const auto seats = storedSeats();
    auto before = censusXs();
    // Collapsed: the other apps' items with larger seats than the divider's are off screen.
    int hidden = 0;
    for (auto& [name, x] : before)
        if (x < -1) ++hidden;
    EXPECT_GT(hidden, 0);

    hide->toggleCollapseFromLogo();
    EXPECT_FALSE(Curtain::collapsed());
    auto open = censusXs();
    for (auto& [name, x] : open) {
        EXPECT_GE(x, -1) << name << " is still behind the curtain";
    }
    EXPECT_EQ(shared(hide->separator())->width, 8);

    hide->toggleCollapseFromLogo();
    EXPECT_TRUE(Curtain::collapsed());
    auto closed = censusXs();
    for (auto& [name, x] : before) {
        ASSERT_TRUE(closed.count(name)) << name;
        EXPECT_EQ(closed[name] < -1, x < -1) << name;
    }
    platform::MainLoop::runFor(3);
    EXPECT_EQ(storedSeats(), seats) << "neither a collapse nor an expand moved a seat";
}

// A flip never waits on the disk: the state and the seat memory read back at
// once, another process reads them from the file once the queue has written
// them (the last of several flips), and a run that ends leaves its last flip.
TEST_F(CurtainFlows, AFlipLeavesItsWritesBehindAndTheFileEndsWithTheLastFlip) {
    OwnItems::seedPositions();
    makeCurtain(); // collapsed
    const auto seat = defaults().get(Curtain::separatorSeatKey);
    ASSERT_TRUE(seat);
    platform::defaults::DomainFile file(defaults().filePath()); // another process's view
    const auto before = file.value(Curtain::collapsedKey);
    {
        orvtest::WriteBehindGate gate;
        hide->toggleCollapseFromLogo();
        EXPECT_FALSE(Curtain::collapsed());
        EXPECT_EQ(shared(hide->separator())->width, 8) << "the bar has the flip at once";
        EXPECT_EQ(file.value(Curtain::collapsedKey), before) << "the click did not wait for the disk";
        hide->toggleCollapseFromLogo();
        EXPECT_EQ(defaults().get(Curtain::seatBeforeCollapseKey), seat);
        hide->toggleCollapseFromLogo();
        gate.releaseAndDrain();
    }
    EXPECT_EQ(file.value(Curtain::collapsedKey), Value(false)) << "the last of three flips";
    EXPECT_EQ(file.value(Curtain::seatBeforeCollapseKey), std::nullopt) << "the expand's removal landed last";

    Curtain::setCollapsed(true);
    platform::Defaults::flushSoonWrites();
    const auto run = orvtest::runHelper("curtainFlipsThenEnds");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(file.value(Curtain::collapsedKey), Value(false));
}

TEST_F(CurtainFlows, SeatGuardPutsBackTheDividersSeatAndThenForgetsIt) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    makeCurtain(); // launches open
    const double seat = OwnItems::currentSeats().at(OwnItems::separatorName);
    hide->toggleCollapseFromLogo();
    EXPECT_EQ(defaults().get(Curtain::seatBeforeCollapseKey), Value(seat));
    // Something rewrote the divider's seat while it was long.
    defaults().set(Curtain::separatorSeatKey, Value(140.0));
    hide->toggleCollapseFromLogo();
    EXPECT_EQ(defaults().get(Curtain::separatorSeatKey), Value(seat));
    EXPECT_TRUE(defaults().get(Curtain::seatBeforeCollapseKey)) << "kept until the recheck";
    platform::MainLoop::runFor(2.1);
    EXPECT_EQ(defaults().get(Curtain::separatorSeatKey), Value(seat));
    EXPECT_FALSE(defaults().get(Curtain::seatBeforeCollapseKey))
        << "restored and rechecked: a later move of the divider is the person's, and no launch puts it back";
    // With the seat unchanged across a collapse nothing is written.
    hide->toggleCollapseFromLogo();
    hide->toggleCollapseFromLogo();
    EXPECT_EQ(defaults().get(Curtain::separatorSeatKey), Value(seat));
    EXPECT_FALSE(defaults().get(Curtain::seatBeforeCollapseKey));

    // A collapse within the recheck's 2 s keeps the memory it just wrote.
    hide->toggleCollapseFromLogo();
    defaults().set(Curtain::separatorSeatKey, Value(140.0));
    hide->toggleCollapseFromLogo(); // restores, recheck pending
    hide->toggleCollapseFromLogo(); // collapses again: remembers the seat
    ASSERT_EQ(defaults().get(Curtain::seatBeforeCollapseKey), Value(seat));
    platform::MainLoop::runFor(2.1);
    EXPECT_EQ(defaults().get(Curtain::seatBeforeCollapseKey), Value(seat))
        << "the curtain is closed: the next expansion needs it";
}

// Every opener and closer names itself in the stage log and the drift check.
TEST_F(CurtainFlows, StageChangesNameTheirRealCause) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    makeCurtain();
    std::vector<std::string> drift;
    Curtain::driftCheck = [&](const std::string& reason, double) { drift.push_back(reason); };
    auto last = [] {
        const std::string log = eventLogText();
        const auto at = log.rfind("stage.");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    const size_t from = eventLogText().size(); // the set-up's own opening said nothing more
    hide->toggleCollapseFromLogo();
    EXPECT_NE(last().find("stage.closed  by logo"), std::string::npos) << last();
    hide->toggleClicked();
    EXPECT_NE(last().find("stage.opened  by toggle"), std::string::npos) << last();
    hide->closeCurtainIfOpen();
    EXPECT_NE(last().find("stage.closed  by auto close"), std::string::npos) << last();
    hide->expandInline();
    EXPECT_NE(last().find("stage.opened  by menu"), std::string::npos) << last();
    Curtain::setCollapsed(true, StageCause::gesture);
    hide->revealEverything();
    EXPECT_NE(last().find("stage.opened  by menu"), std::string::npos) << last();
    Curtain::setCollapsed(true, StageCause::gesture);
    hide->alwaysHiddenStripClicked();
    EXPECT_NE(last().find("stage.opened  by always-hidden strip"), std::string::npos) << last();
    // A peek that ends by itself.
    Curtain::nextExpandIsPeek = true;
    hide->apply();
    platform::MainLoop::runFor(Curtain::autoCollapseSeconds() + 2.1);
    EXPECT_NE(last().find("stage.closed  by peek end"), std::string::npos) << last();
    EXPECT_EQ(eventLogText().find("by collapse", from), std::string::npos) << "no opener hides behind the generic cause";
    platform::MainLoop::runFor(0.01);
    EXPECT_NE(std::find(drift.begin(), drift.end(), "after a logo collapse"), drift.end());
    EXPECT_NE(std::find(drift.begin(), drift.end(), "after a peek end collapse"), drift.end());
    for (StageCause c : {StageCause::toggle, StageCause::logo, StageCause::menu, StageCause::strip,
                         StageCause::gesture, StageCause::peekEnd, StageCause::autoClose, StageCause::remoteVerb,
                         StageCause::tidy})
        EXPECT_STRNE(causeText(c), "collapse");
}

TEST_F(CurtainFlows, StrandedDividerIsRebuiltOnce) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    // A long item right of the divider strands it far off screen.
    const int pid = *pidOf("com.getdropbox.dropbox");
    platform::defaults::DomainFile::at(platform::defaults::domainPath("com.getdropbox.dropbox",
                                                                     platform::defaults::Host::Any))
        ->write({{"NSStatusItem Preferred Position wide", Value(150.0)}});
    platform::ws::ItemRequest r;
    r.autosave = "wide";
    r.length = 5000;
    ASSERT_TRUE(server().createItem(pid, r));
    makeCurtain();
    auto first = hide->separator();
    ASSERT_TRUE(hide->separatorFrame());
    EXPECT_LT(hide->separatorFrame()->minX(), -1000);
    platform::MainLoop::runFor(0.01);
    auto second = hide->separator();
    EXPECT_NE(first, second) << "rebuilt";
    hide->apply(); // still stranded within the second: no new rebuild
    platform::MainLoop::runFor(0.01);
    EXPECT_EQ(hide->separator(), second);
    platform::MainLoop::runFor(1.1);
    hide->apply();
    platform::MainLoop::runFor(0.01);
    EXPECT_NE(hide->separator(), second) << "after the quiet second a stranded divider is rebuilt again";
}

// A move aims beside the divider it read: rebuilt under it, the divider
// would vanish mid-drag. The rebuild waits for the last move to end.
TEST_F(CurtainFlows, ARebuildWaitsForTheAppsOwnMovesToEnd) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    makeCurtain();
    const auto first = hide->separator();
    HandMoves::beginOwnMove();
    HandMoves::beginOwnMove();
    hide->rebuild();
    platform::MainLoop::runFor(0.01);
    HandMoves::endOwnMove();
    platform::MainLoop::runFor(0.01);
    EXPECT_EQ(hide->separator(), first) << "one move still under way";
    HandMoves::endOwnMove();
    platform::MainLoop::runFor(0.01);
    EXPECT_NE(hide->separator(), first) << "rebuilt once the last move ended";
    EXPECT_TRUE(hide->separatorFrame());
}

TEST_F(CurtainFlows, TwoDividersHideTheirGroupWhileTheCurtainIsOpen) {
    OwnItems::seedPositions();
    defaults().set(Curtain::twoDividersKey, Value(true));
    // One app's item goes behind the always-hidden divider.
    const double far = OwnItems::currentSeats().at(OwnItems::separator2Name) + 50;
    platform::defaults::DomainFile::at(platform::defaults::domainPath("com.getdropbox.dropbox",
                                                                     platform::defaults::Host::Any))
        ->write({{"NSStatusItem Preferred Position Item-0", Value(far)}});
    server().relaunch("com.getdropbox.dropbox");
    makeCurtain();
    ASSERT_TRUE(hide->separator2() && hide->marker2());
    hide->toggleCollapseFromLogo(); // open; the section stays closed
    EXPECT_EQ(shared(hide->separator())->width, 8);
    EXPECT_EQ(shared(hide->separator2())->width, 10000);
    EXPECT_EQ(shared(hide->separator2())->alpha, 0);
    auto xs = censusXs();
    bool sawDropbox = false;
    for (auto& [name, x] : xs)
        if (name.rfind("com.getdropbox.dropbox/", 0) == 0) {
            sawDropbox = true;
            EXPECT_LT(x, -1) << "behind the always-hidden divider";
        }
    EXPECT_TRUE(sawDropbox);
    EXPECT_GE(xs[OwnItems::marker2Name], -1);

    // A click on the strip opens the section too.
    hide->alwaysHiddenStripClicked();
    EXPECT_TRUE(Curtain::alwaysHiddenExpanded);
    for (auto& [name, x] : censusXs()) {
        EXPECT_GE(x, -1) << name;
    }
    // Collapsing closes it again.
    hide->toggleCollapseFromLogo();
    EXPECT_FALSE(Curtain::alwaysHiddenExpanded);
    EXPECT_EQ(shared(hide->separator2())->width, 8);
}

TEST_F(CurtainFlows, ClicksOnTheToggleFlipOrOpenItsMenu) {
    OwnItems::seedPositions();
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    Curtain::setCollapsed(false);
    makeCurtain();
    auto& tracking = platform::ui::MenuTracking::records();
    personClick(hide->toggle());
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_TRUE(tracking.empty());
    personClick(hide->toggle(), true);
    landWalks(); // the menu opens once the hidden items are read
    EXPECT_TRUE(Curtain::collapsed()) << "a right click opens the menu and changes nothing";
    ASSERT_EQ(tracking.size(), 1u);
    EXPECT_EQ(tracking.back().itemTitles.front(), "Expand into the bar");
    personClick(hide->toggle(), false, platform::events::kFlagControl);
    landWalks();
    EXPECT_TRUE(Curtain::collapsed());
    ASSERT_EQ(tracking.size(), 2u);

    // The menu's first entry flips the curtain.
    platform::ui::MenuTracking::script(platform::ui::MenuTracking::pick("Expand into the bar"));
    personClick(hide->toggle(), true);
    landWalks();
    EXPECT_FALSE(Curtain::collapsed());
    const auto titles = tracking.back().itemTitles;
    const std::vector<std::string> tail = {"-", "Orvelline", "Edit in Orvelline\u2026", "Reveal everything",
                                           "Quit Orvelline"};
    ASSERT_GE(titles.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(titles.end() - long(tail.size()), titles.end()), tail);
}

TEST_F(CurtainFlows, TheToggleMenuListsHiddenItemsByApplication) {
    OwnItems::seedPositions();
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    makeCurtain();
    platform::ui::MenuTracking::script(platform::ui::MenuTracking::dismiss());
    const int mainWalks = Census::walksOnMainThread;
    const size_t menus = platform::ui::MenuTracking::records().size();
    hide->showToggleMenu();
    EXPECT_EQ(platform::ui::MenuTracking::records().size(), menus) << "nothing opens before the bar is read";
    landWalks();
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
    auto titles = platform::ui::MenuTracking::last()->itemTitles;
    auto hidden = Census::hiddenItems();
    ASSERT_FALSE(hidden.empty());
    std::vector<BarItem> sorted = hidden;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.app < b.app; });
    ASSERT_GE(titles.size(), 2 + sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(titles[2 + i], sorted[i].label);
    }
    EXPECT_EQ(titles[0], "Expand into the bar");
    EXPECT_EQ(titles[1], "-");

    // Without two dividers the always-hidden entry is absent; with them and the section shut it shows.
    defaults().set(Curtain::twoDividersKey, Value(true));
    platform::ui::MenuTracking::script(platform::ui::MenuTracking::dismiss());
    hide->showToggleMenu();
    landWalks();
    EXPECT_EQ(platform::ui::MenuTracking::last()->itemTitles[1], "Show the always-hidden items too");
}

TEST_F(CurtainFlows, StripAndMenuRules) {
    struct Case {
        bool expanded, collapsed;
        Curtain::StripResult out;
    };
    for (auto c : {Case{false, true, {true, false}}, Case{true, false, {false, false}}, Case{true, true, {false, true}},
                   Case{false, false, {true, false}}})
        EXPECT_EQ(Curtain::afterStripClick(c.expanded, c.collapsed), c.out);
    EXPECT_TRUE(Curtain::shouldRememberSeat(false, true));
    EXPECT_FALSE(Curtain::shouldRememberSeat(std::nullopt, true));
    EXPECT_TRUE(Curtain::shouldRestoreSeat(std::nullopt, false));
    EXPECT_FALSE(Curtain::shouldRestoreSeat(false, false));
    EXPECT_EQ(Curtain::seatAfterExpand(std::nullopt, 5), 5);
    EXPECT_EQ(Curtain::seatAfterExpand(3, 5), 3);

    makeCurtain();
    Curtain::setCollapsed(true);
    hide->closeCurtainIfOpen();
    EXPECT_TRUE(Curtain::collapsed());
    defaults().set(Curtain::twoDividersKey, Value(true));
    hide->revealAlwaysHidden();
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_TRUE(Curtain::alwaysHiddenExpanded);
    hide->toggleCollapseFromLogo();
    hide->revealEverything();
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_TRUE(Curtain::alwaysHiddenExpanded);
    EXPECT_TRUE(hide->separator2()) << "reveal everything applies through the settings hook";
}

TEST_F(CurtainFlows, APeekClosesAfterTheAutoCollapseDelayADeliberateExpandStaysOpen) {
    makeCurtain();
    auto watcher = std::make_shared<RevealWatcher>();
    watcher->setCollapsed(false); // a gesture's expansion
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_TRUE(hide->collapseTimerArmed());
    platform::Clock::advance(11);
    EXPECT_FALSE(Curtain::collapsed());
    platform::Clock::advance(1.5);
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_FALSE(hide->collapseTimerArmed());

    hide->toggleCollapseFromLogo();
    EXPECT_FALSE(hide->collapseTimerArmed());
    platform::Clock::advance(60);
    EXPECT_FALSE(Curtain::collapsed()) << "only a peek closes by itself";
}

TEST_F(CurtainFlows, CensusCacheWalksOnceForConcurrentRequestsAndAgesOut) {
    // The walk runs off the main thread: a second of virtual time, then it lands.
    const auto settle = [] {
        platform::MainLoop::runFor(1);
        landWalks();
    };
    EXPECT_FALSE(Curtain::concealRowsIfRead());
    EXPECT_TRUE(Curtain::censusWalking());
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(Curtain::concealRowsIfRead()) << "no rows until the walk lands";
    }
    settle();
    EXPECT_FALSE(Curtain::censusWalking());
    ASSERT_TRUE(Curtain::censusCache());
    const double landed = Curtain::censusCache()->at;
    auto rows = Curtain::concealRowsIfRead();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), Curtain::censusCache()->items.size());
    EXPECT_FALSE(Curtain::censusWalking());

    // Fresh enough: used without a walk; old: used, and a walk refreshes it.
    // Ages count from the landing, which comes anywhere in the settle's
    // second: at its start when the walk was done before it began.
    const auto ageTo = [&](double age) { platform::Clock::advance(landed + age - platform::Clock::wall()); };
    ageTo(4);
    EXPECT_TRUE(Curtain::concealRows(false));
    EXPECT_FALSE(Curtain::censusWalking());
    ageTo(6);
    EXPECT_TRUE(Curtain::concealRows(false));
    EXPECT_TRUE(Curtain::censusWalking());
    settle();
    EXPECT_GT(Curtain::censusCache()->at, landed);

    // A forced request after an application quit waits for the new census.
    ASSERT_TRUE(server().quitApp("com.getdropbox.dropbox"));
    EXPECT_FALSE(Curtain::concealRows(true));
    EXPECT_TRUE(Curtain::censusWalking());
    settle();
    EXPECT_TRUE(Curtain::concealRows(true)) << "same applications: the cache serves a forced request";

    // A forced request after a change, while a walk already runs: the walk
    // carries the force and the cached rows serve meanwhile.
    platform::Clock::advance(6);
    EXPECT_TRUE(Curtain::concealRows(false));
    ASSERT_TRUE(Curtain::censusWalking());
    ASSERT_TRUE(server().quitApp("com.nordvpn.macos"));
    auto meanwhile = Curtain::concealRows(true);
    ASSERT_TRUE(meanwhile) << "a walk already runs: the cached rows, not none";
    EXPECT_EQ(meanwhile->size(), Curtain::censusCache()->items.size());
    settle();

    // The logo's bar: rows of its own bar only.
    auto cache = *Curtain::censusCache();
    PlacedItem logo("com.zentrova.orvelline", "Orvelline", "Orvelline", "orvelline.logo", 800, 24, 900, true);
    PlacedItem near("com.a", "A", "a", "", 100, 20, 901), far("com.b", "B", "b", "", 100, 20, 1100);
    cache.items = {logo, near, far};
    cache.at = platform::Clock::wall();
    Curtain::setCensusCacheForTests(cache);
    ASSERT_TRUE(Curtain::concealRowsIfRead());
    EXPECT_EQ(Curtain::concealRowsIfRead()->size(), 2u);
    cache.items[0].y = 0;
    Curtain::setCensusCacheForTests(cache);
    EXPECT_EQ(Curtain::concealRowsIfRead()->size(), 3u);
}

TEST_F(CurtainFlows, TheLogoCountsWhatTheDividerPushesOffWhateverThePlanSays) {
    // Outside macOS 27 the bar, not the plan, tells what the curtain hides: a
    // first launch has no plan, and a person's drag of the divider is ahead
    // of it. Off screen or left of the divider is hidden; left of the
    // always-hidden divider is Row 2; the app's own items and the system's
    // pinned ones keep their rows.
    IconPlan plan;
    plan.show = {"com.getdropbox.dropbox-Dropbox"};
    plan.hide = {"com.nordvpn.macos-NordVPN"};
    ASSERT_TRUE(plan.save(false));
    PlacedItem divider("com.zentrova.orvelline", "Orvelline", "Orvelline divider", OwnItems::separatorName, -9000,
                       10000, 0, true);
    PlacedItem marker("com.zentrova.orvelline", "Orvelline", "Orvelline always-hidden divider",
                      OwnItems::separator2Name, -9500, 10, 0, true);
    struct Case {
        PlacedItem item;
        PlanSide oneDivider, twoDividers;
        const char* why;
    };
    const Case cases[] = {
        {{"com.a", "A", "a", "", -9040, 36, 0}, PlanSide::hide, PlanSide::hide, "unnamed, pushed off"},
        {{"com.getdropbox.dropbox", "Dropbox", "Dropbox", "", -9080, 36, 0}, PlanSide::hide, PlanSide::hide,
         "planned shown, pushed off by the divider"},
        {{"com.nordvpn.macos", "NordVPN", "NordVPN", "", 900, 34, 0}, PlanSide::keep, PlanSide::keep,
         "planned hidden, dragged past by the divider"},
        {{"com.b", "B", "b", "", 1200, 36, 0}, PlanSide::keep, PlanSide::keep, "right of the divider"},
        {{"com.c", "C", "c", "", -40, 36, 0}, PlanSide::hide, PlanSide::hide, "off the left edge"},
        {{"com.d", "D", "d", "", -9600, 36, 0}, PlanSide::hide, PlanSide::alwaysHide, "left of the second divider"},
    };
    for (const bool two : {false, true}) {
        defaults().set(Curtain::twoDividersKey, Value(two));
        auto cache = Curtain::CensusCache{};
        cache.items = {divider, marker};
        for (const auto& c : cases) cache.items.push_back(c.item);
        cache.at = platform::Clock::wall();
        Curtain::setCensusCacheForTests(cache);
        const auto rows = Curtain::concealRowsIfRead();
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), cache.items.size());
        for (size_t k = 0; k < std::size(cases); ++k)
            EXPECT_EQ((*rows)[k + 2].side, two ? cases[k].twoDividers : cases[k].oneDivider)
                << cases[k].why << (two ? ", two dividers" : ", one divider");
    }
    defaults().remove(Curtain::twoDividersKey);
}

TEST_F(CurtainFlows, ConcealmentRulesUsedByTheCurtain) {
    using R = ConcealRow;
    const std::vector<R> rows = {{"row1", PlanSide::hide},  {"row2", PlanSide::alwaysHide}, {"mixed", PlanSide::keep},
                                 {"mixed", PlanSide::hide}, {"own", PlanSide::hide},        {"", PlanSide::hide},
                                 {"unk", PlanSide::unknown}};
    EXPECT_EQ(ConcealPlan27::concealed(rows, RevealLevel27::allHidden, {"own"}), (std::set<std::string>{"row1", "row2"}));
    EXPECT_EQ(ConcealPlan27::concealed(rows, RevealLevel27::rowOneShown, {"own"}), std::set<std::string>{"row2"});
    EXPECT_TRUE(ConcealPlan27::concealed(rows, RevealLevel27::allShown, {}).empty());
    EXPECT_TRUE(ConcealPlan27::cacheUsable(4.9, {"a"}, {"a"}, false));
    EXPECT_FALSE(ConcealPlan27::cacheUsable(5, {"a"}, {"a"}, false));
    EXPECT_FALSE(ConcealPlan27::cacheUsable(1, {"a"}, {"a", "b"}, false));
    EXPECT_FALSE(ConcealPlan27::cacheUsable(1, {"a"}, {"a"}, true));
    PlacedItem seen("a", "A", "x"), missed("a", "A", "y"), gone("q", "Q", "z");
    auto placed = ConcealPlan27::placeable({seen}, {seen, missed, gone}, {"a"});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].label, "y");
}

} // namespace

namespace {

// From macOS 27 the curtain's items take no room and the concealer hides.
class Curtain27 : public CurtainTest {
protected:
    void SetUp() override {
        CurtainTest::SetUp();
        Concealer27::resetForTests(); // a fresh process starts with no concealment applied
        ASSERT_TRUE(server().applyPreset("macos27"));
        host = platform::ui::WindowServerStatusBarHost::install(orvtest::kProductId, "Orvelline");
        ASSERT_TRUE(host);
        ASSERT_TRUE(Concealer27::inUse());
    }
    void TearDown() override {
        // A census walk an apply started ends before the next test's Mac replaces this one.
        (void)settle([] { return !Curtain::censusWalking(); });
        Concealer27::resetForTests();
        CurtainTest::TearDown();
    }
    template <class P> static bool settle(P pred) {
        for (orvtest::Patience patience; patience.left();) {
            platform::Clock::advance(0.01);
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(Curtain27, ItemsTakeNoRoomAndTheConcealerGetsTheCurtainsLevel) {
    defaults().set(Curtain::twoDividersKey, Value(true));
    makeCurtain();
    for (auto& item : {hide->separator(), hide->separator2(), hide->marker2()}) {
        ASSERT_TRUE(item);
        EXPECT_EQ(item->length(), 0);
        EXPECT_EQ(shared(item)->width, 0);
    }
    EXPECT_TRUE(Curtain::censusWalking()) << "the first refresh walks the census instead of waiting for it";
    auto& c = Concealer27::shared();
    ASSERT_TRUE(settle([&] { return Curtain::censusCache() && c.appliedAt().has_value(); }));
    EXPECT_EQ(c.lastLevel(), RevealLevel27::allHidden);
    EXPECT_TRUE(c.reapply && c.reapplyIfChanged) << "the concealer's hooks are installed";

    hide->toggleCollapseFromLogo();
    ASSERT_TRUE(settle([&] { return c.lastLevel() == RevealLevel27::rowOneShown && !c.inFlight(); }));
    EXPECT_EQ(shared(hide->separator())->width, 0) << "every apply leaves the divider at 0";
    hide->alwaysHiddenStripClicked();
    ASSERT_TRUE(settle([&] { return c.lastLevel() == RevealLevel27::allShown && !c.inFlight(); }));
}

} // namespace

namespace {

int featureCount(const std::string& id) {
    for (const auto& s : Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

TEST_F(Curtain27, HidingSwitchedOffReleasesEveryConcealment) {
    IconPlan plan;
    plan.hide = {"com.getdropbox.dropbox-Dropbox"};
    ASSERT_TRUE(plan.save(false));
    makeCurtain();
    auto& c = Concealer27::shared();
    ASSERT_TRUE(settle([&] { return c.appliedAt().has_value() && !c.inFlight(); }));
    ASSERT_FALSE(c.concealed().empty()) << "the closed curtain conceals the plan's row app";
    // A walk the launch's applies started finishes first: the release must start none.
    ASSERT_TRUE(settle([&] { return !Curtain::censusWalking(); }));
    defaults().set(Curtain::enabledKey, Value(false));
    Curtain::refreshConcealment(false);
    EXPECT_TRUE(c.concealed().empty());
    EXPECT_FALSE(Curtain::censusWalking()) << "no rows are read for a release";
}

// The clicks and menus count their features; the divider menu; a hidden
// item pressed from the toggle menu; "Reveal everything" with one divider.
TEST_F(CurtainFlows, ClicksAndMenusCountTheirFeaturesAndDoWhatTheySay) {
    OwnItems::seedPositions();
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    makeCurtain();
    struct Count {
        std::string id;
        int before;
    };
    auto counted = [](std::vector<Count> counts) {
        Stats::flushNow();
        std::vector<int> out;
        for (auto& c : counts) out.push_back(featureCount(c.id) - c.before);
        return out;
    };
    auto now = [] {
        Stats::flushNow();
        return std::vector<Count>{{"icons.show", featureCount("icons.show")},
                                  {"icons.hide", featureCount("icons.hide")},
                                  {"preset.applied", featureCount("preset.applied")}};
    };
    auto base = now();
    hide->toggleClicked(); // opens
    hide->toggleClicked(); // closes
    EXPECT_EQ(counted(base), (std::vector<int>{1, 1, 0})) << "show, hide, press";

    // A hidden item pressed from the toggle menu opens it and counts.
    auto hidden = Census::hiddenItems();
    ASSERT_FALSE(hidden.empty());
    base = now();
    platform::ui::MenuTracking::script(platform::ui::MenuTracking::pick(hidden.front().label));
    hide->showToggleMenu();
    landWalks();
    EXPECT_EQ(platform::ui::MenuTracking::last()->outcome, "picked " + hidden.front().label);
    EXPECT_EQ(counted(base), (std::vector<int>{1, 0, 1})) << "the menu counts a show, the press its own";
    EXPECT_TRUE(Curtain::collapsed()) << "pressing an item leaves the curtain as it is";

    // The divider's menu, and "Reveal everything" with one divider.
    base = now();
    platform::ui::MenuTracking::script(platform::ui::MenuTracking::pick("Reveal everything"));
    hide->dividerRightClicked();
    const std::vector<std::string> titles = {"Orvelline divider",
                                             "Icons to the LEFT of this line are the ones that hide", "-",
                                             "Edit in Orvelline\u2026", "Reveal everything"};
    EXPECT_EQ(platform::ui::MenuTracking::last()->itemTitles, titles);
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_FALSE(Curtain::alwaysHiddenExpanded) << "with one divider there is no section to open";
    EXPECT_EQ(counted(base), (std::vector<int>{1, 0, 0}));
    EXPECT_NE(eventLogText().rfind("stage.opened  by menu"), std::string::npos);
}

} // namespace

namespace {

// The hide self test passes on the simulated Mac and fails, with its line
// and count, on a display wider than the collapsed divider.
TEST_F(CurtainFlows, TheHideSelfTestFailsOnADisplayWiderThanTheCollapsedDivider) {
    auto run = [] {
        testing::internal::CaptureStdout();
        const int rc = HideSelfTest::run();
        return std::make_pair(rc, testing::internal::GetCapturedStdout());
    };
    auto [rc, out] = run();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("\nALL CHECKS PASSED\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL "), std::string::npos) << out;

    const uint32_t main = server().mainDisplayId();
    ASSERT_TRUE(server().setDisplayFrame(main, platform::Rect(0, 0, 12000, 1117)));
    std::tie(rc, out) = run();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("FAIL collapsed length (10000) exceeds widest attached display (12000)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n1 FAILURE(S)\n"), std::string::npos) << out;
}

} // namespace
