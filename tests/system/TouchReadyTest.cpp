// The touch adapter on virtual time: taps, long presses, drag-scrolling,
// replays, the switches and the touch log, through the app's own dispatch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvelline/system/TouchReady.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace ui = platform::ui;
using platform::Point;
using platform::Rect;
using ui::Application;
using ui::EventType;

namespace {

// A view that records what reaches it.
class Pad : public ui::View {
public:
    using View::View;
    std::vector<std::string> got;
    bool mouseDown(const ui::Event& e) override {
        got.push_back("down#" + std::to_string(e.eventNumber));
        return true;
    }
    bool mouseUp(const ui::Event&) override {
        got.push_back("up");
        return true;
    }
    bool mouseDragged(const ui::Event&) override {
        got.push_back("dragged");
        return true;
    }
    bool rightMouseDown(const ui::Event& e) override {
        got.push_back("rightDown#" + std::to_string(e.eventNumber));
        return true;
    }
    bool rightMouseUp(const ui::Event&) override {
        got.push_back("rightUp");
        return true;
    }
};

// Stands in for a web view: takes scripts and wheel events.
class FakeWeb : public ui::View {
public:
    using View::View;
    std::vector<std::string> scripts;
    std::vector<std::string> wheels;
    std::string className() const override { return "WKWebView"; }
    bool evaluateJavaScript(const std::string& script) override {
        scripts.push_back(script);
        return true;
    }
    bool scrollWheel(const ui::Event& e) override {
        wheels.push_back(std::to_string(e.scrollPhase) + ":" + std::to_string(int(e.scrollingDeltaY)));
        return true;
    }
};

class FlippedDoc : public ui::View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

class TouchReadyTest : public ::testing::Test {
protected:
    orvtest::VirtualTime time_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Pad> pad;
    std::shared_ptr<ui::ScrollView> scroller;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<FakeWeb> web;

    void SetUp() override {
        Application::shared().resetForTests();
        TouchReady::resetForTests();
        Application::shared().activate(true);
        window = ui::Window::make({0, 0, 400, 300}, ui::style::titled);
        auto content = std::make_shared<ui::View>(Rect(0, 0, 400, 300));
        pad = std::make_shared<Pad>(Rect(0, 0, 100, 100));
        scroller = std::make_shared<ui::ScrollView>(Rect(100, 0, 100, 100));
        button = std::make_shared<ui::Button>(Rect(10, 10, 60, 20));
        web = std::make_shared<FakeWeb>(Rect(200, 0, 100, 100));
        content->addSubview(pad);
        content->addSubview(scroller);
        content->addSubview(web);
        window->setContentView(content);
        window->makeKeyAndOrderFront();
        useDocument(false);
    }
    void TearDown() override {
        TouchReady::resetForTests();
        window->close();
        Application::shared().resetForTests();
    }

    void useDocument(bool flipped) {
        std::shared_ptr<ui::View> doc = flipped ? std::make_shared<FlippedDoc>(Rect(0, 0, 100, 400))
                                                : std::make_shared<ui::View>(Rect(0, 0, 100, 400));
        doc->addSubview(button);
        scroller->setDocumentView(doc);
        scroller->layoutSubtreeIfNeeded();
    }

    void send(EventType type, Point at, int subtype = TouchReady::kSubtypeTouch) {
        auto e = ui::Event::mouse(type, at, window);
        e.subtype = subtype;
        Application::shared().sendEvent(e);
    }
    static void run(double seconds = 0) { platform::MainLoop::runFor(seconds); }

    std::string logText() {
        TouchReady::flushLogForTests();
        return platform::fs::readFile(TouchReady::logPath()).value_or("");
    }
    size_t countOf(const std::string& text, const std::string& needle) {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
};

TEST_F(TouchReadyTest, InstallLogsOnceWithAStampAndAddsOneMonitor) {
    const size_t monitors = ui::EventMonitor::localCount();
    TouchReady::install("Orvel line/../x", true, false);
    TouchReady::install("Other", false, false);
    EXPECT_EQ(ui::EventMonitor::localCount(), monitors + 1);
    EXPECT_EQ(TouchReady::appName, "Orvel line/../x");
    EXPECT_TRUE(TouchReady::logPath().ends_with("/Library/Logs/Orvellinex/touch.log")) << TouchReady::logPath();
    const std::string text = logText();
    EXPECT_EQ(countOf(text, "touch.install"), 1u) << text;
    EXPECT_NE(text.find("Z touch.install app=Orvellinex longPress=true dragScroll=false\n"), std::string::npos) << text;
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(TouchReady::sanitized(std::string(60, 'a')).size(), 48u);
}

TEST_F(TouchReadyTest, MouseClickPassesUntouchedAndUnlogged) {
    TouchReady::install("Orvelline", true, true);
    send(EventType::LeftMouseDown, {50, 50}, 0);
    send(EventType::LeftMouseUp, {50, 50}, 0);
    EXPECT_EQ(pad->got.size(), 2u);
    EXPECT_EQ(countOf(logText(), "touch."), 1u) << "only the install line";
    send(EventType::LeftMouseDown, {50, 50}, 2);
    EXPECT_NE(logText().find("touch.other subtype=2"), std::string::npos);
}

TEST_F(TouchReadyTest, TapWithinSlopIsReplayedOnceAsAClick) {
    TouchReady::install("Orvelline", true, true);
    send(EventType::LeftMouseDown, {50, 50});
    send(EventType::LeftMouseDragged, {55, 55}); // 7 points: still a tap
    send(EventType::LeftMouseUp, {55, 55});
    EXPECT_TRUE(pad->got.empty()) << "held until the tap is decided";
    run();
    ASSERT_EQ(pad->got.size(), 2u);
    EXPECT_EQ(pad->got[0].rfind("down#", 0), 0u);
    EXPECT_EQ(pad->got[1], "up");
    run(1);
    EXPECT_EQ(pad->got.size(), 2u) << "a replayed event is not handled twice";
    EXPECT_NE(logText().find("touch.tap view=Pad window=key clicks=1\n"), std::string::npos) << logText();
}

TEST_F(TouchReadyTest, AFingerOnAWindowOfAnAppNotInFrontAlsoClicksWhereAMouseOnlyActivates) {
    TouchReady::install("Orvelline", true, true);
    auto activatingClick = [&](int subtype) {
        for (auto type : {EventType::LeftMouseDown, EventType::LeftMouseUp}) {
            auto e = ui::Event::mouse(type, {50, 50}, window);
            e.subtype = subtype;
            e.firstMouse = type == EventType::LeftMouseDown; // as the window server marks it
            Application::shared().sendEvent(e);
        }
        run();
    };
    activatingClick(0);
    EXPECT_TRUE(pad->got.empty()) << "a mouse's activating press reaches no view that refuses first mouse";
    activatingClick(TouchReady::kSubtypeTouch);
    ASSERT_EQ(pad->got.size(), 2u) << "a finger's press is a click";
    EXPECT_EQ(pad->got[1], "up");
    activatingClick(TouchReady::kSubtypeTabletPoint);
    EXPECT_EQ(pad->got.size(), 4u) << "so is a pen's";
    activatingClick(0);
    EXPECT_EQ(pad->got.size(), 4u) << "the class still answers a mouse as before";
}

TEST_F(TouchReadyTest, LongPressSendsANumberedRightClickAndSwallowsTheRest) {
    TouchReady::install("Orvelline", true, true);
    auto down = ui::Event::mouse(EventType::LeftMouseDown, {50, 50}, window);
    down.subtype = TouchReady::kSubtypeTouch;
    Application::shared().sendEvent(down);
    run(0.49);
    EXPECT_TRUE(pad->got.empty());
    run(0.02);
    const std::string number = std::to_string(down.eventNumber + TouchReady::kLongPressNumberOffset);
    EXPECT_EQ(pad->got, (std::vector<std::string>{"rightDown#" + number, "rightUp"}));
    send(EventType::LeftMouseDragged, {90, 90});
    send(EventType::LeftMouseUp, {90, 90});
    run();
    EXPECT_EQ(pad->got.size(), 2u);
    EXPECT_NE(logText().find("touch.longpress view=Pad -> rightMouseDown"), std::string::npos);
}

TEST_F(TouchReadyTest, DragScrollsWithTheFingerInFlippedAndUnflippedDocuments) {
    TouchReady::install("Orvelline", false, true);
    for (bool flipped : {false, true}) {
        useDocument(flipped);
        scroller->scrollTo(100);
        const Point before = scroller->clipOrigin();
        // Up the screen by 30 points (y grows upwards in window coordinates).
        send(EventType::LeftMouseDown, {150, 80});
        send(EventType::LeftMouseDragged, {150, 95});
        send(EventType::LeftMouseDragged, {150, 110});
        send(EventType::LeftMouseUp, {150, 110});
        run();
        const Point after = scroller->clipOrigin();
        EXPECT_DOUBLE_EQ(after.y - before.y, flipped ? 30 : -30) << "flipped " << flipped;
        EXPECT_DOUBLE_EQ(scroller->scrollOffset(), 130) << "the content follows the finger upwards";
        run(1.1); // past the log's throttle
    }
    EXPECT_EQ(countOf(logText(), "touch.scroll view=NSView"), 1u) << "the flipped document's line named FlippedDoc";
    EXPECT_EQ(countOf(logText(), "touch.scroll view=FlippedDoc"), 1u) << logText();
}

TEST_F(TouchReadyTest, DragOverAButtonOrSoonAfterAWheelIsReplayedAsAnOrdinaryDrag) {
    TouchReady::install("Orvelline", false, true);
    useDocument(true);
    const Point onButton = button->convertToWindow({30, 10});
    send(EventType::LeftMouseDown, onButton);
    send(EventType::LeftMouseDragged, {onButton.x, onButton.y + 20});
    run();
    EXPECT_DOUBLE_EQ(scroller->scrollOffset(), 0);
    EXPECT_NE(logText().find("touch.drag view=NSButton window=key"), std::string::npos) << logText();
    send(EventType::LeftMouseUp, {onButton.x, onButton.y + 20});

    run(2);
    Application::shared().sendEvent(ui::Event::scroll({150, 50}, 0, 0, window));
    run(0.1);
    send(EventType::LeftMouseDown, {150, 50});
    send(EventType::LeftMouseDragged, {150, 80});
    run();
    EXPECT_DOUBLE_EQ(scroller->scrollOffset(), 0) << "a real wheel 0.1 s ago: no touch scrolling";
    send(EventType::LeftMouseUp, {150, 80});
    run();
}

TEST_F(TouchReadyTest, WebViewHearsTheConstantScriptAndWheelPhases) {
    TouchReady::install("Orvelline", false, true);
    send(EventType::LeftMouseDown, {250, 50});
    send(EventType::LeftMouseDragged, {250, 70});
    send(EventType::LeftMouseDragged, {250, 75});
    send(EventType::LeftMouseUp, {250, 75});
    ASSERT_EQ(web->scripts.size(), 1u);
    EXPECT_EQ(web->scripts[0],
              "document.documentElement.classList.add('touch-ready');window.__touchReadyFingerAt=Date.now();");
    EXPECT_EQ(web->wheels, (std::vector<std::string>{"1:-20", "2:-5", "4:0"}));
    EXPECT_NE(logText().find("touch.scroll view=WKWebView"), std::string::npos);
}

TEST_F(TouchReadyTest, BothSwitchesOffDeliverTheTouchDownAtOnce) {
    TouchReady::install("Orvelline", false, false);
    send(EventType::LeftMouseDown, {50, 50}, TouchReady::kSubtypeTabletPoint);
    EXPECT_EQ(pad->got.size(), 1u);
    EXPECT_NE(logText().find("touch.down view=Pad window=key"), std::string::npos);
}

TEST_F(TouchReadyTest, LogThrottlesMotionAndRestartsPastItsLimit) {
    TouchReady::appName = "Orvelline";
    TouchReady::log("touch.scroll view=A");
    TouchReady::log("touch.scroll view=B");
    TouchReady::log("touch.drag view=C");
    TouchReady::log("touch.tap view=D");
    TouchReady::log("touch.tap view=E");
    run(1.0);
    TouchReady::log("touch.scroll view=F");
    const std::string text = logText();
    for (const char* kept : {"view=A", "view=C", "view=D", "view=E", "view=F"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    EXPECT_EQ(text.find("view=B"), std::string::npos);
    EXPECT_LT(text.find("view=D"), text.find("view=E")) << "lines stay in order";

    ASSERT_TRUE(platform::fs::writeAtomic(TouchReady::logPath(), std::string(512001, 'x')));
    TouchReady::log("touch.tap view=After");
    EXPECT_EQ(logText().rfind("touch.tap view=After") + 21, logText().size());
    EXPECT_LT(logText().size(), 100u) << "started again";
}

} // namespace
