// Drag and drop inside the application: the session takes the pointer from
// the pressed view, destinations are found by the types they registered,
// an operation the source does not allow is no drop, and the source hears
// the end across windows.
#include "UiTestSupport.hpp"

#include "platform/ui/Dragging.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/View.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

// Starts a drag carrying "x" under `type` once the pointer moves.
class Source : public View, public DraggingSource {
public:
    using View::View;
    std::string type = "com.example.thing";
    DragOperation allowed = dragOperation::move;
    // Shared, so a test can read it after the source is gone.
    std::shared_ptr<std::vector<std::string>> heard = std::make_shared<std::vector<std::string>>();
    bool mouseDragged(const Event& e) override {
        if (DraggingSession::current()) return true;
        DraggingItem item;
        item.item.setString("x", type);
        item.frame = bounds();
        DraggingSession::begin(*this, {item}, e, std::shared_ptr<DraggingSource>(shared_from_this(), this));
        return true;
    }
    bool mouseUp(const Event&) override {
        heard->push_back("mouseUp");
        return true;
    }
    DragOperation sourceOperationMask(const DraggingSession&) override { return allowed; }
    void draggingSessionWillBegin(DraggingSession&, Point) override { heard->push_back("begin"); }
    void draggingSessionEnded(DraggingSession&, Point, DragOperation op) override {
        heard->push_back("end " + std::to_string(op));
    }
};

class Target : public View {
public:
    using View::View;
    DragOperation answer = dragOperation::move;
    std::vector<std::string> heard;
    unsigned draggingEntered(const DraggingInfo&) override {
        heard.push_back("entered");
        return answer;
    }
    unsigned draggingUpdated(const DraggingInfo&) override { return answer; }
    void draggingExited(const DraggingInfo&) override { heard.push_back("exited"); }
    bool performDragOperation(const DraggingInfo& info) override {
        heard.push_back("perform " + info.draggingPasteboard().string("com.example.thing").value_or("?"));
        return true;
    }
};

class Dragging : public uitest::UiTest {
protected:
    std::shared_ptr<Window> left = Window::make({100, 100, 200, 100}, style::borderless);
    std::shared_ptr<Window> right = Window::make({400, 100, 200, 100}, style::borderless);
    std::shared_ptr<Source> source = std::make_shared<Source>(Rect{10, 10, 30, 30});
    std::shared_ptr<Target> target = std::make_shared<Target>(Rect{10, 10, 150, 80});
    void SetUp() override {
        uitest::UiTest::SetUp();
        left->setContentView(std::make_shared<View>(Rect{0, 0, 200, 100}));
        right->setContentView(std::make_shared<View>(Rect{0, 0, 200, 100}));
        left->contentView()->addSubview(source);
        right->contentView()->addSubview(target);
        target->registerForDraggedTypes({"com.example.thing"});
        left->orderFront();
        right->orderFront();
    }
    void TearDown() override {
        if (auto s = DraggingSession::current()) s->cancel();
        uitest::UiTest::TearDown();
    }
    // From the source into the other window's target (window coordinates of `left`).
    void dragAcross() { interact::drag(*left, {25, 25}, {25 + 300 + 40, 25 + 20}, 6); }
};

TEST_F(Dragging, ADropInAnotherWindowReachesItsTarget) {
    dragAcross();
    EXPECT_EQ(target->heard, (std::vector<std::string>{"entered", "perform x"}));
    EXPECT_EQ(*source->heard, (std::vector<std::string>{"begin", "end 16"})) << "no mouse-up after a drag";
    EXPECT_FALSE(DraggingSession::current());
}

TEST_F(Dragging, OtherTypesAndRefusedOperationsAreNoDrop) {
    source->type = "com.example.other";
    dragAcross();
    EXPECT_TRUE(target->heard.empty()) << "not registered for that type";
    EXPECT_EQ(source->heard->back(), "end 0");

    source->type = "com.example.thing";
    source->heard->clear();
    target->answer = dragOperation::copy; // the source allows moves only
    dragAcross();
    EXPECT_EQ(target->heard, (std::vector<std::string>{"entered", "exited"}));
    EXPECT_EQ(*source->heard, (std::vector<std::string>{"begin", "end 0"}));
}

TEST_F(Dragging, TheSourceHearsTheEndAfterItsWindowIsGone) {
    interact::press(*left, {25, 25});
    interact::dragTo(*left, {60, 25});
    ASSERT_TRUE(DraggingSession::current());
    std::weak_ptr<Source> weak = source;
    source->removeFromSuperview();
    auto heard = source->heard;
    source.reset();
    left->close();
    left.reset();
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(*heard, std::vector<std::string>{"begin"});
    interact::key(keycode::escape, "\x1b");
    EXPECT_FALSE(DraggingSession::current());
    EXPECT_TRUE(weak.expired()) << "released once it heard the end";
    EXPECT_EQ(*heard, (std::vector<std::string>{"begin", "end 0"}));
}

} // namespace
