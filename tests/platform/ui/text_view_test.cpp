// The multi-line text area: typing, line breaks, the caret and selection by
// keys and clicks, whole characters, its bound, the pasteboard; and the
// general pasteboard shared through the simulated Mac.
#include "UiTestSupport.hpp"

#include <sys/stat.h>

#include <fstream>

#include "platform/fs/Fs.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/TextView.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

class TextViews : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = Window::make({100, 100, 300, 200});
        auto scroll = TextView::scrollable({10, 10, 200, 60});
        area = TextView::in(*scroll);
        window->contentView()->addSubview(scroll);
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(window->makeFirstResponder(area.get()));
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }
    void type(const std::string& s) {
        Event e;
        e.type = EventType::KeyDown;
        e.characters = s;
        area->keyDown(e);
    }
    void key(int code, uint64_t flags = 0) {
        Event e;
        e.type = EventType::KeyDown;
        e.keyCode = code;
        e.modifierFlags = flags;
        area->keyDown(e);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TextView> area;
};

TEST_F(TextViews, TypingReturnAndDeletingWorkOnWholeCharacters) {
    int changes = 0;
    area->onTextChange = [&](TextView&) { ++changes; };
    type("h");
    type("é");
    key(keycode::returnKey);
    type("🙂");
    EXPECT_EQ(area->text(), "hé\n🙂");
    key(keycode::deleteBackward);
    EXPECT_EQ(area->text(), "hé\n");
    key(keycode::deleteBackward);
    key(keycode::deleteBackward);
    EXPECT_EQ(area->text(), "h");
    EXPECT_EQ(changes, 7);
    // Control characters never go in; broken bytes become U+FFFD.
    area->insertText(std::string("a\x01\x7f" "b\xff", 5));
    EXPECT_EQ(area->text(), "hab\xEF\xBF\xBD");
    EXPECT_EQ(area->accessibilityRole(), "AXTextArea");
    EXPECT_EQ(area->accessibilityValue(), area->text());
}

TEST_F(TextViews, TheCaretAndSelectionMoveByKeysAndClicks) {
    area->setText("one two\nthree");
    EXPECT_EQ(area->caret(), area->text().size());
    key(keycode::leftArrow, modifier::shift);
    key(keycode::leftArrow, modifier::shift);
    EXPECT_EQ(area->selectedText(), "ee");
    type("X");
    EXPECT_EQ(area->text(), "one two\nthrX");
    key(keycode::upArrow);
    EXPECT_LT(area->caret(), 8u) << "up moves to the first line";
    key(keycode::home);
    key(keycode::rightArrow, modifier::shift);
    key(keycode::rightArrow, modifier::shift);
    key(keycode::rightArrow, modifier::shift);
    EXPECT_EQ(area->selectedText(), "one");
    key(keycode::rightArrow);
    EXPECT_EQ(area->caret(), 3u) << "an arrow without Shift collapses to the selection's end";
    EXPECT_TRUE(area->performAction("selectAll:"));
    EXPECT_EQ(area->selectedText(), area->text());

    // A click at the start of the first line puts the caret there; a drag selects.
    window->makeFirstResponder(nullptr);
    Event down;
    down.type = EventType::LeftMouseDown;
    down.location = area->convertToWindow({1, 3});
    area->mouseDown(down);
    EXPECT_TRUE(area->isFirstResponder());
    EXPECT_EQ(area->caret(), 0u);
    Event drag = down;
    drag.type = EventType::LeftMouseDragged;
    drag.location = area->convertToWindow({190, 3});
    area->mouseDragged(drag);
    EXPECT_EQ(area->selectedText(), "one two");
}

TEST_F(TextViews, TheBoundCutsTypingAndPastingAtACharacterBoundary) {
    area->setMaximumLength(6);
    area->setText("abcdeé");
    EXPECT_EQ(area->text(), "abcde") << "é would not fit whole";
    type("f");
    type("g");
    EXPECT_EQ(area->text(), "abcdef");
    auto& board = Pasteboard::general();
    PasteboardItem item;
    item.setString("12\n34", Pasteboard::stringType);
    board.clearContents();
    board.writeItems({item});
    area->setSelection(0, 2);
    ASSERT_TRUE(area->performAction("paste:"));
    EXPECT_EQ(area->text(), "12cdef") << "a paste is cut at the bound";
    area->setSelection(0, 2);
    ASSERT_TRUE(area->performAction("copy:"));
    EXPECT_EQ(board.string(Pasteboard::stringType), "12");
    board.clearContents();
}

TEST_F(TextViews, TheGeneralPasteboardIsTheSimulatedMacs) {
    auto& board = Pasteboard::general();
    const int before = board.changeCount();
    PasteboardItem item;
    item.setString("FB-ABCD-EFGH", Pasteboard::stringType);
    board.clearContents();
    board.writeItems({item});
    EXPECT_EQ(board.changeCount(), before + 2);
    const std::string path = fs::join(fs::simmacRoot(), "pasteboard.json");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another process's copy is what this one reads.
    ASSERT_TRUE(fs::writeAtomic(path, R"({"changeCount":9,"items":[{"public.utf8-plain-text":"from elsewhere"}]})"));
    simstate::bumpGeneration(fs::simmacRoot(), "pasteboard.json");
    EXPECT_EQ(board.string(Pasteboard::stringType), "from elsewhere");
    EXPECT_EQ(board.changeCount(), 9);
    // The drag pasteboard stays in the process.
    EXPECT_FALSE(Pasteboard::drag().string(Pasteboard::stringType));
    board.clearContents();
    EXPECT_FALSE(board.string(Pasteboard::stringType));
}

} // namespace
