// Action values, the action list's keyboard and pointer, the drill-down and
// the menu button that runs an action only after its popup closed.
#include "MenuKitTestSupport.hpp"

#include "QVMenuKit/ActionMenu.hpp"

using namespace kittest;
using namespace orv;

namespace {

QVMenuAction act(const std::string& title, bool disabled = false, std::function<void()> f = [] {}) {
    return QVMenuAction(title, std::nullopt, std::nullopt, false, disabled, std::nullopt, std::nullopt, std::move(f));
}

TEST(MenuValues, IdentityRunnableAndRunAfterClose) {
    EXPECT_EQ(act("Copy").id, "Copy");
    EXPECT_EQ(QVMenuSection({QVMenuAction("x", std::string("a")), QVMenuAction("y", std::string("b"))}).id(), "a|b");
    EXPECT_EQ(QVMenuSection({}).id(), "");
    EXPECT_EQ(QVMenuSection({act("a")}, std::string("Head")).id(), "Head");

    std::vector<QVMenuSection> s{QVMenuSection({act("a"), act("b", true)}),
                                 QVMenuSection({QVMenuAction("c", std::nullopt, std::nullopt, false, false, std::nullopt,
                                                             std::vector<QVMenuSection>{QVMenuSection({act("inner")})})})};
    std::vector<std::string> ids;
    for (auto& a : qvRunnable(s)) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));

    int runs = 0;
    QVRunAfterClose holder;
    holder.run(); // empty: nothing
    holder.action = [&] { ++runs; };
    holder.run();
    holder.run();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(holder.action);
}

struct ListHarness {
    std::vector<std::string> ran;
    int cancels = 0;
    std::shared_ptr<QVActionList> list;
    ListHarness(Window& parent, std::vector<QVMenuSection> sections) {
        list = std::make_shared<QVActionList>(
            std::move(sections), false, [this](const QVMenuAction& a) { ran.push_back(a.title); },
            [this] { ++cancels; });
        list->setFrame(Rect(20, 20, 260, list->intrinsicContentSize().height));
        parent.contentView()->addSubview(list);
        parent.contentView()->layoutSubtreeIfNeeded();
    }
    Point rowPoint(const std::string& title) const {
        for (auto& l : list->lines(list->bounds().width()))
            if (l.kind == QVActionList::Line::Row && list->actionAt(l).title == title) {
                Rect r = list->convertRectToScreen(Rect(30, l.top, 10, l.height));
                return {r.midX(), r.midY()};
            }
        ADD_FAILURE() << "no row " << title;
        return {};
    }
};

using Actions = KitTest;

TEST_F(Actions, KeyboardSkipsDisabledStopsAtTheEndsAndRunsTheLitRow) {
    ListHarness h(*parent, {QVMenuSection({act("One"), act("Off", true)}, std::string("Head")),
                            QVMenuSection({act("Two"), act("Three")})});
    EXPECT_EQ(parent->firstResponder(), h.list.get()); // focus taken when shown
    key(keycode::upArrow); // nothing lit: Up lights the last
    EXPECT_EQ(h.list->highlighted(), "Three");
    key(keycode::downArrow); // stops at the end
    EXPECT_EQ(h.list->highlighted(), "Three");
    key(keycode::home);
    EXPECT_EQ(h.list->highlighted(), "One");
    key(keycode::downArrow); // skips the disabled row
    EXPECT_EQ(h.list->highlighted(), "Two");
    key(keycode::leftArrow); // not handled, no change
    key(0, "t");             // no type-ahead
    EXPECT_EQ(h.list->highlighted(), "Two");
    key(keycode::returnKey);
    EXPECT_EQ(h.ran, std::vector<std::string>{"Two"});
    key(keycode::escape);
    EXPECT_EQ(h.cancels, 1);
    EXPECT_EQ(h.ran.size(), 1u);
}

TEST_F(Actions, AllDisabledClearsTheHighlightAndReturnDoesNothing) {
    ListHarness h(*parent, {QVMenuSection({act("A", true), act("B", true)})});
    h.list->setHighlighted(std::string("A"));
    key(keycode::end);
    EXPECT_FALSE(h.list->highlighted());
    key(keycode::returnKey);
    EXPECT_TRUE(h.ran.empty());
}

TEST_F(Actions, PointerLightsEnabledRowsAndTheLastOneStaysLit) {
    ListHarness h(*parent, {QVMenuSection({act("One"), act("Off", true), act("Two")})});
    hover(h.rowPoint("Two"));
    EXPECT_EQ(h.list->highlighted(), "Two");
    hover(h.rowPoint("Off")); // disabled: not lit
    EXPECT_EQ(h.list->highlighted(), "Two");
    hover({5, 5}); // left the list
    EXPECT_EQ(h.list->highlighted(), "Two");
    click(h.rowPoint("Off"));
    EXPECT_TRUE(h.ran.empty());
    click(h.rowPoint("One"));
    EXPECT_EQ(h.ran, std::vector<std::string>{"One"});
    key(keycode::returnKey); // the pointer lit One
    EXPECT_EQ(h.ran, (std::vector<std::string>{"One", "One"}));
}

TEST_F(Actions, SeparatorsHeadersAndSharedIds) {
    ListHarness h(*parent, {QVMenuSection({act("Same"), act("Same")}), QVMenuSection({act("X")}, std::string("T")),
                            QVMenuSection({act("Y")})});
    int separators = 0, headers = 0;
    auto lines = h.list->lines(260);
    for (auto& l : lines) {
        separators += l.kind == QVActionList::Line::Separator;
        headers += l.kind == QVActionList::Line::Header;
    }
    EXPECT_EQ(separators, 2);
    EXPECT_EQ(headers, 1);
    EXPECT_NE(lines.front().kind, QVActionList::Line::Separator);
    h.list->setHighlighted(std::string("Same"));
    int lit = 0;
    for (auto& l : lines)
        if (l.kind == QVActionList::Line::Row && h.list->isLit(h.list->actionAt(l))) ++lit;
    EXPECT_EQ(lit, 2);
    key(keycode::returnKey);
    EXPECT_EQ(h.ran, std::vector<std::string>{"Same"});
}

// The rows as `simmac menu` lists them: a separator between sections, the
// disabled ones marked; a pick by title runs like a click, a disabled or
// unknown title runs nothing, a dismissal cancels.
TEST_F(Actions, TheRowsReadAsAMenuAndAPickByTitleRunsTheRow) {
    ListHarness h(*parent, {QVMenuSection({act("One"), act("Off", true)}, std::string("Head")),
                            QVMenuSection({act("Two")})});
    std::vector<std::string> rows;
    for (const auto& r : h.list->menuRows()) rows.push_back(r.title + (r.enabled ? "" : " (disabled)"));
    EXPECT_EQ(rows, (std::vector<std::string>{"One", "Off (disabled)", "-", "Two"}));
    EXPECT_FALSE(h.list->pickMenuRow("Off"));
    EXPECT_FALSE(h.list->pickMenuRow("Nope"));
    EXPECT_TRUE(h.list->pickMenuRow("Two"));
    EXPECT_EQ(h.ran, std::vector<std::string>{"Two"});
    h.list->dismissMenu();
    EXPECT_EQ(h.cancels, 1);
}

TEST_F(Actions, PreviewHighlightLightsByTitleEvenWhenDisabled) {
    QVActionList list({QVMenuSection({act("Move", true), act("Other")})}, false, nullptr, nullptr, std::string("Move"));
    EXPECT_TRUE(list.isLit(list.sections[0].actions[0]));
    EXPECT_FALSE(list.isLit(list.sections[0].actions[1]));
    QVActionList danger({QVMenuSection({QVMenuAction("Erase", std::nullopt, std::nullopt, true)})}, false, nullptr,
                        nullptr);
    ASSERT_EQ(danger.accessibilityRows().size(), 1u);
    EXPECT_EQ(danger.accessibilityRows()[0].label, "Erase");
    EXPECT_EQ(danger.accessibilityRows()[0].hint, "Destructive");
}

TEST_F(Actions, DrillDownOpensSubmenusAndOnlyBackGoesBack) {
    std::vector<std::string> ran;
    int cancels = 0;
    auto sub = std::vector<QVMenuSection>{QVMenuSection({act("Leaf")})};
    auto drill = std::make_shared<QVActionDrill>(
        std::vector<QVMenuSection>{QVMenuSection({QVMenuAction("More", std::nullopt, std::nullopt, false, false,
                                                               std::nullopt, sub),
                                                  QVMenuAction("Empty", std::nullopt, std::nullopt, false, false,
                                                               std::nullopt, std::vector<QVMenuSection>{})})},
        [&](const QVMenuAction& a) { ran.push_back(a.title); }, [&] { ++cancels; });
    drill->setFrame(Rect(20, 20, 300, 300));
    parent->contentView()->addSubview(drill);
    parent->contentView()->layoutSubtreeIfNeeded();
    key(keycode::downArrow);
    key(keycode::returnKey); // a submenu opens; nothing runs
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(drill->stack().size(), 1u);
    EXPECT_EQ(drill->levelID(), "More");
    EXPECT_FALSE(drill->list()->highlighted()); // a fresh level
    EXPECT_EQ(parent->firstResponder(), drill->list());
    key(keycode::escape); // cancels, does not go back
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(drill->stack().size(), 1u);
    key(keycode::downArrow);
    key(keycode::returnKey);
    EXPECT_EQ(ran, std::vector<std::string>{"Leaf"});
    // The Back row: a button element of its own.
    ASSERT_TRUE(drill->backRow());
    EXPECT_EQ(drill->backRow()->accessibilityRole(), "AXButton");
    EXPECT_EQ(drill->backRow()->accessibilityLabel(), "Back from More");
    EXPECT_EQ(drill->backRow()->frame().height(), QVActionDrill::backHeight);
    const Rect back = drill->convertRectToScreen(Rect(40, 10, 10, 10));
    click({back.midX(), back.midY()});
    EXPECT_TRUE(drill->stack().empty());
    EXPECT_FALSE(drill->backRow());
    // An empty submenu opens a level with only the Back row.
    key(keycode::end);
    key(keycode::returnKey);
    EXPECT_EQ(drill->levelID(), "Empty");
    EXPECT_TRUE(drill->list()->runnable().empty());
}

struct MenuHarness {
    std::vector<std::string> ran;
    bool parentKeyWhenRun = false;
    std::shared_ptr<QVActionMenu> menu;
    MenuHarness(std::shared_ptr<Window> parent, std::vector<QVMenuSection> sections) {
        auto label = std::make_shared<View>(Rect{});
        menu = std::make_shared<QVActionMenu>("More", std::move(sections), label);
        menu->setFrame(Rect(30, 300, 120, 30));
        parent->contentView()->addSubview(menu);
        parent->contentView()->layoutSubtreeIfNeeded();
    }
    std::function<void()> recorder(std::shared_ptr<Window> parent, const std::string& name) {
        return [this, parent, name] {
            ran.push_back(name);
            parentKeyWhenRun = parent->isKey() && !QVPopupPresenter::shared().panel();
        };
    }
};

TEST_F(Actions, MenuRunsTheChosenActionOnlyAfterADismissedClose) {
    MenuHarness h(parent, {});
    h.menu->sections = {QVMenuSection({QVMenuAction("Go", std::nullopt, std::nullopt, false, false, std::nullopt,
                                                    std::nullopt, h.recorder(parent, "Go")),
                                       QVMenuAction("Sub", std::nullopt, std::nullopt, false, false, std::nullopt,
                                                    std::vector<QVMenuSection>{}, h.recorder(parent, "Sub"))})};
    click(centre(*h.menu));
    ASSERT_TRUE(h.menu->isOpen());
    auto* list = dynamic_cast<QVActionList*>(QVPopupPresenter::shared().contentView());
    ASSERT_TRUE(list);
    EXPECT_GE(QVPopupPresenter::shared().panel()->frame().width(), 220);
    key(keycode::downArrow);
    key(keycode::returnKey);
    EXPECT_EQ(h.ran, std::vector<std::string>{"Go"});
    EXPECT_TRUE(h.parentKeyWhenRun);
    EXPECT_FALSE(h.menu->isOpen());
    EXPECT_FALSE(h.menu->hasPending());

    // A row with a submenu runs its own action here.
    click(centre(*h.menu));
    key(keycode::end);
    key(keycode::returnKey);
    EXPECT_EQ(h.ran, (std::vector<std::string>{"Go", "Sub"}));

    // Escape closes and runs nothing.
    click(centre(*h.menu));
    key(keycode::escape);
    EXPECT_FALSE(h.menu->isOpen());
    EXPECT_EQ(h.ran.size(), 2u);
}

TEST_F(Actions, MenuDropsTheActionForEveryOtherCloseReason) {
    MenuHarness h(parent, {});
    h.menu->sections = {QVMenuSection({QVMenuAction("Go", std::nullopt, std::nullopt, false, false, std::nullopt,
                                                    std::nullopt, h.recorder(parent, "Go"))})};
    for (QVPopupClose reason : {QVPopupClose::outside, QVPopupClose::ownField, QVPopupClose::replaced,
                                QVPopupClose::parentClosed}) {
        h.menu->setOpen(true);
        // A chosen action waiting when the popup closes for another reason.
        h.menu->pendingAction().action = h.recorder(parent, "Waiting");
        ASSERT_TRUE(h.menu->hasPending());
        h.menu->closed(reason);
        EXPECT_FALSE(h.menu->isOpen());
        EXPECT_FALSE(h.menu->hasPending());
    }
    QVPopupPresenter::shared().resetForTests();
    EXPECT_TRUE(h.ran.empty());
    // Control: the same slot runs on a dismissed close.
    h.menu->pendingAction().action = h.recorder(parent, "Waiting");
    h.menu->closed(QVPopupClose::dismissed);
    EXPECT_EQ(h.ran, std::vector<std::string>{"Waiting"});
    h.ran.clear();

    // Outside click while open: closed, nothing runs.
    auto other = std::make_shared<View>(Rect(300, 50, 100, 40));
    parent->contentView()->addSubview(other);
    Clock::advance(1);
    click(centre(*h.menu));
    ASSERT_TRUE(h.menu->isOpen());
    click(centre(*other));
    EXPECT_FALSE(h.menu->isOpen());
    // Parent closing with the menu open: closed, nothing runs.
    click(centre(*h.menu));
    ASSERT_TRUE(h.menu->isOpen());
    parent->close();
    EXPECT_FALSE(h.menu->isOpen());
    EXPECT_TRUE(h.ran.empty());
}

TEST_F(Actions, PressOnTheOpenButtonClosesAndTheTapIsSwallowedForHalfASecond) {
    MenuHarness h(parent, {QVMenuSection({act("Go")})});
    click(centre(*h.menu));
    ASSERT_TRUE(h.menu->isOpen());
    click(centre(*h.menu)); // ownField close, then the release finds the swallow
    EXPECT_FALSE(h.menu->isOpen());
    EXPECT_FALSE(h.menu->swallowsTap());
    click(centre(*h.menu)); // a later press opens again
    EXPECT_TRUE(h.menu->isOpen());

    // A press held past 0.5 s: its release opens the menu again.
    auto& app = Application::shared();
    app.sendEvent(Event::mouse(EventType::LeftMouseDown, centre(*h.menu)));
    EXPECT_FALSE(h.menu->isOpen());
    EXPECT_TRUE(h.menu->swallowsTap());
    Clock::advance(0.6);
    EXPECT_FALSE(h.menu->swallowsTap());
    app.sendEvent(Event::mouse(EventType::LeftMouseUp, centre(*h.menu)));
    EXPECT_TRUE(h.menu->isOpen());
}

// A menu taller than the room it gets (a long piece menu under a control
// low on the screen): every row stays reachable by the wheel, the keys and
// the scroll arrows, and a click lands on the row drawn under it.
TEST_F(Actions, AListTallerThanItsFrameScrollsToEveryRow) {
    std::vector<QVMenuAction> many;
    for (int i = 1; i <= 21; ++i) many.push_back(act("Piece " + std::to_string(i)));
    ListHarness h(*parent, {QVMenuSection(std::move(many))});
    h.list->setFrame(Rect(20, 20, 260, 200));
    parent->contentView()->layoutSubtreeIfNeeded();
    const Rect box = h.list->convertRectToScreen(h.list->bounds());
    const Point nearTop{box.midX(), box.maxY() - 30}, nearBottom{box.midX(), box.minY() + 10};
    auto runAt = [&](Point p) {
        h.ran.clear();
        click(p);
        return h.ran.empty() ? std::string("nothing") : h.ran.front();
    };

    // The last row, lit by End, is scrolled into view where a click finds it.
    key(keycode::end);
    EXPECT_EQ(h.list->highlighted(), "Piece 21");
    EXPECT_EQ(runAt(nearBottom), "Piece 21");
    // Home brings the first back, under the same point as before.
    key(keycode::home);
    EXPECT_EQ(runAt(nearTop), "Piece 1");
    // Down to the last row by the arrow key: each lit row comes into view.
    for (int i = 0; i < 21; ++i) key(keycode::downArrow);
    EXPECT_EQ(h.list->highlighted(), "Piece 21");
    EXPECT_EQ(runAt(nearBottom), "Piece 21");

    // The wheel: a scroll up moves the rows back to the first.
    key(keycode::home);
    Application::shared().sendEvent(Event::scroll(centre(*h.list), 0, -2000));
    EXPECT_EQ(runAt(nearBottom), "Piece 21");
    Application::shared().sendEvent(Event::scroll(centre(*h.list), 0, 2000));
    EXPECT_EQ(runAt(nearTop), "Piece 1");

    // The arrow at the bottom runs nothing and moves the rows on.
    EXPECT_EQ(runAt(nearBottom), "nothing");
    EXPECT_NE(runAt(nearTop), "Piece 1");
}

// A list scrolled to its middle draws both arrows: the one above as plainly
// as the one below.
TEST_F(Actions, AScrolledListDrawsItsArrowAboveAndBelow) {
    std::vector<QVMenuAction> many;
    for (int i = 1; i <= 21; ++i) many.push_back(act("Piece " + std::to_string(i)));
    ListHarness h(*parent, {QVMenuSection(std::move(many))});
    h.list->setFrame(Rect(20, 20, 260, 200));
    parent->contentView()->layoutSubtreeIfNeeded();
    h.list->scrollTo(h.list->maxScrollOffset() / 2);
    ASSERT_TRUE(h.list->showsArrowAbove() && h.list->showsArrowBelow());
    const auto bitmap = h.list->renderBitmap(2);
    ASSERT_TRUE(bitmap);
    const auto px = bitmap->pixels();
    // Pixels of a strip unlike its own left edge's: the arrow's ink.
    const auto ink = [&](int top) {
        int n = 0;
        const int rows = int(QVActionList::arrowHeight * 2);
        for (int y = top; y < top + rows; ++y)
            for (int x = 0; x < px.width; ++x) n += px.at(x, y) != px.at(0, y);
        return n;
    };
    const int above = ink(0), below = ink(px.height - int(QVActionList::arrowHeight * 2));
    EXPECT_GT(below, 20);
    EXPECT_GT(above, below / 2) << "the arrow above is drawn (" << above << " pixels, below " << below << ")";
}

// The arrows never sit beside a cut row: at every offset the band just
// inside each strip is bare, the row it would cut left out whole.
TEST_F(Actions, NoRowShowsCutBesideTheScrollArrows) {
    std::vector<QVMenuAction> many;
    for (int i = 1; i <= 21; ++i) many.push_back(act("Piece " + std::to_string(i)));
    ListHarness h(*parent, {QVMenuSection(std::move(many))});
    h.list->setFrame(Rect(20, 20, 260, 200));
    parent->contentView()->layoutSubtreeIfNeeded();
    const int strip = int(QVActionList::arrowHeight * 2);
    for (double offset = 1; offset < h.list->maxScrollOffset(); offset += 3) {
        h.list->scrollTo(offset);
        ASSERT_TRUE(h.list->showsArrowAbove() && h.list->showsArrowBelow());
        const auto bitmap = h.list->renderBitmap(2);
        ASSERT_TRUE(bitmap);
        const auto px = bitmap->pixels();
        const auto inked = [&](int top) {
            for (int y = top; y < top + 3; ++y)
                for (int x = 0; x < px.width; ++x)
                    if (px.at(x, y) != px.at(0, y)) return true;
            return false;
        };
        EXPECT_FALSE(inked(strip)) << "a row shows cut under the arrow above at offset " << offset;
        EXPECT_FALSE(inked(px.height - strip - 3)) << "a row shows cut over the arrow below at offset " << offset;
    }
}

// A pane that rebuilds while its pop-up is open takes its controls out of
// the window: their popups close with them, never left taking picks for
// nothing.
TEST_F(Actions, APopupClosesWithTheControlThatOpenedIt) {
    MenuHarness h(parent, {QVMenuSection({act("Go")})});
    click(centre(*h.menu));
    ASSERT_TRUE(h.menu->isOpen());
    h.menu->removeFromSuperview();
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
    EXPECT_FALSE(h.menu->isOpen());
    EXPECT_TRUE(h.ran.empty());

    int selection = 0;
    auto picker = std::make_shared<QVMenuPicker<int>>(
        "Fruit", QVBinding<int>{[&] { return selection; }, [&](int v) { selection = v; }},
        std::vector<QVMenuOption<int>>{QVMenuOption<int>("Apple", 1), QVMenuOption<int>("Pear", 2)});
    picker->setFrame(Rect(30, 300, 180, 38));
    parent->contentView()->addSubview(picker);
    click(centre(*picker));
    ASSERT_TRUE(picker->isOpen());
    picker->removeFromSuperview();
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
    EXPECT_FALSE(picker->isOpen());
    // Gone altogether while open: the same.
    parent->contentView()->addSubview(picker);
    click(centre(*picker));
    ASSERT_TRUE(picker->isOpen());
    picker.reset();
    parent->contentView()->setSubviews({});
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
    EXPECT_EQ(selection, 0);
}

TEST_F(Actions, MenuWithoutAWindowOpensNothing) {
    auto menu = std::make_shared<QVActionMenu>("More", std::vector<QVMenuSection>{QVMenuSection({act("Go")})},
                                               std::make_shared<View>(Rect{}));
    menu->press();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_GT(menu->popupToken(), 0u);
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
}

} // namespace
