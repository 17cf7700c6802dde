// The screenshot offer: the watcher deciding that the person saved a
// screenshot of the app, the offer controller's states, the banner panel's
// size and placement, and the banner's pictures (<build>/feedback-renders).
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "Orvelline/feedback/FeedbackBannerPanel.hpp"
#include "Orvelline/feedback/FeedbackComposerWindow.hpp"
#include "Orvelline/feedback/FeedbackExternalHost.hpp"
#include "Orvelline/feedback/FeedbackReporter.hpp"
#include "Orvelline/feedback/FeedbackScreenshotWatcher.hpp"
#include "Orvelline/feedback/FeedbackView.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/metadata/Metadata.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using platform::Clock;
using platform::Rect;
using platform::Value;
using platform::ValueDict;
using platform::metadata::Item;
using platform::ui::Window;

namespace {

const std::filesystem::path kOfferRenders = std::filesystem::path(ORV_BINARY_DIR) / "feedback-renders";

// A scripted workspace: who runs, who is in front, whether the app is active.
struct ScriptedWorkspace {
    std::vector<std::string> running;
    std::optional<int> front;
    bool appActive = true;
    std::string folder = "/Users/ada/Desktop";

    FeedbackScreenshotWatcher::System system() {
        FeedbackScreenshotWatcher::System s;
        s.runningBundleIDs = [this] { return running; };
        s.frontmostPID = [this] { return front; };
        s.appIsActive = [this] { return appActive; };
        s.screenshotFolder = [this] { return folder; };
        return s;
    }
    // The running-apps notice, as the workspace posts it.
    void appsChanged() {
        platform::NotificationCenter::workspace().post(platform::notices::runningApplicationsDidChange);
        Clock::advance(0.01);
    }
    void helperAppears() {
        running.emplace_back(FeedbackScreenshotWatcher::helperBundleID);
        appsChanged();
    }
    void helperQuits() {
        running.clear();
        appsChanged();
    }
};

Item stillAt(const std::string& path, double created) {
    Item i;
    i.screenCapture = true;
    i.path = path;
    i.created = created;
    i.contentTypes = std::vector<std::string>{"public.png", "public.image", "public.data"};
    return i;
}

class FeedbackOffer : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        FeedbackReporterTesting::forgetEnvMuted();
        FeedbackReporter::shared().resetForTesting();
        FeedbackExternalHost::setOwnerPID(std::nullopt);
        FeedbackBannerPanel::setWindowListSource({});
        Feedback::setLogHandler([this](const std::string& line) { lines.push_back(line); });
        Feedback::setSession(fake.session());
    }
    void TearDown() override {
        FeedbackReporter::shared().resetForTesting();
        FeedbackExternalHost::setOwnerPID(std::nullopt);
        FeedbackBannerPanel::setWindowListSource({});
        if (auto w = FeedbackComposerWindow::openWindow()) w->close();
        for (auto& w : windows_) w->close();
        Clock::advance(0.1);
        FeedbackReporterTesting::forgetEnvMuted();
        FeedbackTest::TearDown();
    }
    std::shared_ptr<FeedbackScreenshotWatcher> watcher(std::optional<int> owner = std::nullopt) {
        auto w = FeedbackScreenshotWatcher::make(workspace.system());
        w->ownerPID = owner;
        w->onScreenshot = [this] { ++shots; };
        w->onOwnerResigned = [this] { ++resigned; };
        return w;
    }
    std::shared_ptr<Window> window(Rect content, int level = 0) {
        auto w = Window::make(content, platform::ui::style::titled | platform::ui::style::closable);
        w->setLevel(level);
        w->makeKeyAndOrderFront();
        windows_.push_back(w);
        return w;
    }
    size_t count(const std::string& line) const { return size_t(std::count(lines.begin(), lines.end(), line)); }

    orvtest::VirtualTime time_;
    orvtest::FakeSession fake;
    ScriptedWorkspace workspace;
    std::vector<std::string> lines;
    int shots = 0, resigned = 0;
    std::vector<std::shared_ptr<Window>> windows_;
};

// ---- The watcher

TEST_F(FeedbackOffer, AFreshScreenshotIsAStillPictureInTheFolderFromTwoSecondsAheadToFifteenBack) {
    const std::string folder = "/Users/ada/Desktop";
    const double now = 1000;
    struct Row {
        std::optional<std::string> path;
        std::optional<double> created;
        bool fresh;
    };
    const Row rows[] = {
        {"/Users/ada/Desktop/Screenshot.png", now, true},
        {"/Users/ada/Desktop/Screenshot.png", now - 15, true},
        {"/Users/ada/Desktop/Screenshot.png", now - 16, false},
        {"/Users/ada/Desktop/Screenshot.png", now + 1, true},
        {"/Users/ada/Desktop/Screenshot.png", now + 2, true},
        {"/Users/ada/Desktop/Screenshot.png", now + 2.5, false},
        {"/Users/ada/Desktop/./Screenshot.png", now, true},
        {"/Users/ada/Pictures/../Desktop/Screenshot.png", now, true},
        {"/Users/ada/Desktop/Sub/Screenshot.png", now, false},
        {"/Users/ada/Elsewhere/Screenshot.png", now, false},
        {std::nullopt, now, false},
        {"/Users/ada/Desktop/Screenshot.png", std::nullopt, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FeedbackScreenshotWatcher::isFreshScreenshot(row.path, row.created, folder, now), row.fresh)
            << row.path.value_or("(none)") << " " << (row.created ? *row.created - now : 999);

    using Types = std::optional<std::vector<std::string>>;
    EXPECT_TRUE(FeedbackScreenshotWatcher::isStillCapture(std::nullopt));
    EXPECT_TRUE(FeedbackScreenshotWatcher::isStillCapture(Types{{"public.png", "public.image"}}));
    EXPECT_FALSE(FeedbackScreenshotWatcher::isStillCapture(Types{{"com.apple.quicktime-movie", "public.movie"}}));
    EXPECT_FALSE(FeedbackScreenshotWatcher::isStillCapture(Types{{"public.audiovisual-content"}}));
}

TEST_F(FeedbackOffer, TheScreenshotFolderComesFromTheCapturePreferencesElseTheDesktop) {
    const std::string home = platform::fs::home();
    const char* domain = "com.apple.screencapture";
    EXPECT_EQ(FeedbackScreenshotWatcher::screenshotFolder(), home + "/Desktop");
    ASSERT_TRUE(platform::Preferences::setValue("location", Value(int64_t(3)), domain));
    EXPECT_EQ(FeedbackScreenshotWatcher::screenshotFolder(), home + "/Desktop") << "a value that is no text";
    ASSERT_TRUE(platform::Preferences::setValue("location", Value(std::string("~/Pictures/Shots/")), domain));
    EXPECT_EQ(FeedbackScreenshotWatcher::screenshotFolder(), home + "/Pictures/Shots");
    ASSERT_TRUE(platform::Preferences::setValue("location-screenshot", Value(std::string("/Volumes/Shots/./a/..")), domain));
    EXPECT_EQ(FeedbackScreenshotWatcher::screenshotFolder(), "/Volumes/Shots");
}

TEST_F(FeedbackOffer, ScreenshotsWithinFourSecondsGiveOneOfferAndMoviesOrOtherFoldersNone) {
    auto w = watcher();
    w->start();
    const std::string desk = workspace.folder + "/";
    w->handleAdded({stillAt(desk + "a.png", Clock::wall())});
    EXPECT_EQ(shots, 1);
    Clock::advance(3);
    w->handleAdded({stillAt(desk + "b.png", Clock::wall())});
    EXPECT_EQ(shots, 1) << "3 s after the last one";
    Clock::advance(2);
    w->handleAdded({stillAt(desk + "c.png", Clock::wall())});
    EXPECT_EQ(shots, 2) << "5 s after the first, 2 s after the dropped one";

    Clock::advance(10);
    Item movie = stillAt(desk + "Screen Recording.mov", Clock::wall());
    movie.contentTypes = std::vector<std::string>{"public.movie", "public.audiovisual-content"};
    w->handleAdded({movie, stillAt("/Users/ada/Elsewhere/d.png", Clock::wall()),
                    stillAt(desk + "old.png", Clock::wall() - 16)});
    EXPECT_EQ(shots, 2);
    w->handleAdded({movie, stillAt(desk + "e.png", Clock::wall() + 1), stillAt(desk + "f.png", Clock::wall())});
    EXPECT_EQ(shots, 3) << "the first fresh still of an update decides";
    EXPECT_EQ(count("screenshot detected (file)"), 3u);
}

TEST_F(FeedbackOffer, TheOwnersActivityWhenTheHelperAppearedDecidesUntilThreeSecondsAfterItQuit) {
    auto w = watcher();
    w->start();
    const auto shot = [&] { w->handleAdded({stillAt(workspace.folder + "/s.png", Clock::wall())}); };
    struct Row {
        const char* what;
        bool activeAtAppear, activeAtFile;
        double quitBefore; // < 0: still running
        bool offered;
    };
    const Row rows[] = {
        {"helper still running, app was in front", true, false, -1, true},
        {"helper still running, another app was in front", false, true, -1, false},
        {"quit 2 s before, app was in front", true, false, 2, true},
        {"quit 2 s before, another app was in front", false, true, 2, false},
        {"quit 3 s before: the moment of the file decides", true, false, 3, false},
        {"quit 3 s before, app in front at the file", false, true, 3, true},
    };
    for (const auto& row : rows) {
        Clock::advance(10); // past the debounce
        const int before = shots;
        workspace.appActive = row.activeAtAppear;
        workspace.helperAppears();
        if (row.quitBefore >= 0) {
            workspace.helperQuits();
            Clock::advance(row.quitBefore);
        }
        workspace.appActive = row.activeAtFile;
        shot();
        EXPECT_EQ(shots - before, row.offered ? 1 : 0) << row.what;
        workspace.helperQuits();
    }
    // Never seen: the activity when the file arrives.
    auto fresh = watcher();
    fresh->start();
    workspace.appActive = false;
    const int before = shots;
    fresh->handleAdded({stillAt(workspace.folder + "/t.png", Clock::wall())});
    EXPECT_EQ(shots, before);
    workspace.appActive = true;
    fresh->handleAdded({stillAt(workspace.folder + "/u.png", Clock::wall())});
    EXPECT_EQ(shots, before + 1);
}

TEST_F(FeedbackOffer, APauseReasonIsLoggedOnceAndDropsTheScreenshotsOfItsDebounce) {
    Feedback::setScreenshotOffersPaused([]() -> std::optional<std::string> { return "onboarding"; });
    auto w = watcher();
    w->start();
    w->handleAdded({stillAt(workspace.folder + "/a.png", Clock::wall())});
    Clock::advance(3);
    w->handleAdded({stillAt(workspace.folder + "/b.png", Clock::wall())});
    EXPECT_EQ(shots, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"screenshot detected (file), offer paused: onboarding"});
}

TEST_F(FeedbackOffer, StartRegistersOnceAndOnlyAnOwnerSetBeforeItHearsTheOwnerResign) {
    auto& center = platform::NotificationCenter::workspace();
    const size_t appsObservers = center.observerCount(platform::notices::runningApplicationsDidChange);
    const size_t queries = platform::metadata::ScreenCaptureQuery::liveCount();
    auto w = watcher(4242);
    w->start();
    w->start();
    EXPECT_TRUE(w->isStarted());
    EXPECT_EQ(center.observerCount(platform::notices::runningApplicationsDidChange), appsObservers + 1);
    EXPECT_EQ(platform::metadata::ScreenCaptureQuery::liveCount(), queries + 1);

    const auto activated = [&](int front) {
        workspace.front = front;
        center.post(platform::notices::didActivateApplication, std::monostate{},
                    platform::UserInfo{{"pid", std::any(int64_t(front))}});
        Clock::advance(0.01);
    };
    activated(4242);
    EXPECT_EQ(resigned, 0) << "the owner came to the front";
    activated(777);
    EXPECT_EQ(resigned, 1);

    auto late = watcher();
    late->start();
    late->ownerPID = 4242;
    activated(778);
    EXPECT_EQ(resigned, 2) << "only the first watcher hears it";
    late.reset();
    w.reset();
    EXPECT_EQ(platform::metadata::ScreenCaptureQuery::liveCount(), queries);
}

TEST_F(FeedbackOffer, AnIndexedScreenshotReachesTheWatcherThroughItsQueryWithoutTheFileBeingOpened) {
    workspace.folder = platform::fs::home() + "/Desktop";
    std::filesystem::create_directories(workspace.folder);
    const std::string picture = workspace.folder + "/Screenshot.png";
    ASSERT_TRUE(platform::fs::writeAtomic(picture, "\x89PNG not really", 0600));
    ASSERT_EQ(::chmod(picture.c_str(), 0), 0);
    // Every open of a file in the folder from here on is seen.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, workspace.folder.c_str(), IN_OPEN | IN_ACCESS), 0);

    auto w = watcher();
    w->start();
    Item movie = stillAt(workspace.folder + "/Screen Recording.mov", Clock::wall() + 0.5);
    movie.contentTypes = std::vector<std::string>{"public.movie"};
    ASSERT_TRUE(platform::metadata::addItem(movie));
    ASSERT_TRUE(platform::metadata::addItem(stillAt(picture, Clock::wall() + 0.5)));
    platform::metadata::testing::announceAdded();
    Clock::advance(0.2);
    EXPECT_EQ(shots, 0) << "the query batches for 0.3 s";
    Clock::advance(0.2);
    EXPECT_EQ(shots, 1) << "an unreadable file is offered all the same";

    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 1) << "no file of the screenshot folder was opened";
    ::close(watch);
    ::chmod(picture.c_str(), 0600);
}

// ---- The offer controller

TEST_F(FeedbackOffer, OffersAreSpacedByMoreThanTwoSecondsAndTheBannerStaysEightFromTheLast) {
    auto& r = FeedbackReporter::shared();
    r.offer(FeedbackReporter::Trigger::screenshot);
    ASSERT_TRUE(r.offering());
    const double first = r.lastOfferedAt();
    Clock::advance(1.5);
    r.offer(FeedbackReporter::Trigger::shake);
    EXPECT_EQ(r.lastOfferedAt(), first);
    Clock::advance(0.5);
    r.offer(FeedbackReporter::Trigger::shake);
    EXPECT_EQ(r.lastOfferedAt(), first) << "exactly 2.0 s is too soon";
    EXPECT_EQ(count("screenshot: taken, feedback offered"), 1u);
    EXPECT_EQ(lines.size(), 1u) << "a spaced-out refusal writes nothing";
    Clock::advance(0.5);
    r.offer(FeedbackReporter::Trigger::shake);
    EXPECT_EQ(r.phase(), FeedbackReporter::Phase{FeedbackReporter::Trigger::shake});
    Clock::advance(7.9);
    EXPECT_TRUE(r.offering()) << "eight seconds count from the second offer";
    Clock::advance(0.2);
    EXPECT_FALSE(r.offering());
    EXPECT_FALSE(r.snapshot());
    EXPECT_EQ(count("feedback: banner dismissed (timed out)"), 1u);
    EXPECT_FALSE(FeedbackBannerPanel::panel()->isVisible());
}

TEST_F(FeedbackOffer, EachMuteSwitchRefusesWithItsLineAndAFalseSuppressionOverridesThem) {
    auto& r = FeedbackReporter::shared();
    struct Row {
        const char* env;
        const char* value;
        std::optional<bool> suppress;
        bool muted;
    };
    const Row rows[] = {
        {"FEEDBACK_QA_MUTE", "1", std::nullopt, true},
        {"FEEDBACK_QA_MUTE", "true", std::nullopt, false},
        {"FEEDBACK_QA_MUTE", "1", false, false},
        {"FEEDBACK_QA_OFFER", "1", true, true},
    };
    for (const auto& row : rows) {
        orvtest::ScopedEnv env(row.env, row.value);
        FeedbackReporterTesting::forgetEnvMuted();
        Feedback::setSuppressPrompts(row.suppress);
        r.resetForTesting();
        lines.clear();
        r.offer(FeedbackReporter::Trigger::screenshot);
        EXPECT_EQ(r.offering(), !row.muted) << row.env << "=" << row.value;
        EXPECT_EQ(count("screenshot: feedback banner MUTED"), row.muted ? 1u : 0u) << row.env << "=" << row.value;
    }
    Feedback::setSuppressPrompts(std::nullopt);
}

TEST_F(FeedbackOffer, AnOpenComposerRefusesWithoutMovingTheLastOffer) {
    auto& r = FeedbackReporter::shared();
    FeedbackComposerWindow::present(FeedbackIntent::bug, std::nullopt);
    r.offer(FeedbackReporter::Trigger::screenshot);
    EXPECT_FALSE(r.offering());
    EXPECT_EQ(count("screenshot: composer already open, no banner"), 1u);
    EXPECT_LT(r.lastOfferedAt(), 0);
    FeedbackComposerWindow::openWindow()->close();
    Clock::advance(0.1);
    r.offer(FeedbackReporter::Trigger::screenshot);
    EXPECT_TRUE(r.offering()) << "at once: the refusal did not count as an offer";
}

TEST_F(FeedbackOffer, TellUsOpensTheComposerWithTheOffersPictureAndUploadsNothing) {
    auto& r = FeedbackReporter::shared();
    auto settings = window({200, 200, 600, 400});
    r.offer(FeedbackReporter::Trigger::screenshot);
    ASSERT_TRUE(r.snapshot()) << "a picture of the front window";
    const std::string picture = *r.snapshot();
    r.act();
    EXPECT_FALSE(r.offering());
    EXPECT_FALSE(r.snapshot());
    EXPECT_FALSE(FeedbackBannerPanel::panel()->isVisible());
    ASSERT_TRUE(FeedbackComposerWindow::isOpen());
    auto view = FeedbackComposerWindow::openView();
    EXPECT_EQ(view->intent(), FeedbackIntent::idea);
    ASSERT_TRUE(view->screenshot());
    EXPECT_EQ(*view->screenshot(), picture);
    EXPECT_EQ(count("feedback: opening the sheet (comment + optional diagnostics)"), 1u);
    r.act();
    EXPECT_EQ(count("feedback: opening the sheet (comment + optional diagnostics)"), 1u) << "idle: nothing";
    EXPECT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(fake.count(), 0u) << "nothing leaves before Send";
}

// The banner's hosting view takes the first mouse: even the press that makes
// the app active acts on "Tell us" or the close button at once.
TEST_F(FeedbackOffer, TheBannersButtonsTakeThePressThatActivatesTheApp) {
    auto& r = FeedbackReporter::shared();
    window({200, 200, 600, 400});
    auto activatingClick = [](platform::ui::View& view) {
        auto panel = view.windowPtr();
        const Rect b = view.bounds();
        const platform::Point at = view.convertToWindow({b.midX(), b.midY()});
        for (auto type : {platform::ui::EventType::LeftMouseDown, platform::ui::EventType::LeftMouseUp}) {
            auto e = platform::ui::Event::mouse(type, at, panel);
            e.firstMouse = type == platform::ui::EventType::LeftMouseDown;
            platform::ui::Application::shared().sendEvent(e);
        }
    };
    auto find = [](const std::string& label) {
        platform::ui::View* found = nullptr;
        FeedbackBannerPanel::panel()->contentView()->visit([&](platform::ui::View& v) {
            if (v.accessibilityLabel() == label) found = &v;
            return !found;
        });
        return found;
    };
    r.offer(FeedbackReporter::Trigger::screenshot);
    auto* close = find("Dismiss");
    ASSERT_TRUE(close);
    activatingClick(*close);
    EXPECT_FALSE(r.offering());
    EXPECT_EQ(count("feedback: banner dismissed (user)"), 1u);

    Clock::advance(3);
    r.offer(FeedbackReporter::Trigger::screenshot);
    auto* tellUs = find("Share an idea or report a problem");
    ASSERT_TRUE(tellUs);
    activatingClick(*tellUs);
    EXPECT_TRUE(FeedbackComposerWindow::isOpen());
}

TEST_F(FeedbackOffer, ARegisteredHandlerTakesTellUsAndKeepsThePicture) {
    auto& r = FeedbackReporter::shared();
    int handed = 0;
    r.setHandler("sheet", [&] { ++handed; });
    r.setHandler("other", {});
    window({200, 200, 600, 400});
    r.offer(FeedbackReporter::Trigger::screenshot);
    r.act();
    EXPECT_EQ(handed, 1) << "another key's clearing left it";
    EXPECT_TRUE(r.snapshot());
    EXPECT_FALSE(FeedbackComposerWindow::isOpen());
    EXPECT_EQ(count("feedback: handing off to the surface's own reporting sheet"), 1u);
    r.setHandler("sheet", {});
    r.resetForTesting();
    r.offer(FeedbackReporter::Trigger::screenshot);
    r.act();
    EXPECT_EQ(handed, 1);
    EXPECT_TRUE(FeedbackComposerWindow::isOpen());
}

TEST_F(FeedbackOffer, CloseAtSevenPointNineDismissesForTheUserAndNoTimeoutFollows) {
    auto& r = FeedbackReporter::shared();
    r.offer(FeedbackReporter::Trigger::screenshot);
    Clock::advance(7.9);
    r.dismiss("user");
    Clock::advance(1);
    EXPECT_EQ(count("feedback: banner dismissed (user)"), 1u);
    EXPECT_EQ(count("feedback: banner dismissed (timed out)"), 0u);
    r.dismiss("user");
    EXPECT_EQ(count("feedback: banner dismissed (user)"), 1u) << "idle: no line";
}

TEST_F(FeedbackOffer, AProvidersLateBytesAreIgnoredOnceTheOfferIsGone) {
    std::vector<std::function<void(std::optional<std::string>)>> pending;
    Feedback::setSnapshotProvider([&](std::function<void(std::optional<std::string>)> done) {
        pending.push_back(std::move(done));
    });
    auto& r = FeedbackReporter::shared();
    r.offer(FeedbackReporter::Trigger::screenshot);
    ASSERT_EQ(pending.size(), 1u);
    pending[0]("provided");
    Clock::advance(0.01);
    ASSERT_TRUE(r.snapshot());
    EXPECT_EQ(*r.snapshot(), "provided");

    Clock::advance(3);
    r.offer(FeedbackReporter::Trigger::screenshot);
    ASSERT_EQ(pending.size(), 2u);
    r.dismiss("user");
    pending[1]("late");
    Clock::advance(0.01);
    EXPECT_FALSE(r.snapshot());
    Feedback::setSnapshotProvider({});
}

// ---- The banner panel

TEST_F(FeedbackOffer, ThePanelWidthFollowsTheWindowBetween348And528) {
    EXPECT_EQ(FeedbackBannerPanel::panelWidth(600), 528);
    EXPECT_EQ(FeedbackBannerPanel::panelWidth(300), 348);
    EXPECT_EQ(FeedbackBannerPanel::panelWidth(400), 444);
    EXPECT_EQ(FeedbackBannerPanel::panelWidth(2000), 528);
}

TEST_F(FeedbackOffer, TheBannerRidesUnderTheFrontWindowsTitleBarAndMovesToTheNextWindow) {
    auto& r = FeedbackReporter::shared();
    auto first = window({100, 300, 600, 400});
    r.offer(FeedbackReporter::Trigger::screenshot);
    auto panel = FeedbackBannerPanel::panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), Feedback::productName() + " Feedback");
    EXPECT_EQ(panel->styleMask(), 128u);
    EXPECT_FALSE(panel->canBecomeKey());
    EXPECT_FALSE(panel->canBecomeMain());
    EXPECT_EQ(panel->collectionBehavior(), 328u);
    auto* banner = dynamic_cast<FeedbackBannerNSPanel*>(panel.get());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->animationBehavior, 4);
    EXPECT_FALSE(panel->hidesOnDeactivate());
    EXPECT_FALSE(panel->hasShadow());
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_EQ(panel->parentWindow(), first);
    EXPECT_EQ(panel->level(), first->level());
    const Rect f = panel->frame();
    EXPECT_EQ(f.width(), 528);
    EXPECT_EQ(f.height(), 108);
    EXPECT_DOUBLE_EQ(f.midX(), first->frame().midX());
    const double capsuleTop = f.maxY() - 12;
    EXPECT_DOUBLE_EQ(capsuleTop, first->frame().minY() + first->contentLayoutRect().maxY() - 6);

    Clock::advance(3);
    auto second = window({700, 100, 300, 300}, platform::ui::level::floating);
    r.offer(FeedbackReporter::Trigger::screenshot);
    EXPECT_EQ(panel->parentWindow(), second);
    EXPECT_EQ(panel->level(), platform::ui::level::floating);
    EXPECT_EQ(panel->frame().width(), 348);
    const auto children = first->childWindows();
    EXPECT_TRUE(std::find(children.begin(), children.end(), panel) == children.end());
    r.dismiss("user");
    EXPECT_FALSE(panel->parentWindow());
    EXPECT_FALSE(FeedbackBannerPanel::anchor());
}

TEST_F(FeedbackOffer, WithoutAWindowTheBannerSitsAtTheScreensTopRightAtTheStatusLevel) {
    window({100, 300, 200, 100}); // too small to carry it
    FeedbackReporter::shared().offer(FeedbackReporter::Trigger::screenshot);
    auto panel = FeedbackBannerPanel::panel();
    const auto screen = platform::ui::Screen::main();
    const Rect v = screen ? screen->visibleFrame() : Rect{0, 0, 1440, 900};
    EXPECT_FALSE(panel->parentWindow());
    EXPECT_EQ(panel->level(), platform::ui::level::status);
    EXPECT_DOUBLE_EQ(panel->frame().maxY() - 12, v.maxY() - 8);
    EXPECT_DOUBLE_EQ(panel->frame().maxX() - 34, v.maxX() - 12);
}

TEST_F(FeedbackOffer, ServingAnOwnerTheBannerFloatsOverTheOwnersWindowOrFallsBack) {
    const auto entry = [](int pid, double x, double y, double w, double h) {
        ValueDict bounds{{"X", Value(x)}, {"Y", Value(y)}, {"Width", Value(w)}, {"Height", Value(h)}};
        return Value(ValueDict{{"kCGWindowOwnerPID", Value(int64_t(pid))},
                               {"kCGWindowLayer", Value(int64_t(0))},
                               {"kCGWindowAlpha", Value(1.0)},
                               {"kCGWindowBounds", Value(bounds)}});
    };
    std::optional<FeedbackBannerPanel::WindowListReading> reading =
        FeedbackBannerPanel::WindowListReading{{entry(99, 0, 0, 900, 700), entry(4242, 100, 50, 800, 600)}, 1000};
    FeedbackBannerPanel::setWindowListSource([&] { return reading; });
    auto own = window({100, 300, 600, 400});
    auto& r = FeedbackReporter::shared();

    r.offer(FeedbackReporter::Trigger::screenshot);
    EXPECT_EQ(FeedbackBannerPanel::panel()->parentWindow(), own) << "no owner: the app's own window";

    FeedbackExternalHost::setOwnerPID(4242);
    Clock::advance(3);
    r.offer(FeedbackReporter::Trigger::screenshot);
    auto panel = FeedbackBannerPanel::panel();
    EXPECT_FALSE(panel->parentWindow());
    EXPECT_EQ(panel->level(), platform::ui::level::floating);
    EXPECT_EQ(panel->frame(), (Rect{500 - 264, 950 - 130, 528, 108})) << "F = 100, 350, 800 x 600";

    reading.reset(); // the list cannot be read
    Clock::advance(3);
    r.offer(FeedbackReporter::Trigger::screenshot);
    EXPECT_EQ(panel->parentWindow(), own);
    reading = FeedbackBannerPanel::WindowListReading{{entry(99, 0, 0, 900, 700)}, 1000};
    own->close();
    Clock::advance(3);
    r.offer(FeedbackReporter::Trigger::screenshot);
    EXPECT_FALSE(panel->parentWindow()) << "no owner window, no own window: the screen's corner";
    EXPECT_EQ(panel->level(), platform::ui::level::status);
}

// ---- The pictures

TEST_F(FeedbackOffer, RendersTheBannerForBothTriggers) {
    std::filesystem::create_directories(kOfferRenders);
    auto& r = FeedbackReporter::shared();
    for (auto trigger : {FeedbackReporter::Trigger::screenshot, FeedbackReporter::Trigger::shake}) {
        r.resetForTesting();
        r.offer(trigger);
        auto panel = FeedbackBannerPanel::panel();
        ASSERT_TRUE(panel);
        auto& view = *panel->contentView();
        for (bool dark : {false, true}) {
            view.layoutSubtreeIfNeeded();
            auto shot = view.renderBitmap(2, dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
            ASSERT_TRUE(shot);
            const std::string file = std::string("banner-") + FeedbackReporter::rawValue(trigger) +
                                     (dark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(shot->writePNG((kOfferRenders / file).string())) << file;
            EXPECT_EQ(shot->pixelWidth(), 1056) << file;
            EXPECT_EQ(shot->pixelHeight(), 216) << file;
            const auto px = shot->pixels();
            std::set<uint32_t> colours;
            for (int y = 0; y < px.height; y += 2)
                for (int x = 0; x < px.width; x += 2) {
                    auto c = px.at(x, y);
                    colours.insert(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
                }
            EXPECT_GT(colours.size(), 20u) << file;
        }
    }
}

} // namespace
