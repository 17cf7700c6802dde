// The wizard's root view and its permission page on virtual time: page
// moves and the footer, the page's waiting (the fresh-copy question, the
// twin texts, the stale-row hint, the restart), its texts, the button's one
// width, and the live refresh (record writes, the one background relaunch
// per permission, the listen denial under forced readings).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "Orvelline/wizard/ChecklistScreen.hpp"
#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/DragHelper.hpp"
#include "Orvelline/permissions/FreshCopy.hpp"
#include "Orvelline/wizard/OrvellineWizardBrand.hpp"
#include "Orvelline/wizard/PermissionScreen.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/wizard/PermissionWizardView.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Window.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::wizard_root_tests {

namespace W = QVPermissionWizard;
using Options = QVPermissionWizardView::Options;
using Readings = std::map<std::string, bool>;

// Every button title (or accessibility label) the view shows.
std::vector<std::string> buttons(platform::ui::View& root) {
    std::vector<std::string> out;
    root.visit([&](platform::ui::View& v) {
        if (auto* b = dynamic_cast<platform::ui::Button*>(&v)) out.push_back(b->title());
        return true;
    });
    return out;
}

std::vector<std::string> texts(platform::ui::View& root) {
    std::vector<std::string> out;
    root.visit([&](platform::ui::View& v) {
        if (auto* t = dynamic_cast<WizardTextView*>(&v)) out.push_back(t->text().string());
        return true;
    });
    return out;
}

bool hasText(platform::ui::View& root, const std::string& needle) {
    for (const auto& t : texts(root))
        if (t.find(needle) != std::string::npos) return true;
    return false;
}

bool hasButton(platform::ui::View& root, const std::string& title) {
    const auto b = buttons(root);
    return std::find(b.begin(), b.end(), title) != b.end();
}

void press(platform::ui::View& root, const std::string& title) {
    root.layoutSubtreeIfNeeded();
    WizardButton* found = nullptr;
    root.visit([&](platform::ui::View& v) {
        if (auto* b = dynamic_cast<WizardButton*>(&v); b && b->title() == title && !found) found = b;
        return true;
    });
    ASSERT_TRUE(found) << title;
    found->performClick();
}

class WizardRoot : public ::testing::Test {
protected:
    void SetUp() override {
        W::resetForTests();
        QVPermissionState::resetForTests();
        dropDragHelper();
        W::product = wizardtest::product();
        PermissionScreen::twinNamesForTests = [](const std::string&) { return std::vector<std::string>{}; };
        PermissionScreen::ownNamesForTests = [] { return std::vector<std::string>{}; };
        PermissionScreen::relaunchForTests = [this](bool background) {
            relaunches.push_back(background);
            return relaunchStarts;
        };
        QVPermissionWizardView::relaunchForTests = PermissionScreen::relaunchForTests;
    }
    void TearDown() override {
        view.reset();
        PermissionScreen::twinNamesForTests = nullptr;
        PermissionScreen::ownNamesForTests = nullptr;
        PermissionScreen::relaunchForTests = nullptr;
        QVPermissionWizardView::relaunchForTests = nullptr;
        platform::privacy::setStartTimeForTests(std::nullopt);
        orvtest::settleOffMainWork();
        dropDragHelper();
        W::resetForTests();
        QVPermissionState::resetForTests();
    }
    // The helper is one per process: a test that confirmed a grant leaves it
    // closing on a timer the next test must not inherit.
    static void dropDragHelper() {
        QVDragCompanion::shared().hide();
        QVPermissionDragHelper::hide();
    }

    // A view over `perms` whose probes read `live` (by id, missing is off).
    std::shared_ptr<QVPermissionWizardView> make(std::vector<QVPermission> perms, QVWizardStyle style,
                                                 Options options = {}) {
        for (auto& p : perms) p = p.replacingProbe([this, id = p.id] { return live[id]; });
        options.style = style;
        options.dark = false;
        W::permissions = perms;
        view = std::make_shared<QVPermissionWizardView>(OrvellinePermissionWizard::brand(), wizardtest::product(),
                                                        perms, [this] { ++closed; }, options);
        view->setFrame({0, 0, 660, 860});
        view->appear();
        view->layoutSubtreeIfNeeded();
        return view;
    }
    void layout() { view->layoutSubtreeIfNeeded(); }

    orvtest::VirtualTime time;
    std::map<std::string, bool> live;
    std::shared_ptr<QVPermissionWizardView> view;
    int closed = 0;
    std::vector<bool> relaunches;
    bool relaunchStarts = true;
};

std::vector<QVPermission> three() { return wizardtest::productShaped(); }

TEST_F(WizardRoot, TheFooterBandAndTheBackLinkFollowTheStep) {
    make({three().front()}, QVWizardStyle::stepper);
    view->setStep(0);
    EXPECT_FALSE(view->footerShown()) << "one permission: its page has no band";
    view->setStep(1);
    layout();
    EXPECT_TRUE(view->footerShown());
    EXPECT_TRUE(view->showsBack());
    EXPECT_TRUE(hasButton(*view, "Back")) << "the done page goes back";

    make(three(), QVWizardStyle::stepper);
    view->setStep(0);
    layout();
    EXPECT_TRUE(view->footerShown()) << "three permissions: the first page keeps the band";
    EXPECT_EQ(view->dividerOpacity(), 0);
    EXPECT_FALSE(view->showsBack());
    EXPECT_FALSE(hasButton(*view, "Back")) << "invisible and not clickable";
    view->setStep(1);
    EXPECT_EQ(view->dividerOpacity(), 0.5);
    layout();
    press(*view, "Back");
    EXPECT_EQ(view->step(), 0);

    make(three(), QVWizardStyle::checklist);
    EXPECT_FALSE(view->footerShown()) << "the checklist itself has none";
    EXPECT_EQ(view->minimumSize().width, QVPermissionWizardView::checklistWidth);
    view->setStep(2);
    EXPECT_TRUE(view->showsBack());
    EXPECT_EQ(view->minimumSize().width, QVPermissionWizardView::pageWidth);
}

// Back after its own restart in the middle of setup, the stepper goes on
// where the person was, not at its first page again.
TEST_F(WizardRoot, AfterItsOwnRestartTheStepperGoesOnAtTheFirstStepNotDone) {
    live = {{"accessibility", true}, {"screen", true}, {"location", false}};
    make(three(), QVWizardStyle::stepper, {.resumeSetup = true});
    EXPECT_EQ(view->step(), 2);
    EXPECT_TRUE(hasText(*view, "Step 3 of 3"));
    make(three(), QVWizardStyle::stepper);
    EXPECT_EQ(view->step(), -1) << "a person's open starts at the first page";
    make(three(), QVWizardStyle::checklist, {.resumeSetup = true});
    EXPECT_EQ(view->step(), -1) << "the checklist is one page";
}

TEST_F(WizardRoot, GetStartedOpensTheFirstOutstandingPermission) {
    live = {{"accessibility", true}, {"screen", false}, {"location", true}};
    make(three(), QVWizardStyle::stepper);
    press(*view, "Get Started");
    EXPECT_EQ(view->step(), 1);
    EXPECT_TRUE(W::shownIDs.count("screen"));

    live["screen"] = true;
    make(three(), QVWizardStyle::stepper);
    press(*view, "Get Started");
    EXPECT_EQ(view->step(), 3) << "everything granted: the done page";
}

TEST_F(WizardRoot, ContinueMovesOnOrReturnsToTheChecklist) {
    live = {{"location", true}};
    make(three(), QVWizardStyle::stepper, {.initialStep = 2});
    EXPECT_EQ(view->step(), 2);
    EXPECT_TRUE(W::shownIDs.count("location")) << "the initial step counts as shown";
    press(*view, "Continue");
    EXPECT_EQ(view->step(), 3);

    make(three(), QVWizardStyle::checklist, {.initialStep = 2});
    press(*view, "Continue");
    EXPECT_EQ(view->step(), -1);
    EXPECT_EQ(W::shownIDs.size(), 3u) << "the checklist shows every permission";
}

TEST_F(WizardRoot, SkipOnAPageSkipsThatPermissionAndNotNowSkipsEveryOutstandingOne) {
    make(three(), QVWizardStyle::stepper, {.initialStep = 0});
    press(*view, "Skip for now");
    EXPECT_EQ(view->step(), 1);
    EXPECT_EQ(W::skippedIDs(), std::set<std::string>{"accessibility"});
    press(*view, "Skip");
    EXPECT_EQ(view->step(), 2);
    EXPECT_EQ(W::skippedIDs(), (std::set<std::string>{"accessibility", "screen"}));

    live = {{"location", true}};
    make(three(), QVWizardStyle::stepper);
    press(*view, "Not now");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(W::skippedIDs(), (std::set<std::string>{"accessibility", "screen"}))
        << "a granted permission is not skipped";
}

TEST_F(WizardRoot, EachPermissionGetsAFreshPage) {
    make(three(), QVWizardStyle::stepper, {.initialStep = 0});
    press(*view, "Open Accessibility Settings");
    ASSERT_TRUE(view->page()->didAskState());
    platform::Clock::advance(50);
    EXPECT_EQ(view->page()->waitedSeconds(), 50);
    layout();
    press(*view, "Skip for now");
    ASSERT_TRUE(view->page());
    EXPECT_EQ(view->page()->permission().id, "screen");
    EXPECT_FALSE(view->page()->didAskState()) << "never asked for Screen Recording";
    EXPECT_EQ(view->page()->waitedSeconds(), 0);
    EXPECT_EQ(view->page()->primaryLabel(), "Open Screen Recording Settings");
    EXPECT_FALSE(view->page()->staleRowHintDue());
}

// The first scroll view under `root`, depth first.
platform::ui::ScrollView* scrollView(platform::ui::View& root) {
    platform::ui::ScrollView* found = nullptr;
    root.visit([&](platform::ui::View& v) {
        if (!found) found = dynamic_cast<platform::ui::ScrollView*>(&v);
        return true;
    });
    return found;
}

WizardButton* wizardButton(platform::ui::View& root, const std::string& title) {
    WizardButton* found = nullptr;
    root.visit([&](platform::ui::View& v) {
        if (auto* b = dynamic_cast<WizardButton*>(&v); b && b->title() == title && !found) found = b;
        return true;
    });
    return found;
}

// `v`'s bounds in `to`'s coordinates.
platform::Rect rectIn(const platform::ui::View& v, const platform::ui::View* to) {
    const auto a = v.convertTo({0, 0}, to), b = v.convertTo({v.bounds().width(), v.bounds().height()}, to);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool isInside(const platform::ui::View* v, const platform::ui::View* ancestor) {
    for (; v; v = v->superview())
        if (v == ancestor) return true;
    return false;
}

// The band sits at the window's foot on every step that shows it, not under
// a short page's last line.
TEST_F(WizardRoot, TheFooterSitsAtTheWindowsFootOnEveryStep) {
    make(three(), QVWizardStyle::stepper);
    for (int step : {1, 3}) {
        view->setStep(step);
        layout();
        auto* back = wizardButton(*view, "Back");
        ASSERT_TRUE(back) << step;
        const double below = view->bounds().height() - rectIn(*back, view.get()).maxY();
        EXPECT_GE(below, 0) << step;
        EXPECT_LE(below, 28) << "step " << step << ": " << below << " pt of window under the footer";
    }
}

// The page runs up under a title bar that draws nothing: what it shows
// starts below the bar's buttons on every step.
TEST_F(WizardRoot, ContentStartsBelowTheTitleBar) {
    struct Case {
        const char* name;
        QVWizardStyle style;
        int step;
        double height;
    } cases[] = {
        {"stepper summary", QVWizardStyle::stepper, -1, 860},
        {"stepper page", QVWizardStyle::stepper, 0, 860},
        {"stepper done in a short window", QVWizardStyle::stepper, 3, 240},
        {"checklist", QVWizardStyle::checklist, -1, 860},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(three(), c.style);
        view->setStep(c.step);
        view->setFrame({0, 0, 660, c.height});
        layout();
        int seen = 0;
        view->visit([&](platform::ui::View& v) {
            const bool shown = dynamic_cast<WizardTextView*>(&v) || dynamic_cast<WizardButton*>(&v) ||
                               dynamic_cast<platform::ui::ImageView*>(&v);
            if (!shown || v.bounds().isEmpty()) return true;
            ++seen;
            EXPECT_GE(rectIn(v, view.get()).minY(), platform::ui::Window::titleBarHeight)
                << v.className() << " " << (dynamic_cast<WizardTextView*>(&v)
                                                 ? dynamic_cast<WizardTextView*>(&v)->text().string()
                                                 : std::string());
            return true;
        });
        EXPECT_GT(seen, 0);
    }
}

// A page whose prose needs more than the window leaves scrolls it above its
// buttons, beside a scroller that takes room when the person's setting asks
// for one; it keeps where the person scrolled to while it redraws and starts
// at the top for the next permission. A still capture lays it out flat.
TEST_F(WizardRoot, APagesProseScrollsAboveItsButtons) {
    ASSERT_TRUE(platform::Preferences::setValue("AppleShowScrollBars", platform::Value(std::string("Always")),
                                                platform::Preferences::kGlobalDomain));
    auto wordy = three();
    for (auto& p : wordy)
        p.bullets.assign(12, "Reads where each item of the menu bar sits, so that hiding and revealing keep your order.");
    make(wordy, QVWizardStyle::stepper, {.initialStep = 0});
    view->setFrameSize({660, QVPermissionWizardView::minHeight});
    layout();
    auto* scroll = scrollView(*view);
    ASSERT_TRUE(scroll);
    auto* prose = scroll->documentView();
    ASSERT_TRUE(prose);
    EXPECT_GT(prose->frame().height(), scroll->clipRect().height()) << "560 pt leave too little for all of it";
    EXPECT_DOUBLE_EQ(prose->frame().width(), 660 - platform::ui::ScrollView::legacyScrollerWidth);
    double widest = 0;
    prose->visit([&](platform::ui::View& v) {
        if (dynamic_cast<WizardTextView*>(&v)) widest = std::max(widest, rectIn(v, prose).maxX());
        return true;
    });
    EXPECT_GT(widest, 0);
    EXPECT_LE(widest, prose->frame().width() - 28 + 0.5) << "the prose is laid out beside the scroller";
    for (const std::string title : {"Open Accessibility Settings", "Skip for now"}) {
        auto* b = wizardButton(*view, title);
        ASSERT_TRUE(b) << title;
        EXPECT_FALSE(isInside(b, scroll)) << title;
        const auto r = rectIn(*b, view.get());
        EXPECT_GE(r.minY(), scroll->frame().maxY()) << title << " sits below the prose";
        EXPECT_LE(r.maxY(), view->bounds().height()) << title << " is in the window";
    }

    scroll->scrollTo(80);
    // Held weakly: a new scroll view may take the freed one's address.
    const std::weak_ptr<platform::ui::View> before = scroll->shared_from_this();
    view->render();
    layout();
    ASSERT_TRUE(scrollView(*view));
    EXPECT_TRUE(before.expired() || before.lock().get() != scrollView(*view)) << "placed again";
    EXPECT_EQ(scrollView(*view)->scrollOffset(), 80) << "where the person scrolled to";
    press(*view, "Skip for now");
    layout();
    ASSERT_TRUE(scrollView(*view));
    EXPECT_GT(scrollView(*view)->documentView()->frame().height(), scrollView(*view)->clipRect().height());
    EXPECT_EQ(scrollView(*view)->scrollOffset(), 0) << "the next permission starts at its top";

    make(wordy, QVWizardStyle::stepper, {.initialStep = 0, .flattenForCapture = true});
    EXPECT_FALSE(scrollView(*view)) << "a still capture lays the page out flat";
}

class Page : public WizardRoot {
protected:
    std::shared_ptr<PermissionScreen> page(QVPermission p, PermissionScreen::Flags flags = {}) {
        auto s = std::make_shared<PermissionScreen>(wizardtest::product(), std::move(p), 0, 3, flags);
        s->update(false, false);
        return s;
    }
    static QVPermission accessibility() { return three().front(); }
};

TEST_F(Page, WaitingCountsAndAsksAFreshCopyEveryThirdSecond) {
    int asked = 0;
    W::freshProcessGrants = [&] {
        ++asked;
        return std::optional<W::Readings>(W::Readings{{"accessibility", false}});
    };
    auto s = page(accessibility());
    EXPECT_FALSE(s->waitTickerRunning()) << "no waiting before the person asks";
    platform::Clock::advance(5);
    EXPECT_EQ(s->waitedSeconds(), 0);

    s->primaryAction();
    EXPECT_EQ(s->primaryLabel(), "Waiting for macOS");
    EXPECT_TRUE(s->isWaiting());
    platform::Clock::advance(2);
    orvtest::settleOffMainWork();
    EXPECT_EQ(asked, 0);
    platform::Clock::advance(1);
    orvtest::settleOffMainWork();
    EXPECT_EQ(asked, 1) << "at 3 s";
    platform::Clock::advance(3);
    orvtest::settleOffMainWork();
    EXPECT_EQ(asked, 2) << "at 6 s";
    EXPECT_FALSE(s->freshInFlight());

    s->update(true, false);
    platform::Clock::advance(10);
    EXPECT_EQ(s->waitedSeconds(), 6) << "counting ends once the permission reads granted";
}

TEST_F(Page, TheStaleRowHintAndTheTwinSuffixComeWithTime) {
    PermissionScreen::twinNamesForTests = [](const std::string&) { return std::vector<std::string>{"Orvelline Beta"}; };
    auto s = page(accessibility());
    s->primaryAction();
    platform::Clock::advance(24);
    EXPECT_EQ(s->waitLine(),
              "Switch on Orvelline in the list that just opened. It may be listed as \u201COrvelline Beta\u201D, the "
              "name of another copy of this app on this Mac. Look for that row too.")
        << "outside a bundle there is no + line";
    platform::Clock::advance(1);
    EXPECT_NE(s->waitLine().find(" Already on? macOS is reporting it only to a newly launched copy:"),
              std::string::npos);
    platform::Clock::advance(19);
    EXPECT_EQ(s->waitedSeconds(), 44);
    EXPECT_FALSE(s->staleRowHintDue());
    platform::Clock::advance(1);
    EXPECT_TRUE(s->staleRowHintDue());

    PermissionScreen::ownNamesForTests = [] { return std::vector<std::string>{"orvelline beta"}; };
    EXPECT_EQ(s->waitLine().rfind("Switch on Orvelline in the list that just opened. Some lists show it as "
                                  "\u201COrvelline Beta\u201D.",
                                  0),
              0u)
        << "a name this copy lists itself";

    s.reset();
    int asked = 0;
    W::freshProcessGrants = [&] {
        ++asked;
        return std::optional<W::Readings>();
    };
    auto forced = page(accessibility(), {.forcedDidAsk = true});
    EXPECT_EQ(forced->primaryLabel(), "Waiting for macOS");
    platform::Clock::advance(60);
    orvtest::settleOffMainWork();
    EXPECT_EQ(forced->waitedSeconds(), 60);
    EXPECT_FALSE(forced->staleRowHintDue());
    EXPECT_EQ(asked, 0) << "a forced wait never asks a fresh copy";
}

TEST_F(Page, AFreshCopyHoldingTheGrantRestartsUnlessTheDecisionDeclines) {
    W::freshProcessGrants = [] { return std::optional<W::Readings>(W::Readings{{"accessibility", true}}); };
    int restarts = 0;
    W::restartThisProcess = [&] {
        ++restarts;
        return true;
    };
    W::StaleRestarts::fileURLOverride = orvtest::scratchRoot() + "/restarts.json";
    auto s = page(accessibility());
    s->primaryAction();
    platform::Clock::advance(3);
    orvtest::settleOffMainWork();
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(s->restarting());
    EXPECT_EQ(s->waitLine(), "macOS has switched it on. Restarting Orvelline so it can see that.");
    EXPECT_FALSE(s->waitingStatus().link);

    // The budget is spent now: the next question's restart is declined.
    W::restartThisProcess = [&] {
        ++restarts;
        return true;
    };
    auto second = page(accessibility());
    second->primaryAction();
    ASSERT_TRUE(W::restartOrPresent({"accessibility"}, W::Readings{{"accessibility", true}}, false));
    platform::Clock::advance(3);
    orvtest::settleOffMainWork();
    EXPECT_FALSE(second->restarting()) << "a declined restart goes back to waiting";
    EXPECT_TRUE(second->waitingStatus().link);
    EXPECT_EQ(second->waitLine().rfind("Switch on Orvelline", 0), 0u);
}

TEST_F(Page, LabelsStatusAndHeadingsFollowTheState) {
    auto s = page(accessibility());
    EXPECT_EQ(s->stepLine(), "Step 1 of 3");
    EXPECT_EQ(s->primaryLabel(), "Open Accessibility Settings");
    EXPECT_EQ(s->skipLabel(), "Skip for now");
    EXPECT_EQ(s->plainStatus(), "Opens System Settings at the Accessibility list.");
    EXPECT_EQ(s->settingsRestartLine(), std::nullopt);
    const double asking = s->buttonWidth();
    s->primaryAction();
    EXPECT_EQ(s->buttonWidth(), asking);
    EXPECT_EQ(s->plainStatus(), std::nullopt) << "the waiting status instead";
    EXPECT_EQ(s->primaryAccessibilityLabel(),
              "Waiting for macOS to switch on Accessibility. Press to open System Settings again.");
    QVSystemSettingsRefresh::Status::shared().restartedAt = 1;
    EXPECT_EQ(s->settingsRestartLine(), "System Settings was restarted in the background so it lists this copy; "
                                        "nothing else on your screen was touched.");
    s->update(true, false);
    EXPECT_EQ(s->primaryLabel(), "Continue");
    EXPECT_EQ(s->buttonWidth(), asking) << "one width asking, waiting and granted";
    EXPECT_EQ(s->plainStatus(), "Accessibility is on.");

    auto legacy = page(accessibility(), {.forcedLegacyNotice = true});
    EXPECT_EQ(legacy->settingsRestartLine(),
              "System Settings is still open from before, so it points at the old copy. Opening it quits it in the "
              "background and reopens it at this list; nothing else on your screen is touched.");
    EXPECT_TRUE(legacy->legacyNoticeDue());
    auto location = page(three()[2], {.forcedLegacyNotice = true});
    EXPECT_FALSE(location->legacyNoticeDue()) << "Location has no privacy service to clear";
    EXPECT_TRUE(location->settingsRestartLine());
    EXPECT_EQ(location->skipLabel(), "Skip");
    EXPECT_EQ(location->plainStatus(), "Weather uses the place you pick instead of where you are.");

    struct Case {
        std::vector<std::string> rows;
        bool allRequired;
        std::optional<std::string> heading;
    } cases[] = {
        {{}, true, std::nullopt},
        {{"Orvelline"}, true, std::nullopt},
        {{"Orvelline Helper"}, true, "Turn on this entry:"},
        {{"A", "B"}, true,
         "Turn on both of these entries. macOS treats them as separate apps, and Orvelline only works when both are "
         "on:"},
        {{"A", "B", "C"}, true,
         "Turn on all 3 of these entries. macOS treats them as separate apps, and Orvelline only works when all of "
         "them are on:"},
        {{"A", "B"}, false,
         "Turn on each one you want. macOS asks per app, so turning on one does not turn on the others:"},
    };
    for (const auto& c : cases) {
        const auto base = accessibility();
        QVPermission p(base.id, base.title, base.benefit, {}, "", base.settingsURL, [] { return false; }, {}, {}, false,
                       {}, c.rows, {}, c.allRequired);
        EXPECT_EQ(page(p)->rowsHeading(), c.heading) << c.rows.size();
    }
}

TEST_F(Page, ATickedDeadRowOffersOneRelaunchThenTheRepairSteps) {
    auto s = page(accessibility());
    s->update(false, true);
    EXPECT_EQ(s->primaryLabel(), "Relaunch Orvelline");
    EXPECT_FALSE(s->waitingStatus().link) << "no Quit and Reopen while the relaunch is offered";
    ASSERT_EQ(s->repairTexts().size(), 1u);
    EXPECT_TRUE(s->waitTickerRunning());

    s->primaryAction();
    EXPECT_EQ(relaunches, std::vector<bool>{false}) << "in the foreground";
    EXPECT_TRUE(s->relaunchMark());
    EXPECT_EQ(s->primaryLabel(), "Open Accessibility Settings");
    const auto repair = s->repairTexts();
    ASSERT_EQ(repair.size(), 4u);
    EXPECT_EQ(repair[2], "Click Open Accessibility Settings: macOS adds this copy to the list.");
    EXPECT_TRUE(s->waitingStatus().link);
    s->primaryAction();
    EXPECT_EQ(relaunches.size(), 1u) << "the second press reopens the list";
    EXPECT_EQ(s->primaryLabel(), "Waiting for macOS");
    EXPECT_EQ(s->repairTexts()[2], "Click Waiting for macOS: macOS adds this copy to the list.");
}

TEST_F(Page, QuitAndReopenIsALinkInsideTheStatusTextAndAClickOnItsRunRelaunches) {
    auto s = page(accessibility());
    s->primaryAction();
    ASSERT_TRUE(s->waitingStatus().link);
    auto v = std::make_shared<WizardPageView>();
    v->setContent(s->body(QVResolvedBrand(OrvellinePermissionWizard::brand(), false), false));
    auto window = platform::ui::Window::make({100, 100, 660, 860});
    window->setContentView(v);
    window->makeKeyAndOrderFront();
    v->layoutSubtreeIfNeeded();

    WizardTextView* status = nullptr;
    v->visit([&](platform::ui::View& view) {
        if (auto* t = dynamic_cast<WizardTextView*>(&view); t && !t->textLinks().empty()) status = t;
        return true;
    });
    ASSERT_TRUE(status) << "the link is a run of a text";
    EXPECT_EQ(status->text().string(), s->waitingStatus().string()) << "one text: the wait line, the link and the stop";
    EXPECT_FALSE(hasButton(*v, "Quit and Reopen"));
    const auto links = status->textLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].title, "Quit and Reopen");
    EXPECT_EQ(links[0].url, PermissionScreen::quitAndReopenURL);
    const platform::Rect run = links[0].frame;
    EXPECT_GT(run.width(), 40);
    EXPECT_TRUE(status->bounds().contains({run.midX(), run.midY()}));

    auto& app = platform::ui::Application::shared();
    const auto clickAt = [&](platform::Point inText) {
        const auto r = status->convertRectToScreen({inText.x, inText.y, 0, 0});
        app.sendEvent(platform::ui::Event::mouse(platform::ui::EventType::LeftMouseDown, {r.minX(), r.minY()}));
        app.sendEvent(platform::ui::Event::mouse(platform::ui::EventType::LeftMouseUp, {r.minX(), r.minY()}));
    };
    clickAt({2, 4});
    EXPECT_TRUE(relaunches.empty()) << "the wait line around it is no link";
    clickAt({run.midX(), run.midY()});
    EXPECT_EQ(relaunches, std::vector<bool>{false}) << "in the foreground";
    window->close();
}

TEST_F(Page, ARelaunchThatCannotStartKeepsThePageAndSaysSo) {
    relaunchStarts = false;
    auto s = page(accessibility());
    s->primaryAction();
    EXPECT_FALSE(s->openLink("https://example.com/")) << "other links go to the system";
    EXPECT_TRUE(s->openLink(PermissionScreen::quitAndReopenURL));
    EXPECT_EQ(relaunches, std::vector<bool>{false});
    EXPECT_TRUE(s->relaunchFailed());
    auto v = std::make_shared<WizardPageView>();
    v->setContent(s->body(QVResolvedBrand(OrvellinePermissionWizard::brand(), false), false));
    v->setFrame({0, 0, 660, 860});
    v->layoutSubtreeIfNeeded();
    EXPECT_TRUE(hasText(*v, "Orvelline could not restart itself. Quit it and open it again."));
}

TEST_F(WizardRoot, RefreshWritesTheRecordOnlyWhenAReadingChanges) {
    QVPermissionState::fileURLOverride = orvtest::scratchRoot() + "/permissions.json";
    W::permissions = three();
    make(three(), QVWizardStyle::checklist);
    const auto path = *QVPermissionState::fileURLOverride;
    ASSERT_TRUE(platform::fs::exists(path)) << "the first reading is a change";
    ASSERT_TRUE(platform::fs::removeFile(path));
    platform::Clock::advance(3);
    EXPECT_FALSE(platform::fs::exists(path)) << "nothing changed, nothing written";
    live["screen"] = true;
    platform::Clock::advance(1);
    EXPECT_TRUE(platform::fs::exists(path));
    EXPECT_TRUE(view->granted().at("screen"));
}

TEST_F(WizardRoot, ARowInSystemSettingsRefreshesFastUntilItsGrantArrives) {
    make(three(), QVWizardStyle::checklist);
    layout();
    press(*view, "Open Screen Recording Settings");
    EXPECT_EQ(view->inSettingsID(), "screen");
    EXPECT_TRUE(view->fastRefreshRunning());
    live["screen"] = true;
    platform::Clock::advance(0.25);
    EXPECT_TRUE(view->granted().at("screen")) << "within a quarter second";
    EXPECT_EQ(view->inSettingsID(), std::nullopt);
    EXPECT_FALSE(view->fastRefreshRunning());

    make(three(), QVWizardStyle::checklist, {.forcedInSettings = std::string("screen")});
    EXPECT_FALSE(view->fastRefreshRunning());
    live["screen"] = true;
    platform::Clock::advance(1);
    EXPECT_EQ(view->inSettingsID(), "screen") << "a forced row stays";

    make(three(), QVWizardStyle::checklist, {.forcedTickedDead = std::set<std::string>{"accessibility"}});
    layout();
    press(*view, "Repair");
    EXPECT_EQ(view->step(), 0) << "a ticked-dead row opens its own page";
}

// A grant made in System Settings that only a later process sees (Screen
// Recording): the checklist asks a fresh copy when the system says a grant
// changed, never before, and restarts; when the restart cannot start, the
// row offers Quit and Reopen instead of waiting for a drag already done.
TEST_F(WizardRoot, TheChecklistNoticesAGrantOnlyAFreshCopySees) {
    W::StaleRestarts::fileURLOverride = orvtest::scratchRoot() + "/restarts.json";
    std::atomic<int> asked{0};
    W::freshProcessGrants = [&asked] {
        ++asked;
        return std::optional<W::Readings>(W::Readings{{"accessibility", true}, {"screen", true}, {"location", false}});
    };
    int restarts = 0;
    bool restartStarts = true;
    W::restartThisProcess = [&] {
        ++restarts;
        return restartStarts;
    };
    live["accessibility"] = true;
    make(three(), QVWizardStyle::checklist);
    layout();
    press(*view, "Open Screen Recording Settings");
    platform::Clock::advance(10);
    orvtest::settleOffMainWork();
    EXPECT_EQ(asked.load(), 0) << "no question without a notice";
    const auto notice = [&](const std::function<bool()>& done) {
        ASSERT_TRUE(platform::DistributedNotificationCenter::defaultCenter().post(platform::notices::privacyWire));
        for (orvtest::Patience patience; patience.left() && !done();) {
            orvtest::settleOffMainWork();
            platform::Clock::advance(0.01);
        }
    };
    notice([&] { return restarts > 0; });
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(restarts, 1) << "a quiet restart for the row";
    EXPECT_FALSE(hasButton(*view, "Quit and Reopen"));

    restartStarts = false;
    notice([&] { return restarts > 1; });
    platform::Clock::advance(0.01);
    layout();
    EXPECT_TRUE(hasButton(*view, "Quit and Reopen")) << "the restart could not start";
    EXPECT_FALSE(hasButton(*view, "Open Screen Recording Settings"));
    press(*view, "Quit and Reopen");
    EXPECT_EQ(relaunches, std::vector<bool>{false}) << "reopened in front, as a person's click";
}

// Screen Recording switched off in System Settings while the app runs:
// macOS reads that grant once per process, so this process still reads it
// on. The row says a relaunch shows the change and offers one, on every
// opening of the checklist; a grant read at once (Accessibility) never
// does, and once the process reads it off the row asks for it again.
TEST_F(WizardRoot, ARevocationThisProcessCannotSeeOffersAReopen) {
    std::map<std::string, bool> systemList{{"accessibility", true}, {"screen", true}};
    auto perms = three();
    for (auto& p : perms)
        p = QVPermission(p.id, p.title, p.benefit, p.bullets, p.boundary, p.settingsURL, p.probe,
                         [&systemList, id = p.id] { return systemList[id]; }, {}, p.isOptional, p.costOfSkipping);
    live["accessibility"] = live["screen"] = true;
    const std::string note = ChecklistScreen::revokedUnseenNote(wizardtest::product());
    EXPECT_EQ(note, "Turned off in System Settings. Orvelline sees the change once it reopens.");
    make(perms, QVWizardStyle::checklist);
    layout();
    EXPECT_FALSE(hasButton(*view, "Quit and Reopen"));
    EXPECT_FALSE(hasText(*view, note));

    systemList["screen"] = false;
    systemList["accessibility"] = false; // read at once: the probe follows by itself
    platform::Clock::advance(1);
    layout();
    EXPECT_EQ(view->revokedUnseen(), std::set<std::string>{"screen"});
    EXPECT_TRUE(view->granted().at("screen")) << "this process still reads it on";
    EXPECT_TRUE(hasText(*view, note));
    EXPECT_EQ(buttons(*view), (std::vector<std::string>{"Quit and Reopen", "Open Location Settings", "Skip for now", "Done"}))
        << "one reopen, on the Screen Recording row";

    make(perms, QVWizardStyle::checklist); // Done, then Review… again
    layout();
    EXPECT_TRUE(hasText(*view, note));
    press(*view, "Quit and Reopen");
    EXPECT_EQ(relaunches, std::vector<bool>{false}) << "reopened in front, as a person's click";

    live["screen"] = false; // the reopened copy reads it off
    make(perms, QVWizardStyle::checklist);
    layout();
    EXPECT_TRUE(view->revokedUnseen().empty());
    EXPECT_FALSE(hasText(*view, note));
    EXPECT_TRUE(hasButton(*view, "Open Screen Recording Settings"));
}

TEST_F(WizardRoot, TheRowsDragHelperComesWithSystemSettingsAndGoesWithTheGrantOrTheReturn) {
    // A System Settings open on another pane quits off the main thread and
    // opens again a moment later; the helper comes after that.
    auto settingsOpened = [] {
        ASSERT_TRUE(orvtest::settleOffMainWork());
        platform::Clock::advance(QVSystemSettingsRefresh::reopenDelay);
        ASSERT_TRUE(orvtest::settleOffMainWork());
    };
    W::configure(wizardtest::product(), OrvellinePermissionWizard::brand(), three(), false);
    make(three(), QVWizardStyle::checklist);
    auto& companion = QVDragCompanion::shared();
    press(*view, "Open Screen Recording Settings");
    settingsOpened();
    EXPECT_TRUE(companion.isShowing());
    EXPECT_EQ(companion.permissionID(), std::optional<std::string>("screen"));
    live["screen"] = true;
    platform::Clock::advance(0.25);
    EXPECT_EQ(view->inSettingsID(), std::nullopt);
    EXPECT_FALSE(companion.isShowing()) << "the row came home and took the helper with it";

    layout();
    press(*view, "Open Location Settings");
    EXPECT_FALSE(companion.isShowing()) << "Location's list takes no dragged app";
    layout();
    press(*view, "Open Accessibility Settings");
    settingsOpened();
    EXPECT_EQ(companion.permissionID(), std::optional<std::string>("accessibility"));
    // The person closed the helper and came back: the row stops waiting.
    companion.hide();
    platform::NotificationCenter::defaultCenter().post(platform::ui::note::appDidBecomeActive);
    EXPECT_EQ(view->inSettingsID(), std::optional<std::string>("accessibility"));
    platform::Clock::advance(QVPermissionWizardView::returnCheckDelay + 0.01);
    EXPECT_EQ(view->inSettingsID(), std::nullopt);
}

TEST_F(WizardRoot, ALiftedListenDenialRelaunchesOncePerPermissionAndNotInBackOff) {
    namespace privacy = platform::privacy;
    const std::string me = privacy::effectiveClient();
    auto run = [&](Options options) {
        privacy::setStartTimeForTests(std::nullopt);
        ASSERT_TRUE(privacy::revoke(privacy::Service::ListenEvent, me));
        make(three(), QVWizardStyle::stepper, options);
        EXPECT_TRUE(options.forcedGrants || view->sawListenDeny());
        ASSERT_TRUE(privacy::grant(privacy::Service::ListenEvent, me));
        // This process sees the grant as one started after it would.
        privacy::setStartTimeForTests(platform::Clock::wall() + 1);
        platform::Clock::advance(1);
    };
    auto& store = W::qvStore();
    const std::string mark = std::string(W::relaunchTriedPrefix) + "accessibility";

    run({});
    EXPECT_EQ(relaunches, std::vector<bool>{true}) << "one background relaunch";
    EXPECT_EQ(store.getBool(mark), true);
    run({});
    EXPECT_EQ(relaunches.size(), 1u) << "the mark stops a second one";

    store.remove(mark);
    W::RestartSurvival::store(W::RestartSurvival::afterFailure({}, {"accessibility"}, false, platform::Clock::wall()));
    run({});
    EXPECT_EQ(relaunches.size(), 1u) << "paused by the back-off";
    EXPECT_TRUE(view->sawListenDeny());

    W::RestartSurvival::store({});
    run({.forcedGrants = Readings{{"screen", true}}});
    EXPECT_FALSE(view->sawListenDeny()) << "forced readings track no denial";
    EXPECT_EQ(relaunches.size(), 1u);

    relaunchStarts = false;
    run({});
    EXPECT_EQ(relaunches.size(), 2u);
    EXPECT_FALSE(view->tickedDead().at("accessibility"));
    platform::Clock::advance(1);
    EXPECT_EQ(relaunches.size(), 2u) << "a relauncher that could not start: the window stays, refreshing";

    live["accessibility"] = true;
    platform::Clock::advance(1);
    EXPECT_FALSE(store.getBool(mark).has_value()) << "a reading that is on clears the mark";
}

} // namespace orv::wizard_root_tests

namespace orv::wizard_root_tests {

TEST(WizardWindowRules, TheChecklistSelfTestPassesAndPlacesBesideSystemSettings) {
    testing::internal::CaptureStdout();
    const bool ok = W::checklistSelftest();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(out, "checklist selftest OK (placement 4, style 1, height 3, steps 1, names 5, rows 3, ask 4)\n");
}

} // namespace orv::wizard_root_tests
