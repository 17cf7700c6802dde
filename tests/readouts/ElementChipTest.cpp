// The element chip: its spoken texts, its key mapping, what each key does
// with and without permission (spoken before the callback runs, refusals
// signalled), its buttons and tool tips, and finding a chip again by its key.
#include <gtest/gtest.h>

#include "Orvelline/panels/Refusal.hpp"
#include "Orvelline/readouts/ElementChip.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/panels/PanelsTestSupport.hpp"

using namespace orv;
using platform::ui::Event;
using platform::ui::EventType;
namespace feedback = platform::ui::feedback;
namespace keycode = platform::ui::keycode;
using Key = ElementChip::KeyAction;

namespace {

constexpr uint64_t kCommand = platform::ui::modifier::command;
constexpr int kForwardDelete = 117;

class ElementChipTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        paneltest::PanelsTest::SetUp();
        window = platform::ui::Window::make({100, 100, 400, 120});
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        (void)platform::Defaults::standard().remove(Refusal::soundKey);
        window->close();
        window.reset();
        paneltest::PanelsTest::TearDown();
    }
    // A chip in the window, recording which callback ran and what had been
    // spoken by then.
    std::shared_ptr<ElementChip> chip(bool canLeft, bool canRight, bool canRemove, int index, int total) {
        auto c = std::make_shared<ElementChip>(platform::Rect{10, 10, 0, 26});
        c->configure(BarElement::percent, canLeft, canRight, canRemove, index, total);
        c->onLeft = [this] { ran("left"); };
        c->onRight = [this] { ran("right"); };
        c->onRemove = [this] { ran("remove"); };
        window->contentView()->addSubview(c);
        return c;
    }
    void ran(const std::string& what) {
        calls.push_back(what);
        spokenBefore.push_back(feedback::recorded().empty() ? "" : feedback::recorded().back());
    }
    std::shared_ptr<platform::ui::Window> window;
    std::vector<std::string> calls;
    std::vector<std::string> spokenBefore;
};

TEST(ElementChipTexts, SayWhichElementWhereItSitsAndWhatIsLeft) {
    EXPECT_EQ(ElementChip::axLabel("percentage", 1, 4), "percentage, element 2 of 4");
    EXPECT_EQ(ElementChip::moveAnnouncement("percentage", 0, 4), "percentage moved to position 1 of 4");
    EXPECT_EQ(ElementChip::moveAnnouncement("Time", 11, 12), "Time moved to position 12 of 12");
    EXPECT_EQ(ElementChip::removeAnnouncement("percentage", 3), "percentage removed. 3 elements left.");
    EXPECT_EQ(ElementChip::removeAnnouncement("time", 1), "time removed. 1 element left.");
    EXPECT_EQ(ElementChip::removeAnnouncement("time", 0), "time removed. 0 elements left.");
    for (int total : {1, 3}) {
        EXPECT_EQ(ElementChip::refusalAnnouncement("icon", Key::left, total), "icon is already first");
        EXPECT_EQ(ElementChip::refusalAnnouncement("icon", Key::right, total), "icon is already last");
        EXPECT_EQ(ElementChip::refusalAnnouncement("icon", Key::remove, total),
                  "An item has to show something, so icon cannot be removed");
    }
}

TEST(ElementChipTexts, OnlyCommandArrowsMoveAndBothDeletesRemove) {
    struct Case {
        uint16_t key;
        bool command;
        std::optional<Key> want;
    };
    const Case cases[] = {
        {keycode::deleteBackward, false, Key::remove}, {keycode::deleteBackward, true, Key::remove},
        {kForwardDelete, false, Key::remove},          {kForwardDelete, true, Key::remove},
        {keycode::leftArrow, true, Key::left},         {keycode::leftArrow, false, std::nullopt},
        {keycode::rightArrow, true, Key::right},       {keycode::rightArrow, false, std::nullopt},
        {keycode::upArrow, true, std::nullopt},        {0, true, std::nullopt}, // Command-A
        {keycode::tab, false, std::nullopt},           {keycode::returnKey, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ElementChip::action(c.key, c.command), c.want) << c.key << " " << c.command;
}

TEST_F(ElementChipTest, KeysSpeakBeforeTheCallbackAndRefusalsSignalInstead) {
    struct Case {
        const char* name;
        bool canLeft, canRight, canRemove;
        int key;
        uint64_t mods;
        const char* call;   // the callback that runs, or none
        const char* spoken; // the announcement
    };
    const Case cases[] = {
        {"move left", true, true, true, keycode::leftArrow, kCommand, "left", "Percentage moved to position 1 of 4"},
        {"move right", true, true, true, keycode::rightArrow, kCommand, "right",
         "Percentage moved to position 3 of 4"},
        {"delete", true, true, true, keycode::deleteBackward, 0, "remove", "Percentage removed. 3 elements left."},
        {"forward delete with Command", true, true, true, kForwardDelete, kCommand, "remove",
         "Percentage removed. 3 elements left."},
        {"first", false, true, true, keycode::leftArrow, kCommand, nullptr, "Percentage is already first"},
        {"last", true, false, true, keycode::rightArrow, kCommand, nullptr, "Percentage is already last"},
        {"only", false, false, false, keycode::deleteBackward, 0, nullptr,
         "An item has to show something, so Percentage cannot be removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feedback::resetForTests();
        calls.clear();
        spokenBefore.clear();
        auto subject = chip(c.canLeft, c.canRight, c.canRemove, 1, 4);
        ASSERT_TRUE(window->makeFirstResponder(subject.get()));
        auto e = Event::key(EventType::KeyDown, c.key, "", window, c.mods);
        EXPECT_TRUE(subject->keyDown(e));
        EXPECT_EQ(feedback::recorded().front(), std::string("announce ") + c.spoken);
        EXPECT_EQ(feedback::announcementCount(), 1);
        if (c.call) {
            EXPECT_EQ(calls, std::vector<std::string>{c.call});
            EXPECT_EQ(spokenBefore, std::vector<std::string>{std::string("announce ") + c.spoken});
            EXPECT_EQ(feedback::hapticCount(), 0);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(feedback::hapticCount(), 1);
        }
        EXPECT_EQ(feedback::beepCount(), 0); // alert sounds are off
        subject->removeFromSuperview();
    }
}

TEST_F(ElementChipTest, ARefusalBeepsOnlyWithAlertSoundsOnAndOtherKeysPassOn) {
    auto subject = chip(false, false, false, 0, 1);
    ASSERT_TRUE(window->makeFirstResponder(subject.get()));
    ASSERT_TRUE(platform::Defaults::standard().set(Refusal::soundKey, true));
    subject->keyDown(Event::key(EventType::KeyDown, keycode::deleteBackward, "", window));
    EXPECT_EQ(feedback::beepCount(), 1);

    // Plain arrows and Command-A reach the normal key handling, untouched.
    feedback::resetForTests();
    int passedOn = 0;
    window->contentView()->onKeyDown = [&](platform::ui::View&, const Event&) { return ++passedOn, true; };
    auto other = chip(true, true, true, 1, 3);
    ASSERT_TRUE(window->makeFirstResponder(other.get()));
    for (auto [code, mods] : {std::pair{keycode::leftArrow, uint64_t(0)}, {keycode::rightArrow, 0}, {0, kCommand}}) {
        auto e = Event::key(EventType::KeyDown, code, code == 0 ? "a" : "", nullptr, mods);
        platform::ui::Application::shared().sendEvent(e);
    }
    EXPECT_EQ(passedOn, 3);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(feedback::recorded().empty());
    // Through the window, Command-Right reaches the chip past the key equivalents.
    platform::ui::Application::shared().sendEvent(Event::key(EventType::KeyDown, keycode::rightArrow, "", nullptr, kCommand));
    EXPECT_EQ(calls, std::vector<std::string>{"right"});
}

TEST_F(ElementChipTest, ButtonsFollowThePermissionsAndTheLastOneNamesTheSwitch) {
    auto middle = chip(true, true, true, 1, 3);
    const auto* title = middle->findView<platform::ui::TextField>("chip.title");
    ASSERT_TRUE(title);
    const double w = title->frame().size.width;
    EXPECT_EQ(title->frame(), (platform::Rect{24, 5, w, 16}));
    EXPECT_EQ(middle->frame(), (platform::Rect{10, 10, w + 68, 26}));
    EXPECT_EQ(middle->accessibilityLabel(), "Percentage, element 2 of 3");
    EXPECT_EQ(middle->accessibilityHelp(), "Command-Left and Command-Right move it; Delete takes it out.");
    auto* left = middle->findView<platform::ui::Button>("chip.left");
    auto* right = middle->findView<platform::ui::Button>("chip.right");
    auto* remove = middle->findView<platform::ui::Button>("chip.remove");
    ASSERT_TRUE(left && right && remove);
    EXPECT_EQ(left->frame(), (platform::Rect{6, 4, 16, 18}));
    EXPECT_EQ(right->frame(), (platform::Rect{w + 28, 4, 16, 18}));
    EXPECT_EQ(remove->frame(), (platform::Rect{w + 46, 4, 16, 18}));
    EXPECT_EQ(left->accessibilityLabel(), "Move Percentage left");
    EXPECT_EQ(right->accessibilityLabel(), "Move Percentage right");
    EXPECT_EQ(remove->accessibilityLabel(), "Remove Percentage");
    EXPECT_EQ(remove->toolTip(), "Take percentage out of the menu bar item");

    // The buttons speak and call back like the keys.
    right->performClick();
    remove->performClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"right", "remove"}));
    EXPECT_EQ(spokenBefore, (std::vector<std::string>{"announce Percentage moved to position 3 of 3",
                                                      "announce Percentage removed. 2 elements left."}));

    auto only = chip(false, false, false, 0, 1);
    for (const char* id : {"chip.left", "chip.right", "chip.remove"})
        EXPECT_FALSE(only->findView<platform::ui::Button>(id)->isEnabled()) << id;
    auto* last = only->findView<platform::ui::Button>("chip.remove");
    EXPECT_EQ(last->accessibilityLabel(), "Percentage cannot be removed; an item has to show something");
    EXPECT_EQ(last->toolTip(), "An item has to show something. Turn \"Show battery in the menu bar\" off instead.");
    EXPECT_EQ(last->contentTintColor()->catalogName(), platform::Color::tertiaryLabel().catalogName());

    // A readout element names its own module's switch; configuring again replaces the subviews.
    only->configure(ElementSpec{"cpu", "Processor", "How busy"}, false, false, false, "Show metrics in the menu bar");
    EXPECT_EQ(only->subviews().size(), 4u);
    EXPECT_EQ(only->findView<platform::ui::Button>("chip.remove")->toolTip(),
              "An item has to show something. Turn \"Show metrics in the menu bar\" off instead.");
    EXPECT_EQ(only->accessibilityLabel(), "Processor, element 1 of 1");
}

TEST_F(ElementChipTest, RestoreFocusFindsTheKeyOnlyInAWindow) {
    auto a = chip(false, true, true, 0, 2);
    auto b = chip(true, false, true, 1, 2);
    a->focusKey = "draining#0";
    b->focusKey = "draining#1";
    ASSERT_TRUE(window->makeFirstResponder(a.get()));
    EXPECT_FALSE(ElementChip::restoreFocus("draining#7", *window->contentView()));
    EXPECT_FALSE(ElementChip::restoreFocus("draining#", *window->contentView()));
    EXPECT_EQ(window->firstResponder(), a.get());
    EXPECT_TRUE(ElementChip::restoreFocus("draining#1", *window->contentView()));
    EXPECT_EQ(window->firstResponder(), b.get());
    EXPECT_TRUE(ElementChip::restoreFocus("draining#0", *a)); // the view itself counts

    auto loose = std::make_shared<ElementChip>();
    loose->focusKey = "charging#0";
    EXPECT_FALSE(ElementChip::restoreFocus("charging#0", *loose));
    EXPECT_EQ(window->firstResponder(), a.get());
}

TEST_F(ElementChipTest, TheFocusRingShowsOnlyWhileTheChipHasTheKeyboard) {
    auto subject = chip(true, true, true, 1, 3);
    auto plain = subject->renderBitmap(2);
    ASSERT_TRUE(window->makeFirstResponder(subject.get()));
    EXPECT_TRUE(subject->needsDisplay());
    auto focused = subject->renderBitmap(2);
    ASSERT_TRUE(plain && focused);
    EXPECT_NE(plain->pixels().at(4, 26), focused->pixels().at(4, 26)); // on the ring, left edge
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    auto again = subject->renderBitmap(2);
    EXPECT_EQ(plain->pixels().at(4, 26), again->pixels().at(4, 26));
}

} // namespace
