// The Command-drag listener: its rules (a Command-click, the bar band, the
// switch), the gestures it turns into help (the bar-click menu, the Row 1
// panel and the glow, a drop's note and write, the removal check after a
// drop away from the bar), and the tap on its own thread, which survives
// being switched off by the system and a creation that fails.
#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

#include "Orvelline/app/Wiring.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/HideZoneGlow.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Window.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/Patience.hpp"

using namespace orv;
using namespace orvtest;
using platform::Point;
using platform::Rect;
using platform::ws::EventType;
namespace events = platform::events;
namespace ui = platform::ui;

namespace {

constexpr uint64_t kCommand = events::kFlagCommand;

int featureCount(const std::string& id) {
    for (const auto& s : Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

TEST(RowDragRules, ACommandClickIsShortAndInPlace) {
    struct Row {
        Point from, to;
        double held;
        bool click;
    } rows[] = {
        {{0, 0}, {2, 1}, 0.2, true},   {{0, 0}, {12, 0}, 0.2, false}, {{0, 0}, {0, 0}, 1.0, false},
        {{0, 0}, {0, 0}, 1.5, false},  {{0, 0}, {4, 0}, 0.2, false},  {{0, 0}, {0, 3.99}, 0.99, true},
        {{5, 5}, {5, 9}, 0, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RowDrag::isCommandClick(r.from, r.to, r.held), r.click)
            << r.from.x << "," << r.from.y << " -> " << r.to.x << "," << r.to.y << " held " << r.held;
}

TEST(RowDragRules, TheBarBandIs26PointsDeepAndSkipsTheCameraHousing) {
    const auto notched = ui::Screen(ui::InMemoryScreenProvider::builtInNotched());
    // A plain display to the right whose top sits 98 points above the primary's.
    const auto external = ui::Screen(ui::InMemoryScreenProvider::external(2, Rect(1512, 0, 1920, 1080)));
    const std::vector<ui::Screen> both{notched, external};
    struct Row {
        const char* what;
        Point p;
        bool inBar;
    } rows[] = {
        {"the top row", {100, 0}, true},
        {"26 points down", {100, 26}, true},
        {"26.5 points down", {100, 26.5}, false},
        {"above the screen", {100, -0.5}, false},
        {"between the housing's two sides", {750, 10}, false},
        {"the left side's right edge", {664, 10}, true},
        {"the right side's left edge", {848, 10}, true},
        {"the external display's bar", {2000, -90}, true},
        {"the external display below its bar", {2000, 10}, false},
        {"beyond every display", {4000, 5}, false},
    };
    for (const auto& r : rows) EXPECT_EQ(RowDrag::inMenuBar(r.p, both), r.inBar) << r.what;
    EXPECT_FALSE(RowDrag::inMenuBar({100, 5}, {}));
}

class RowDragTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        ASSERT_TRUE(server().reset());
        // It lays out more items than fit beside the front app's menus.
        ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        ASSERT_TRUE(joinAsProduct());
        BucketModel::resetForTests();
        RowDrag::shared().resetForTests();
        savedMenu_ = BarServices::showBarClickMenu;
        savedSuppress_ = BarServices::suppressOwnWrites;
        savedRead_ = RowDragServices::readPositions;
        savedWrite_ = RowDragServices::writePosition;
        savedPanel_ = {RowDragServices::panelIsOpen, RowDragServices::panelFrame,   RowDragServices::showPanel,
                       RowDragServices::hidePanel,   RowDragServices::setDropHover, RowDragServices::renderPanel};
        BarServices::showBarClickMenu = [this](double x, double y) { menus_.push_back({x, y}); };
        BarServices::suppressOwnWrites = [this](double s) { calls_.push_back("suppress " + std::to_string(int(s))); };
        RowDragServices::panelIsOpen = [this] { return panelOpen_; };
        RowDragServices::panelFrame = [this] { return std::optional<Rect>(panelFrame_); };
        RowDragServices::showPanel = [this](const ui::Screen&) {
            calls_.push_back("show panel");
            panelOpen_ = true;
        };
        RowDragServices::hidePanel = [this] {
            calls_.push_back("hide panel");
            panelOpen_ = false;
        };
        RowDragServices::setDropHover = [this](bool on) { hover_ = on; };
        RowDragServices::renderPanel = [this] { calls_.push_back("render panel"); };
    }
    void TearDown() override {
        RowDrag::shared().resetForTests();
        HideZoneGlow::shared().hide();
        BarServices::showBarClickMenu = savedMenu_;
        BarServices::suppressOwnWrites = savedSuppress_;
        RowDragServices::readPositions = savedRead_;
        RowDragServices::writePosition = savedWrite_;
        // The app's own panel hooks, as wired at start.
        RowDragServices::panelIsOpen = savedPanel_.isOpen;
        RowDragServices::panelFrame = savedPanel_.frame;
        RowDragServices::showPanel = savedPanel_.show;
        RowDragServices::hidePanel = savedPanel_.hide;
        RowDragServices::setDropHover = savedPanel_.hover;
        RowDragServices::renderPanel = savedPanel_.render;
        platform::Defaults::standard().remove("dragIntoFirstRow");
        if (savedRearm_) Permissions::rearmDragTap = *savedRearm_;
        SeatStore::setSeat("orvelline.hide.separator", std::nullopt);
        Census::walkBudget = savedBudget_;
        (void)server().setKnob("tapCreateFails", "false");
        (void)platform::privacy::grant(platform::privacy::Service::Accessibility, kProductId);
        Permissions::resetForTests();
        BucketModel::resetForTests();
        BarTest::TearDown();
    }

    static void send(EventType type, Point at, uint64_t flags = kCommand) {
        RowDrag::shared().handle(type, at, flags);
    }
    // Virtual time, then the bar walks begun off the main thread landed.
    static void pump(double seconds = 0.01) {
        platform::MainLoop::runFor(seconds);
        landWalks();
    }

    // The live item whose label begins so, from a fresh census.
    static std::optional<BarItem> live(const std::string& label) {
        for (const auto& i : Census::menuBarItems())
            if (i.label.rfind(label, 0) == 0) return i;
        return std::nullopt;
    }
    static Point centre(const BarItem& i) { return {i.frame.midX(), i.frame.midY()}; }

    // A running application other than this one, for items made up here.
    static std::optional<platform::ws::AppInfo> someApp() {
        for (const auto& a : server().runningApps())
            if (a.bundleId && *a.bundleId != kProductId && a.pid != platform::host::pid()) return a;
        return std::nullopt;
    }
    // The board's cached census: these items, fresh, so a drag begins on them.
    static void barHolds(const std::vector<BarItem>& items) { (void)BucketModel::snapshot(items); }
    static BarItem madeUp(int pid, const std::string& app, Rect frame, const std::string& label = "") {
        BarItem i;
        i.pid = pid;
        i.app = app;
        i.label = label.empty() ? app : label;
        i.frame = frame;
        return i;
    }

    // Begins a Command-drag at `at` and moves it to `to`; the drag's
    // reading of the bar has landed.
    static void dragFromTo(Point at, Point to) {
        send(EventType::LeftMouseDown, at);
        send(EventType::LeftMouseDragged, {at.x + 6, at.y});
        send(EventType::LeftMouseDragged, to);
        landWalks();
    }

    // Waits on real threads (the tap's), turning the main loop.
    static bool waitFor(const std::function<bool()>& done) {
        for (Patience p; p.left() && !done();) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::vector<Point> menus_;
    std::vector<std::string> calls_;
    bool panelOpen_ = false;
    Rect panelFrame_{400, 700, 600, 46}; // window coordinates: 236 to 282 points below the top
    bool hover_ = false;
    double savedBudget_ = Census::walkBudget;
    std::function<void(double, double)> savedMenu_;
    std::function<void(double)> savedSuppress_;
    decltype(RowDragServices::readPositions) savedRead_;
    decltype(RowDragServices::writePosition) savedWrite_;
    struct {
        decltype(RowDragServices::panelIsOpen) isOpen;
        decltype(RowDragServices::panelFrame) frame;
        decltype(RowDragServices::showPanel) show;
        decltype(RowDragServices::hidePanel) hide;
        decltype(RowDragServices::setDropHover) hover;
        decltype(RowDragServices::renderPanel) render;
    } savedPanel_;
    std::optional<std::function<void()>> savedRearm_;
};

TEST_F(RowDragTest, TheSwitchIsOnUnlessStoredFalse) {
    auto& d = platform::Defaults::standard();
    struct Row {
        const char* what;
        std::optional<platform::Value> stored;
        bool enabled;
    } rows[] = {
        {"absent", std::nullopt, true},
        {"true", platform::Value(true), true},
        {"false", platform::Value(false), false},
        {"a number 0", platform::Value(int64_t(0)), true},
        {"a string", platform::Value(std::string("no")), true},
    };
    for (const auto& r : rows) {
        if (r.stored) d.set("dragIntoFirstRow", *r.stored);
        else d.remove("dragIntoFirstRow");
        EXPECT_EQ(RowDrag::isEnabled(), r.enabled) << r.what;
    }
}

TEST_F(RowDragTest, ACommandClickInTheBarOpensTheBarClickMenu) {
    struct Row {
        const char* what;
        Point down;
        uint64_t flags;
        double held;
        Point up;
        bool opens;
    } rows[] = {
        {"a Command-click", {1000, 12}, kCommand, 0.2, {1002, 13}, true},
        {"without Command", {1000, 12}, 0, 0.2, {1000, 12}, false},
        {"held a second", {1000, 12}, kCommand, 1.0, {1000, 12}, false},
        {"moved 12 points", {1000, 12}, kCommand, 0.2, {1012, 12}, false},
        {"below the bar", {1000, 60}, kCommand, 0.2, {1000, 60}, false},
    };
    for (const auto& r : rows) {
        menus_.clear();
        send(EventType::LeftMouseDown, r.down, r.flags);
        pump(r.held);
        send(EventType::LeftMouseUp, r.up, r.flags);
        EXPECT_TRUE(menus_.empty()) << r.what << ": the menu opens on a later turn, not inside the event";
        pump();
        ASSERT_EQ(menus_.size(), r.opens ? 1u : 0u) << r.what;
        if (r.opens) {
            EXPECT_EQ(menus_[0].x, r.up.x) << r.what;
            EXPECT_EQ(menus_[0].y, r.up.y) << r.what;
        }
    }
}

TEST_F(RowDragTest, ADragFromAnItemOpensTheRowAndLightsTheHideZone) {
    const auto item = live("Wi-Fi");
    ASSERT_TRUE(item);
    const Point at = centre(*item);
    dragFromTo(at, {at.x - 40, at.y});
    auto& drag = RowDrag::shared();
    EXPECT_TRUE(drag.dragging());
    ASSERT_TRUE(drag.candidate());
    EXPECT_EQ(drag.candidate()->label, "Wi-Fi, connected, 3 bars");
    EXPECT_FALSE(drag.preDrag().empty());
    EXPECT_EQ(calls_, std::vector<std::string>{"show panel"});
    const auto& glow = HideZoneGlow::shared().panel();
    ASSERT_TRUE(glow);
    EXPECT_TRUE(glow->isVisible());
    EXPECT_FALSE(hover_) << "the first drag event sets no highlight";

    // Over the panel the drop highlight follows the pointer.
    send(EventType::LeftMouseDragged, {700, 982 - 720});
    EXPECT_TRUE(hover_);
    send(EventType::LeftMouseDragged, {700, 100});
    EXPECT_FALSE(hover_);

    // A release in the bar ends the drag: no assignment, glow out, highlight off.
    send(EventType::LeftMouseUp, {at.x - 40, at.y});
    EXPECT_FALSE(drag.dragging());
    EXPECT_FALSE(glow->isVisible());
    EXPECT_TRUE(drag.lastDropNote().empty());
    EXPECT_TRUE(panelOpen_) << "the panel stays open after a drop";
}

TEST_F(RowDragTest, ADragWithoutARecentReadingWalksOffTheMainThreadAndHoldsItsEventsTillItLands) {
    const auto wifi = live("Wi-Fi");
    ASSERT_TRUE(wifi);
    SeatStore::setSeparatorPosition(1500);
    RowDragServices::readPositions = [this](const std::string& domain) {
        calls_.push_back("read " + domain);
        return std::vector<std::pair<std::string, double>>{};
    };
    const int mainWalks = Census::walksOnMainThread;
    const Point at = centre(*wifi), panel{700, 982 - 720};
    send(EventType::LeftMouseDown, at);
    send(EventType::LeftMouseDragged, {at.x + 6, at.y});
    send(EventType::LeftMouseDragged, panel);
    send(EventType::LeftMouseUp, panel);
    auto& drag = RowDrag::shared();
    EXPECT_TRUE(drag.dragging()) << "the release waits for the reading";
    EXPECT_FALSE(drag.candidate());
    EXPECT_TRUE(calls_.empty());

    landWalks();
    EXPECT_FALSE(drag.dragging());
    EXPECT_EQ(calls_, (std::vector<std::string>{"show panel", "read com.apple.controlcenter", "render panel"}))
        << "the drag began on the reading, then its held events came in order: over the panel, the drop";
    EXPECT_EQ(drag.lastDropNote().rfind("Control Center has never saved a position", 0), 0u) << drag.lastDropNote();
    EXPECT_FALSE(hover_);
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
}

TEST_F(RowDragTest, ADragThatStartsBelowTheBarNeverBegins) {
    send(EventType::LeftMouseDown, {1000, 200});
    send(EventType::LeftMouseDragged, {1000, 210});
    send(EventType::LeftMouseDragged, {1000, 240});
    EXPECT_FALSE(RowDrag::shared().dragging());
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(!HideZoneGlow::shared().panel() || !HideZoneGlow::shared().panel()->isVisible());
    // Nor does one without Command, in the bar.
    send(EventType::LeftMouseDown, {1000, 10}, 0);
    send(EventType::LeftMouseDragged, {990, 10}, 0);
    EXPECT_FALSE(RowDrag::shared().dragging());
}

TEST_F(RowDragTest, ACommandClickDuringADragEndsItQuietly) {
    const auto item = live("Wi-Fi");
    ASSERT_TRUE(item);
    const Point at = centre(*item);
    send(EventType::LeftMouseDown, at);
    send(EventType::LeftMouseDragged, {at.x + 1, at.y});
    landWalks();
    ASSERT_TRUE(RowDrag::shared().dragging());
    send(EventType::LeftMouseUp, {at.x + 2, at.y});
    pump();
    EXPECT_FALSE(RowDrag::shared().dragging());
    EXPECT_FALSE(RowDrag::shared().candidate());
    EXPECT_TRUE(RowDrag::shared().preDrag().empty());
    EXPECT_EQ(calls_, (std::vector<std::string>{"show panel", "hide panel"}));
    EXPECT_EQ(menus_.size(), 1u);
    EXPECT_FALSE(HideZoneGlow::shared().panel()->isVisible());
}

TEST_F(RowDragTest, TheSwitchOffIgnoresEveryEventAtOnce) {
    platform::Defaults::standard().set("dragIntoFirstRow", platform::Value(false));
    send(EventType::LeftMouseDown, {1000, 12});
    send(EventType::LeftMouseDragged, {990, 12});
    send(EventType::LeftMouseUp, {1000, 12});
    pump();
    EXPECT_FALSE(RowDrag::shared().dragging());
    EXPECT_TRUE(menus_.empty());
    EXPECT_TRUE(calls_.empty());
}

// ---- A drop over the Row 1 panel -------------------------------------------------------

struct DropCase {
    const char* what;
    std::vector<std::pair<std::string, double>> stored; // the app's stored positions
    double divider;                                      // 0: none stored
    bool writeOK;
    std::string note; // with %s for the app's name
    bool written;
};

std::string withApp(std::string text, const std::string& app) {
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, app);
    return text;
}

TEST_F(RowDragTest, ADropOverTheRowRecordsTheAppBehindTheDivider) {
    const auto app = someApp();
    ASSERT_TRUE(app);
    const DropCase cases[] = {
        {"one stored position", {{"Item-0", 700}}, 1500, true,
         "%s is recorded: it moves behind the divider the next time it starts (macOS reads a saved position only "
         "at icon creation). Want it gone right now? ⌘-drag it into the bar's glowing left end.",
         true},
        {"a refused write", {{"Item-0", 700}}, 1500, false, "Orvelline will not write %s's position.", true},
        {"no divider yet", {{"Item-0", 700}}, 0, true,
         "Orvelline does not know where its own divider sits yet, so it cannot work out where to put %s.", false},
        {"never saved", {}, 1500, true,
         "%s has never saved a position, so there is nothing to move yet. ⌘-drag it into the bar's glowing left "
         "end once and it will stay there.",
         false},
        {"two positions", {{"a", 1}, {"b", 2}}, 1500, true,
         "%s owns 2 icons and they cannot be told apart from outside, so Orvelline will not guess which one you "
         "meant. ⌘-drag it into the bar's glowing left end instead.",
         false},
    };
    const BarItem item = madeUp(app->pid, app->name, Rect(1000, 0, 30, 37), "Status");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowDrag::shared().resetForTests();
        calls_.clear();
        panelOpen_ = true;
        RowDragServices::readPositions = [&](const std::string& domain) {
            calls_.push_back("read " + domain);
            return c.stored;
        };
        RowDragServices::writePosition = [&](const std::string& domain, const std::string& name, double value) {
            std::ostringstream s;
            s << "write " << domain << " " << name << " " << value;
            calls_.push_back(s.str());
            return c.writeOK;
        };
        if (c.divider > 0) SeatStore::setSeparatorPosition(c.divider);
        else SeatStore::setSeat("orvelline.hide.separator", std::nullopt);
        barHolds({item});
        const int hides = featureCount("icons.hide");

        dragFromTo({1015, 18}, {700, 982 - 720});
        send(EventType::LeftMouseUp, {700, 982 - 720});

        EXPECT_EQ(RowDrag::shared().lastDropNote(), withApp(c.note, app->name));
        EXPECT_EQ(RowDrag::shared().noteForHint(), RowDrag::shared().lastDropNote());
        std::vector<std::string> expected{"read " + *app->bundleId};
        if (c.written) {
            expected.push_back("suppress 20"); // before the write, so the keeper never learns it
            expected.push_back("write " + *app->bundleId + " Item-0 " + std::to_string(int(c.divider + 120)));
        }
        expected.push_back("render panel");
        EXPECT_EQ(calls_, expected);
        const bool recorded = c.written && c.writeOK;
        EXPECT_EQ(RowDrag::shared().lastDropItem().has_value(), recorded);
        EXPECT_EQ(featureCount("icons.hide") - hides, recorded ? 1 : 0);
    }
}

TEST_F(RowDragTest, ADropOfAnItemNobodyCanRecordSaysWhy) {
    const auto app = someApp();
    ASSERT_TRUE(app);
    SeatStore::setSeparatorPosition(1500);
    RowDragServices::readPositions = [&](const std::string&) {
        calls_.push_back("read");
        return std::vector<std::pair<std::string, double>>{{"Item-0", 700}};
    };
    RowDragServices::writePosition = [&](const std::string&, const std::string&, double) {
        calls_.push_back("write");
        return true;
    };
    struct Row {
        const char* what;
        BarItem item;
        std::string note;
    } rows[] = {
        {"the app's own item", madeUp(platform::host::pid(), "Orvelline", Rect(1000, 0, 30, 37)),
         "That one is Orvelline's own icon. Its place is set in Settings."},
        {"an owner that cannot be told", madeUp(999999, "Mystery", Rect(1000, 0, 30, 37)),
         "Mystery's icon does not say which app owns it, so Orvelline cannot record a move for it. To hide it, "
         "⌘-drag it into the bar's glowing left end."},
    };
    for (const auto& r : rows) {
        RowDrag::shared().resetForTests();
        calls_.clear();
        panelOpen_ = true;
        barHolds({r.item});
        dragFromTo({1015, 18}, {700, 982 - 720});
        send(EventType::LeftMouseUp, {700, 982 - 720});
        EXPECT_EQ(RowDrag::shared().lastDropNote(), r.note) << r.what;
        EXPECT_EQ(calls_, std::vector<std::string>{"render panel"}) << r.what << ": nothing read or written";
    }

    // A drag that began on empty bar space assigns nothing.
    RowDrag::shared().resetForTests();
    calls_.clear();
    barHolds({rows[0].item});
    dragFromTo({300, 18}, {700, 982 - 720});
    EXPECT_FALSE(RowDrag::shared().candidate());
    send(EventType::LeftMouseUp, {700, 982 - 720});
    EXPECT_TRUE(RowDrag::shared().lastDropNote().empty());
    EXPECT_TRUE(calls_.empty());
}

// ---- The removal check ----------------------------------------------------------------

TEST_F(RowDragTest, AReleaseBelowTheBarExplainsWhatMacOSDid) {
    const auto wifi = live("Wi-Fi");
    ASSERT_TRUE(wifi);
    const Point at = centre(*wifi);
    const int removals = featureCount("icons.removed");
    dragFromTo(at, {at.x, 300});
    // macOS's own gesture: the release below the bar removes the item.
    ASSERT_TRUE(server().setItemVisible(wifi->el.serial(), false));
    const int mainWalks = Census::walksOnMainThread;
    send(EventType::LeftMouseUp, {at.x, 300});
    pump(1.1);
    EXPECT_TRUE(RowDrag::shared().removalNote().empty()) << "the first look comes 1.2 s after the release";
    pump(0.2);
    EXPECT_TRUE(RowDrag::shared().removalNote().empty()) << "the second look decides";
    pump(1.6);
    EXPECT_EQ(RowDrag::shared().removalNote(),
              "macOS removed Control Center's icon (releasing a ⌘-drag below the bar is macOS's own remove "
              "gesture); reopen Control Center's settings to bring it back.");
    EXPECT_EQ(featureCount("icons.removed") - removals, 1);
    EXPECT_EQ(RowDrag::shared().noteForHint(), RowDrag::shared().removalNote());
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "both looks read the bar off the main thread";
}

TEST_F(RowDragTest, NoRemovalNoteWithoutTwoTrustworthyLooks) {
    struct Row {
        const char* what;
        std::function<void(uint64_t serial)> afterRelease, betweenLooks;
    } rows[] = {
        {"a census walk cut short", [](uint64_t) { Census::walkBudget = -1; }, [](uint64_t) {}},
        {"the item came back before the second look", [](uint64_t) {},
         [](uint64_t serial) { ASSERT_TRUE(server().setItemVisible(serial, true)); }},
        {"a release inside the bar band", nullptr, [](uint64_t) {}},
        {"the grant lost after the release", [](uint64_t) { revokeAccessibility(); }, [](uint64_t) {}},
        {"the grant lost between the looks", [](uint64_t) {}, [](uint64_t) { revokeAccessibility(); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        RowDrag::shared().resetForTests();
        BucketModel::resetForTests();
        Census::walkBudget = savedBudget_;
        auto item = live("Wi-Fi");
        if (!item) {
            const auto all = server().state()->items;
            for (const auto& i : all) {
                if (i.autosave == "WiFi") {
                    ASSERT_TRUE(server().setItemVisible(i.serial, true));
                }
            }
            item = live("Wi-Fi");
        }
        ASSERT_TRUE(item);
        const uint64_t serial = item->el.serial();
        const int removals = featureCount("icons.removed");
        const Point at = centre(*item);
        const Point end = r.afterRelease ? Point{at.x, 300} : Point{at.x - 60, 20};
        dragFromTo(at, end);
        ASSERT_TRUE(server().setItemVisible(serial, false));
        send(EventType::LeftMouseUp, end);
        if (r.afterRelease) r.afterRelease(serial);
        pump(1.3);
        r.betweenLooks(serial);
        pump(3);
        EXPECT_TRUE(RowDrag::shared().removalNote().empty());
        EXPECT_EQ(featureCount("icons.removed"), removals);
        (void)platform::privacy::grant(platform::privacy::Service::Accessibility, kProductId);
        ASSERT_TRUE(server().setItemVisible(serial, true));
    }
}

TEST_F(RowDragTest, ARemovalOfTheRecordedItemForgetsIt) {
    const auto wifi = live("Wi-Fi");
    ASSERT_TRUE(wifi);
    const Point at = centre(*wifi);
    // First a drop over the row records it.
    SeatStore::setSeparatorPosition(1500);
    RowDragServices::readPositions = [](const std::string&) {
        return std::vector<std::pair<std::string, double>>{{"WiFi", 700}};
    };
    RowDragServices::writePosition = [](const std::string&, const std::string&, double) { return true; };
    dragFromTo(at, {700, 982 - 720});
    send(EventType::LeftMouseUp, {700, 982 - 720});
    ASSERT_TRUE(RowDrag::shared().lastDropItem());
    const std::string recorded = RowDrag::shared().lastDropNote();
    // Then a drag released below the bar, and macOS removes it.
    BucketModel::resetForTests();
    dragFromTo(at, {at.x, 300});
    ASSERT_TRUE(server().setItemVisible(wifi->el.serial(), false));
    send(EventType::LeftMouseUp, {at.x, 300});
    pump(1.3); // the first look
    pump(1.7); // and the second
    EXPECT_FALSE(RowDrag::shared().lastDropItem());
    EXPECT_EQ(RowDrag::shared().lastDropNote(), recorded);
    EXPECT_NE(RowDrag::shared().noteForHint(), recorded);
    EXPECT_EQ(RowDrag::shared().noteForHint(), RowDrag::shared().removalNote());
    RowDrag::shared().clearDropState();
    EXPECT_TRUE(RowDrag::shared().noteForHint().empty());
}

// ---- The tap on its own thread --------------------------------------------------------

// A person's Command-drag through the window server, as `simmac drag
// --command` makes one: the press, legs of eight steps, the release.
void personMouse(EventType type, Point at) {
    auto e = events::Event::mouse(nullptr, type, at);
    e.flags = kCommand;
    events::personEvent(e);
}
void personLeg(Point from, Point to) {
    for (int i = 1; i <= 8; ++i)
        personMouse(EventType::LeftMouseDragged, {from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
}

TEST_F(RowDragTest, ArmsOnlyWhenTheBarCanBeRead) {
    // The permission refresh's hook as the app wires it (a test binary's
    // static start-up may have filled it before the hook itself was made).
    savedRearm_ = Permissions::rearmDragTap;
    orv::wireServices();
    auto& drag = RowDrag::shared();
    Permissions::rearmDragTap();
    EXPECT_FALSE(drag.armed()) << "a permission refresh before launch arms nothing";
    drag.sync();
    ASSERT_TRUE(drag.armed());
    const auto tap = drag.tap();
    drag.sync();
    EXPECT_EQ(drag.tap(), tap) << "arming twice keeps the first tap";

    revokeAccessibility();
    Permissions::invalidate();
    Permissions::rearmDragTap();
    EXPECT_FALSE(drag.armed());
    (void)platform::privacy::grant(platform::privacy::Service::Accessibility, kProductId);
    Permissions::invalidate();
    Permissions::rearmDragTap();
    EXPECT_TRUE(drag.armed());

    platform::Defaults::standard().set("dragIntoFirstRow", platform::Value(false));
    drag.sync();
    EXPECT_FALSE(drag.armed());
    platform::Defaults::standard().remove("dragIntoFirstRow");
    drag.shutDown();
    Permissions::rearmDragTap();
    EXPECT_FALSE(drag.armed()) << "after quitting, a refresh arms nothing";
}

TEST_F(RowDragTest, ATapThatCannotBeMadeIsTriedAgainNextTime) {
    ASSERT_EQ(server().setKnob("tapCreateFails", "true"), "");
    auto& drag = RowDrag::shared();
    drag.sync();
    EXPECT_FALSE(drag.armed());
    ASSERT_EQ(server().setKnob("tapCreateFails", "false"), "");
    drag.sync();
    EXPECT_TRUE(drag.armed());
}

TEST_F(RowDragTest, APersonsCommandDragIsSeenOnTheTapThreadAndSurvivesTheTapSwitchedOff) {
    auto& drag = RowDrag::shared();
    drag.sync();
    ASSERT_TRUE(drag.armed());
    ASSERT_TRUE(drag.tap()->isEnabled());
    struct Row {
        const char* what;
        std::function<void()> before;
    } rows[] = {
        {"as armed", [] {}},
        {"after a time-out", [] { events::disableTapsOf(platform::host::pid(), true); }},
        {"after user input", [] { events::disableTapsOf(platform::host::pid(), false); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        r.before();
        ASSERT_TRUE(waitFor([&] { return drag.tap()->isEnabled(); })) << "the tap thread turns it back on";
        menus_.clear();
        const auto item = live("Wi-Fi");
        ASSERT_TRUE(item);
        const Point at = centre(*item);
        // A Command-click, seen through the tap.
        auto down = events::Event::mouse(nullptr, EventType::LeftMouseDown, at);
        down.flags = kCommand;
        events::personEvent(down);
        auto up = events::Event::mouse(nullptr, EventType::LeftMouseUp, at);
        up.flags = kCommand;
        events::personEvent(up);
        ASSERT_TRUE(waitFor([&] { return !menus_.empty(); }));
        EXPECT_EQ(menus_[0].x, at.x);
        // A drag within the bar begins and ends.
        calls_.clear();
        panelOpen_ = false;
        personMouse(EventType::LeftMouseDown, at);
        personLeg(at, {at.x - 30, at.y});
        personMouse(EventType::LeftMouseUp, {at.x - 30, at.y});
        ASSERT_TRUE(waitFor([&] { return !calls_.empty() && !drag.dragging(); }));
        EXPECT_EQ(calls_.front(), "show panel");
    }
}

TEST_F(RowDragTest, TheWatchdogRevivesATapFoundDark) {
    auto& drag = RowDrag::shared();
    drag.sync();
    ASSERT_TRUE(drag.armed());
    drag.tap()->enable(false); // off without a notice
    pump(RowDrag::watchdogSeconds - 1);
    EXPECT_FALSE(drag.tap()->isEnabled());
    pump(2);
    EXPECT_TRUE(drag.tap()->isEnabled());
}

TEST_F(RowDragTest, APersonsDropBelowTheBarIsExplainedEndToEnd) {
    auto& drag = RowDrag::shared();
    drag.sync();
    ASSERT_TRUE(drag.armed());
    struct Row {
        const char* label;
        std::string starts; // of the expected note
    } rows[] = {
        {"Wi-Fi", "macOS removed Control Center's icon"},
        {"Dropbox", "macOS moved Dropbox to the left end of the bar."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto item = live(r.label);
        ASSERT_TRUE(item);
        const Point at = centre(*item);
        calls_.clear();
        panelOpen_ = false;
        // Along the bar first: the listener takes a drag only from the bar's
        // top 26 points, and sees the bar as it was before the drop.
        personMouse(EventType::LeftMouseDown, at);
        personLeg(at, {at.x - 8, at.y});
        ASSERT_TRUE(waitFor([&] { return drag.dragging() && drag.candidate(); }));
        personLeg({at.x - 8, at.y}, {at.x - 8, 400});
        personMouse(EventType::LeftMouseUp, {at.x - 8, 400});
        ASSERT_TRUE(waitFor([&] { return !drag.dragging(); }));
        pump(1.3); // the first look
        pump(1.7); // and the second
        EXPECT_EQ(drag.removalNote().rfind(r.starts, 0), 0u) << drag.removalNote();
    }
}

} // namespace
