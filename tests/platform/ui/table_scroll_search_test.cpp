// The table of one column, the scroll view and the search field: rows
// stacked from the top, clicks and drags of rows and where a drop lands,
// the scroller and the wheel, and when the search field sends its action.
#include "UiTestSupport.hpp"

#include "platform/defaults/Preferences.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SearchField.hpp"
#include "platform/ui/SecureTextField.hpp"
#include "platform/ui/TableView.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr const char* kRowType = "com.example.row";

// Rows 0..n-1; every row but `fixed` drags; drops allowed "above" only.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int count = 4;
    int fixed = 0;
    std::vector<std::string> heard;
    int numberOfRows(TableView&) override { return count; }
    std::shared_ptr<View> viewForRow(TableView&, int row) override {
        auto v = std::make_shared<View>();
        v->setIdentifier("cell " + std::to_string(row));
        return v;
    }
    std::optional<PasteboardItem> pasteboardWriterForRow(TableView&, int row) override {
        if (row == fixed) return std::nullopt;
        PasteboardItem item;
        item.setString(std::to_string(row), kRowType);
        return item;
    }
    DragOperation validateDrop(TableView&, const DraggingInfo&, int row, TableDropOperation op) override {
        heard.push_back("validate " + std::to_string(row) + (op == TableDropOperation::above ? " above" : " on"));
        return op == TableDropOperation::above ? dragOperation::move : dragOperation::none;
    }
    bool acceptDrop(TableView&, const DraggingInfo& info, int row, TableDropOperation) override {
        heard.push_back("accept " + info.draggingPasteboard().string(kRowType).value_or("?") + " at " +
                        std::to_string(row));
        return true;
    }
};

class TableScrollSearch : public uitest::UiTest {
protected:
    std::shared_ptr<Window> window = Window::make({100, 100, 300, 300}, style::borderless);
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table = std::make_shared<TableView>();
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 50, 300, 250});
    std::vector<int> clicks;
    void SetUp() override {
        uitest::UiTest::SetUp();
        window->setContentView(std::make_shared<View>(Rect{0, 0, 300, 300}));
        table->dataSource = rows;
        table->delegate = rows;
        table->setRowHeight(40);
        table->registerForDraggedTypes({kRowType});
        table->setDraggingSourceOperationMask(dragOperation::move, true);
        table->action = [this](Control&) { clicks.push_back(table->clickedRow()); };
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        table->reloadData();
        window->orderFront();
        window->contentView()->layoutSubtreeIfNeeded();
    }
    void TearDown() override {
        if (auto s = DraggingSession::current()) s->cancel();
        uitest::UiTest::TearDown();
    }
};

TEST_F(TableScrollSearch, RowsStackFromTheTopAndAClickNamesItsRow) {
    EXPECT_EQ(table->frame().size, Size(300, 250)) << "it fills the clip below its rows";
    ASSERT_TRUE(table->viewAtRow(0));
    EXPECT_EQ(table->viewAtRow(0)->identifier(), "cell 0");
    // Row 0 is the top one in the window.
    const Rect top = table->rowView(0)->convertRectToWindow(table->rowView(0)->bounds());
    EXPECT_EQ(top, Rect(0, 300 - 40, 300, 40));
    EXPECT_FALSE(table->viewAtRow(4));

    ASSERT_TRUE(interact::clickRow(*table, 2));
    interact::clickAt(*window, {150, 60}); // under the last row, inside the scroll view
    EXPECT_EQ(clicks, (std::vector<int>{2, -1}));

    rows->count = 2;
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 2);
    EXPECT_FALSE(table->viewAtRow(2));
}

TEST_F(TableScrollSearch, DropsLandAboveOrOnARow) {
    struct Case {
        double y;
        int row;
        TableDropOperation op;
    } cases[] = {{1, 0, TableDropOperation::above},    {9, 0, TableDropOperation::above},
                 {20, 0, TableDropOperation::on},      {31, 1, TableDropOperation::above},
                 {95, 2, TableDropOperation::on},      {159, 4, TableDropOperation::above},
                 {400, 4, TableDropOperation::above}};
    for (const auto& c : cases) {
        const auto [row, op] = table->dropTarget({10, c.y});
        EXPECT_EQ(row, c.row) << c.y;
        EXPECT_EQ(op, c.op) << c.y;
    }
}

TEST_F(TableScrollSearch, ADraggedRowCarriesItsItemToTheValidatedGap) {
    ASSERT_TRUE(interact::dragRow(*table, 3, 1));
    ASSERT_FALSE(rows->heard.empty());
    EXPECT_EQ(rows->heard.back(), "accept 3 at 1");
    EXPECT_TRUE(clicks.empty()) << "a drag is no click";

    // Dropped on a row: refused, nothing accepted.
    rows->heard.clear();
    const Rect r1 = table->rectOfRow(1);
    interact::drag(*window, table->convertToWindow({r1.midX(), table->rectOfRow(3).midY()}),
                   table->convertToWindow({r1.midX(), r1.midY()}));
    ASSERT_FALSE(rows->heard.empty());
    EXPECT_EQ(rows->heard.back(), "validate 1 on");

    // A row without an item does not drag.
    rows->heard.clear();
    ASSERT_TRUE(interact::dragRow(*table, 0, 3));
    EXPECT_TRUE(rows->heard.empty());
    EXPECT_FALSE(DraggingSession::current());
}

TEST_F(TableScrollSearch, TheScrollerShowsOnlyForATallerDocumentAndTheWheelStaysInside) {
    EXPECT_FALSE(scroll->showsVerticalScroller()) << "no scroller asked for";
    scroll->setHasVerticalScroller(true);
    scroll->layoutSubtreeIfNeeded();
    EXPECT_FALSE(scroll->showsVerticalScroller()) << "160 of 250 shown";
    interact::scroll(*table, 0, -30);
    EXPECT_EQ(scroll->scrollOffset(), 0);

    rows->count = 10;
    table->reloadData();
    window->contentView()->layoutSubtreeIfNeeded();
    EXPECT_TRUE(scroll->showsVerticalScroller());
    EXPECT_TRUE(interact::scroll(*scroll, 0, -100));
    EXPECT_EQ(scroll->scrollOffset(), 100);
    EXPECT_TRUE(interact::scroll(*scroll, 0, -1000));
    EXPECT_EQ(scroll->scrollOffset(), 400 - 250) << "no further than the bottom";
    EXPECT_EQ(table->frame().origin.y, -150);

    scroll->setBorderType(BorderType::line);
    scroll->layoutSubtreeIfNeeded();
    EXPECT_EQ(scroll->clipRect(), Rect(1, 1, 298, 248));
    EXPECT_EQ(table->frame().width(), 298);
}

// "Show scroll bars: Always" gives legacy scrollers: while one shows it takes
// its width from the clip and the document; otherwise it floats over them.
TEST_F(TableScrollSearch, ALegacyScrollerTakesRoomWhileItShows) {
    EXPECT_EQ(ScrollView::preferredScrollerStyle(), ScrollerStyle::overlay) << "nothing set";
    EXPECT_EQ(scroll->scrollerStyle(), ScrollerStyle::overlay);
    ASSERT_TRUE(Preferences::setValue("AppleShowScrollBars", Value(std::string("Always")), Preferences::kGlobalDomain));
    EXPECT_EQ(ScrollView::preferredScrollerStyle(), ScrollerStyle::legacy);
    EXPECT_EQ(ScrollView().scrollerStyle(), ScrollerStyle::legacy) << "a scroll view made now follows it";
    ASSERT_TRUE(
        Preferences::setValue("AppleShowScrollBars", Value(std::string("WhenScrolling")), Preferences::kGlobalDomain));
    EXPECT_EQ(ScrollView::preferredScrollerStyle(), ScrollerStyle::overlay);

    scroll->setHasVerticalScroller(true);
    scroll->setScrollerStyle(ScrollerStyle::legacy);
    scroll->layoutSubtreeIfNeeded();
    EXPECT_EQ(scroll->clipRect().width(), 300) << "160 of 250 shown: no scroller, no room taken";
    rows->count = 10;
    table->reloadData();
    scroll->setNeedsLayout();
    scroll->layoutSubtreeIfNeeded();
    ASSERT_TRUE(scroll->showsVerticalScroller());
    EXPECT_EQ(scroll->clipRect(), Rect(0, 0, 300 - ScrollView::legacyScrollerWidth, 250));
    EXPECT_EQ(table->frame().width(), 300 - ScrollView::legacyScrollerWidth);
    scroll->setScrollerStyle(ScrollerStyle::overlay);
    scroll->layoutSubtreeIfNeeded();
    EXPECT_EQ(table->frame().width(), 300) << "an overlay scroller floats over the rows";
}

TEST_F(TableScrollSearch, TheSearchFieldSendsAfterAPauseOnReturnAndWhenCleared) {
    auto field = std::make_shared<SearchField>(Rect{0, 10, 300, 24});
    field->setPlaceholder("Find");
    std::vector<std::string> sent;
    field->action = [&](Control& c) { sent.push_back(static_cast<SearchField&>(c).text()); };
    window->contentView()->addSubview(field);

    ASSERT_TRUE(interact::typeInto(*field, "ab"));
    Clock::advance(SearchField::typingPause * 0.8);
    interact::type("c", window.get());
    Clock::advance(SearchField::typingPause * 0.8);
    EXPECT_TRUE(sent.empty()) << "still typing";
    Clock::advance(SearchField::typingPause * 0.3);
    EXPECT_EQ(sent, std::vector<std::string>{"abc"});

    interact::type("d\r", window.get());
    EXPECT_EQ(sent.back(), "abcd") << "Return sends at once";
    EXPECT_FALSE(field->isActionPending());

    field->setText("x");
    interact::key(keycode::deleteBackward, "", 0, window.get());
    EXPECT_EQ(sent.back(), "") << "emptied: at once";

    field->setText("typed in code");
    Clock::advance(1);
    EXPECT_EQ(sent.size(), 3u) << "code sends nothing";
    const Rect clear = field->clearButtonRect();
    interact::clickAt(*window, field->convertToWindow({clear.midX(), clear.midY()}));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(sent.size(), 4u);

    ASSERT_TRUE(interact::typeInto(*field, "q"));
    field->removeFromSuperview();
    field.reset();
    Clock::advance(1); // a pause running when the field goes sends nothing
    EXPECT_EQ(sent.size(), 4u);
}

TEST_F(TableScrollSearch, TheSecureFieldShowsBulletsAndAsksItsDelegateFirst) {
    auto field = std::make_shared<SecureTextField>(Rect{0, 10, 300, 24});
    field->setPlaceholder("Wi-Fi password");
    std::vector<std::string> heard;
    bool handles = true;
    field->action = [&](Control& c) { heard.push_back("action " + static_cast<SecureTextField&>(c).secureText()); };
    field->doCommand = [&](TextField&, const std::string& command) {
        heard.push_back(command);
        return handles;
    };
    window->contentView()->addSubview(field);

    ASSERT_TRUE(interact::typeInto(*field, "p\u00E4ss"));
    EXPECT_EQ(field->secureText(), "p\u00E4ss");
    EXPECT_EQ(field->text(), "\u2022\u2022\u2022\u2022") << "one bullet per character";
    EXPECT_EQ(field->accessibilityValue(), "");
    EXPECT_EQ(window->contentView()->findByLabel("p\u00E4ss"), nullptr) << "no walk of the tree finds the text";
    interact::key(keycode::deleteBackward, "", 0, window.get());
    EXPECT_EQ(field->secureText(), "p\u00E4s");

    interact::key(keycode::escape, "\x1b", 0, window.get());
    interact::type("\r", window.get());
    EXPECT_EQ(heard, (std::vector<std::string>{"cancelOperation:", "insertNewline:"})) << "a handled Return sends nothing";
    handles = false;
    interact::type("\r", window.get());
    EXPECT_EQ(heard.back(), "action p\u00E4s");

    field->setSecureText("");
    EXPECT_EQ(field->text(), "");
}

} // namespace
