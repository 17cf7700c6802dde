// The view tree: coordinates, autoresizing, hit testing, the responder
// chain, hover tracking, scrolling, typing and finding views by id.
#include "UiTestSupport.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

class ViewTree : public uitest::UiTest {
protected:
    std::shared_ptr<Window> window = Window::make({100, 100, 300, 200}, style::borderless);
    std::shared_ptr<View> content() { return window->contentView(); }
    void SetUp() override {
        uitest::UiTest::SetUp();
        window->orderFront();
    }
    template <class T = View> std::shared_ptr<T> add(View& parent, Rect frame, const std::string& id = {}) {
        auto v = std::make_shared<T>(frame);
        v->setIdentifier(id);
        parent.addSubview(v);
        return v;
    }
};

TEST_F(ViewTree, ConvertsThroughUnflippedAndFlippedAncestors) {
    auto outer = add(*content(), {10, 20, 200, 100}, "outer");
    auto flipped = add(*outer, {5, 10, 100, 50}, "flipped");
    flipped->setFlipped(true);
    auto inner = add(*flipped, {4, 6, 20, 10}, "inner"); // 6 pt down from the flipped view's top

    // Unflipped: origin bottom-left.
    EXPECT_EQ(outer->convertToWindow({0, 0}), (Point{10, 20}));
    // Flipped: its origin is its top-left, 50 pt above its bottom.
    EXPECT_EQ(flipped->convertToWindow({0, 0}), (Point{15, 30 + 50}));
    // The unflipped child of a flipped view: its bottom-left is 6 + 10 below the parent's top.
    EXPECT_EQ(inner->convertToWindow({0, 0}), (Point{19, 80 - 16}));
    // Round trips through every level.
    for (Point p : {Point{0, 0}, Point{3.5, 7}, Point{20, 10}}) {
        Point w = inner->convertToWindow(p);
        EXPECT_EQ(inner->convertFromWindow(w), p);
        EXPECT_EQ(outer->convert(outer->convertTo(p, inner.get()), inner.get()), p);
    }
    EXPECT_EQ(inner->convertRectToScreen({0, 0, 20, 10}), (Rect{119, 164, 20, 10}));
}

TEST_F(ViewTree, AutoresizingFollowsMasksProportionally) {
    auto parent = add(*content(), {0, 0, 100, 100});
    auto fill = add(*parent, {10, 10, 80, 80});
    fill->setAutoresizingMask(autoresize::fill);
    auto pinnedRight = add(*parent, {70, 10, 20, 20});
    pinnedRight->setAutoresizingMask(autoresize::minXMargin | autoresize::maxYMargin);
    auto centred = add(*parent, {40, 40, 20, 20});
    centred->setAutoresizingMask(autoresize::minXMargin | autoresize::maxXMargin);
    auto fixed = add(*parent, {5, 5, 10, 10});

    parent->setFrameSize({160, 120});
    EXPECT_EQ(fill->frame(), (Rect{10, 10, 140, 100}));
    EXPECT_EQ(pinnedRight->frame(), (Rect{130, 10, 20, 20})); // right margin kept, top margin grows
    EXPECT_EQ(centred->frame(), (Rect{70, 40, 20, 20}));      // both margins share the growth
    EXPECT_EQ(fixed->frame(), (Rect{5, 5, 10, 10}));
    // The window's content view follows the window.
    window->setFrame({100, 100, 400, 250});
    EXPECT_EQ(content()->frame(), (Rect{0, 0, 400, 250}));
}

TEST_F(ViewTree, HitTestingFindsTheTopmostVisibleDeepestView) {
    auto back = add(*content(), {0, 0, 200, 100}, "back");
    auto front = add(*content(), {50, 0, 100, 100}, "front");
    auto child = add(*front, {10, 10, 20, 20}, "child");
    auto hiddenOne = add(*content(), {0, 150, 50, 50}, "hidden");
    hiddenOne->setHidden(true);
    auto passThrough = add(*content(), {250, 0, 50, 50}, "pass");
    passThrough->setIgnoresHits(true);

    struct Case {
        Point p;
        const char* expect;
    } cases[] = {
        {{10, 10}, "back"},    {{60, 50}, "front"}, {{65, 15}, "child"},
        {{10, 160}, ""},       {{260, 10}, ""},     // hidden and pass-through views reach the content view
        {{200, 50}, ""},                            // half-open: maxX belongs to the next
        {{-1, 10}, nullptr},   {{300, 10}, nullptr}, // outside the content view
    };
    for (auto& c : cases) {
        View* hit = window->hitTest(c.p);
        if (!c.expect) {
            EXPECT_EQ(hit, nullptr) << c.p.x << "," << c.p.y;
        } else {
            ASSERT_NE(hit, nullptr) << c.p.x << "," << c.p.y;
            EXPECT_EQ(hit->identifier(), c.expect) << c.p.x << "," << c.p.y;
        }
    }
}

TEST_F(ViewTree, PressesGoUpTheChainUntilAViewTakesThem) {
    std::vector<std::string> seen;
    auto row = add(*content(), {0, 0, 300, 26}, "row");
    row->onMouseDown = [&](View& v, const Event& e) {
        seen.push_back("row down " + std::to_string(int(e.type)));
        return true;
    };
    row->onMouseUp = [&](View&, const Event&) {
        seen.push_back("row up");
        return true;
    };
    auto label = TextField::label("Battery");
    label->setFrameOrigin({16, 4});
    row->addSubview(label);

    ASSERT_EQ(window->hitTest(label->convertToWindow({2, 2})), label.get());
    EXPECT_TRUE(interact::click(*label));
    EXPECT_EQ(seen, (std::vector<std::string>{"row down 1", "row up"}));
}

TEST_F(ViewTree, ButtonSendsOnReleaseInsideOrOnPressWhenAsked) {
    int fired = 0;
    auto button = Button::push("Open", [&](Control&) { ++fired; });
    button->setFrameOrigin({20, 20});
    content()->addSubview(button);
    const Point inside = button->convertToWindow({5, 5});
    auto& app = Application::shared();

    app.sendEvent(Event::mouse(EventType::LeftMouseDown, inside, window));
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(button->isHighlighted());
    app.sendEvent(Event::mouse(EventType::LeftMouseUp, {290, 190}, window)); // released outside
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(button->isHighlighted());

    EXPECT_TRUE(interact::click(*button));
    EXPECT_EQ(fired, 1);

    button->sendActionOn = mask::leftMouseDown;
    app.sendEvent(Event::mouse(EventType::LeftMouseDown, inside, window));
    EXPECT_EQ(fired, 2);
    app.sendEvent(Event::mouse(EventType::LeftMouseUp, inside, window));
    EXPECT_EQ(fired, 2);

    button->setEnabled(false);
    EXPECT_TRUE(interact::click(*button));
    EXPECT_EQ(fired, 2);
}

TEST_F(ViewTree, ClickIsRefusedForCoveredOrHiddenViews) {
    auto under = Button::push("Under");
    content()->addSubview(under);
    auto cover = add(*content(), {0, 0, 300, 200});
    EXPECT_FALSE(interact::click(*under));
    cover->removeFromSuperview();
    EXPECT_TRUE(interact::click(*under));
    under->setHidden(true);
    EXPECT_FALSE(interact::click(*under));
    under->setHidden(false);
    window->orderOut();
    EXPECT_FALSE(interact::click(*under));
}

TEST_F(ViewTree, HoverTrackingEntersMovesAndExits) {
    std::vector<std::string> seen;
    auto a = add(*content(), {0, 0, 100, 50}, "a");
    auto b = add(*content(), {150, 0, 100, 50}, "b");
    for (auto& v : {a, b}) {
        v->addTrackingArea({}, tracking::mouseEnteredAndExited | tracking::inVisibleRect | tracking::mouseMoved);
        v->onMouseEntered = [&](View& x, const Event&) { seen.push_back("enter " + x.identifier()); };
        v->onMouseExited = [&](View& x, const Event&) { seen.push_back("exit " + x.identifier()); };
        v->onMouseMoved = [&](View& x, const Event&) { seen.push_back("move " + x.identifier()); };
    }
    interact::moveTo(*window, {10, 10});
    interact::moveTo(*window, {20, 10});
    EXPECT_TRUE(a->isHovered());
    interact::moveTo(*window, {160, 10});
    EXPECT_FALSE(a->isHovered());
    EXPECT_TRUE(b->isHovered());
    interact::moveAway();
    EXPECT_FALSE(b->isHovered());
    EXPECT_EQ(seen, (std::vector<std::string>{"enter a", "move a", "move a", "exit a", "enter b", "move b",
                                              "exit b"}));

    // A view leaving the tree while hovered loses its hover without a call.
    interact::moveTo(*window, {10, 10});
    seen.clear();
    a->removeFromSuperview();
    EXPECT_FALSE(a->isHovered());
    interact::moveTo(*window, {11, 10});
    EXPECT_TRUE(seen.empty());
}

TEST_F(ViewTree, ScrollReachesTheViewUnderThePointerOrItsAncestor) {
    double total = 0;
    auto scroller = add(*content(), {0, 0, 200, 200}, "scroller");
    scroller->onScroll = [&](View&, const Event& e) {
        total += e.scrollingDeltaY;
        return true;
    };
    auto child = add(*scroller, {10, 10, 50, 50}, "child");
    EXPECT_TRUE(interact::scroll(*child, 0, -3));
    EXPECT_TRUE(interact::scroll(*scroller, 0, 5));
    EXPECT_DOUBLE_EQ(total, 2);
}

TEST_F(ViewTree, KeysGoToTheFirstResponderThenTheWindow) {
    auto win = Window::make({0, 0, 300, 100});
    win->makeKeyAndOrderFront();
    auto field = TextField::field("", "Name");
    field->setFrame({10, 10, 200, 22});
    std::string submitted;
    int changes = 0;
    field->action = [&](Control& c) { submitted = static_cast<TextField&>(c).text(); };
    field->onTextChange = [&](TextField&) { ++changes; };
    win->contentView()->addSubview(field);
    int defaults = 0, cancels = 0;
    auto ok = Button::push("OK", [&](Control&) { ++defaults; });
    ok->keyEquivalent = "\r";
    win->contentView()->addSubview(ok);
    win->onCancel = [&](Window&) { ++cancels; };

    // Nothing focused: Return presses the default button, Escape cancels.
    interact::key(keycode::returnKey, "\r");
    interact::key(keycode::escape, "\x1b");
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(cancels, 1);

    ASSERT_TRUE(interact::click(*field));
    EXPECT_TRUE(field->isFirstResponder());
    interact::type("Héllo");
    interact::key(keycode::deleteBackward, "\x7f");
    EXPECT_EQ(field->text(), "Héll");
    EXPECT_EQ(changes, 6);
    interact::key(keycode::returnKey, "\r"); // the field takes Return first
    EXPECT_EQ(submitted, "Héll");
    EXPECT_EQ(defaults, 1);
    // Removing the field from the tree drops it as first responder.
    field->removeFromSuperview();
    EXPECT_EQ(win->firstResponder(), nullptr);
}

TEST_F(ViewTree, FindsViewsByIdentifierAndLabel) {
    auto a = add(*content(), {0, 0, 10, 10}, "device-name");
    auto box = add(*content(), {0, 0, 100, 100}, "box");
    auto b = add(*box, {0, 0, 10, 10}, "device-name");
    auto label = TextField::label("Wi-Fi");
    box->addSubview(label);
    auto gear = Button::push("");
    gear->setAccessibilityLabel("Settings");
    box->addSubview(gear);

    EXPECT_EQ(window->findView("box"), box.get());
    EXPECT_EQ(content()->findAll("device-name"), (std::vector<View*>{a.get(), b.get()}));
    EXPECT_EQ(window->findView("missing"), nullptr);
    EXPECT_EQ(content()->findByLabel("Wi-Fi"), label.get());
    EXPECT_EQ(content()->findByLabel("Settings"), gear.get());
    EXPECT_EQ(label->accessibilityRole(), "AXStaticText");
    EXPECT_EQ(gear->accessibilityRole(), "AXButton");
}

TEST_F(ViewTree, SubviewOrderingAndReparenting) {
    auto a = add(*content(), {0, 0, 10, 10}, "a");
    auto c = add(*content(), {0, 0, 10, 10}, "c");
    auto b = std::make_shared<View>();
    b->setIdentifier("b");
    content()->addSubview(b, true, a.get());
    auto ids = [&] {
        std::string s;
        for (auto& v : content()->subviews()) s += v->identifier();
        return s;
    };
    EXPECT_EQ(ids(), "abc");
    content()->addSubview(c, false, nullptr);
    EXPECT_EQ(ids(), "cab");
    // Moving a view under another parent takes it out of the old one.
    a->addSubview(c);
    EXPECT_EQ(ids(), "ab");
    EXPECT_EQ(c->superview(), a.get());
    EXPECT_EQ(c->window(), window.get());
    // A view cannot become its own ancestor's subview.
    c->addSubview(a);
    EXPECT_EQ(a->superview(), content().get());
    a->removeFromSuperview();
    EXPECT_EQ(c->window(), nullptr);
}

TEST_F(ViewTree, LayoutRunsOnceWhenNeeded) {
    int runs = 0;
    auto v = add(*content(), {0, 0, 50, 50});
    v->layoutHandler = [&](View&) { ++runs; };
    content()->layoutSubtreeIfNeeded();
    content()->layoutSubtreeIfNeeded();
    EXPECT_EQ(runs, 1);
    v->setFrameSize({60, 50});
    content()->layoutSubtreeIfNeeded();
    EXPECT_EQ(runs, 2);
}

} // namespace
