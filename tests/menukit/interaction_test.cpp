// The option list, the popup presenter and the menu picker driven through
// the view tree with pointer and key events.
#include "MenuKitTestSupport.hpp"

#include "platform/ui/Animation.hpp"

using namespace kittest;
using namespace orv;

namespace {

// A view that asks for a fixed size, as content does.
class Sized : public View {
public:
    explicit Sized(Size s) : want(s) {}
    Size want;
    Size intrinsicContentSize() const override { return want; }
};

const std::vector<std::string> kFruit{"Apple", "Avocado", "Banana", "Apricot", "Blueberry", "Cherry",
                                      "Date",  "Fig",     "Grape",  "Kiwi",    "Lemon",     "Mango"};

struct PickerHarness {
    int selection = 0;
    int writes = 0;
    std::shared_ptr<QVMenuPicker<int>> picker;
    PickerHarness(Window& parent, std::vector<QVMenuOption<int>> options, int initial = 0) : selection(initial) {
        picker = std::make_shared<QVMenuPicker<int>>(
            "Fruit", QVBinding<int>{[this] { return selection; }, [this](int v) {
                                        selection = v;
                                        ++writes;
                                    }},
            std::move(options));
        picker->setFrame(Rect(30, 300, 180, 38));
        parent.contentView()->addSubview(picker);
    }
};

using Picker = KitTest;
using List = KitTest;
using Presenter = KitTest;

TEST_F(Picker, OpensBesideItselfMovesAndPicksWithKeys) {
    PickerHarness h(*parent, numbered({"Apple", "Banana", "Cherry"}), 20);
    EXPECT_EQ(h.picker->face().text, "Banana");
    EXPECT_EQ(h.picker->accessibilityValue(), "Banana");
    click(centre(*h.picker));
    ASSERT_TRUE(h.picker->isOpen());
    auto& presenter = QVPopupPresenter::shared();
    auto panel = presenter.panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->level(), level::popUpMenu);
    EXPECT_EQ(panel->parentWindow(), parent);
    EXPECT_TRUE(panel->isKey());
    EXPECT_TRUE(h.picker->face().open);
    EXPECT_TRUE(h.picker->face().isActive());
    // Beside the field: the surface begins 6 points under it, its left edge on the field's.
    const Rect field = *h.picker->anchor()->screenRect();
    EXPECT_EQ(panel->frame().maxY() - 18, field.minY() - 6);
    EXPECT_EQ(panel->frame().minX() + 18, field.minX());
    EXPECT_EQ(panel->frame().width(), 256);

    auto* list = openList();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->showsSearch());
    EXPECT_TRUE(list->listFocused());
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(1)); // the selection
    key(keycode::downArrow);
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(2));
    key(keycode::downArrow); // no wrap past the last
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(2));
    key(keycode::returnKey);
    EXPECT_EQ(h.selection, 30);
    EXPECT_EQ(h.writes, 1);
    EXPECT_FALSE(h.picker->isOpen());
    EXPECT_FALSE(presenter.panel());
    EXPECT_TRUE(parent->isKey());
    EXPECT_EQ(parent->firstResponder(), h.picker.get());
    EXPECT_EQ(h.picker->face().text, "Cherry");
    EXPECT_EQ(presenter.observerCount(), 0u);
}

// Return belongs to the window's default button, also right after a pick
// made with Return; Space opens the picker.
TEST_F(Picker, SpaceOpensThePickerAndReturnStaysWithTheDefaultButton) {
    PickerHarness h(*parent, numbered({"Apple", "Banana", "Cherry"}), 10);
    int defaults = 0;
    auto ok = platform::ui::Button::push("OK", [&](platform::ui::Control&) { ++defaults; });
    ok->setFrame(Rect(300, 30, 80, 30));
    ok->keyEquivalent = "\r";
    parent->contentView()->addSubview(ok);
    parent->makeFirstResponder(h.picker.get());
    key(keycode::space, " ");
    ASSERT_TRUE(h.picker->isOpen());
    key(keycode::downArrow);
    key(keycode::returnKey); // picks
    EXPECT_EQ(h.selection, 20);
    EXPECT_FALSE(h.picker->isOpen());
    EXPECT_EQ(parent->firstResponder(), h.picker.get());
    key(keycode::returnKey);
    EXPECT_FALSE(h.picker->isOpen()) << "Return reopened the picker";
    EXPECT_EQ(defaults, 1);
}

// A list longer than its popup shows a knob at its right edge that follows the rows.
TEST_F(List, ALongListShowsAScrollIndicator) {
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("Option " + std::to_string(i));
    PickerHarness h(*parent, numbered(many), 10);
    click(centre(*h.picker));
    auto* list = openList();
    ASSERT_TRUE(list);
    auto top = list->scrollKnob();
    ASSERT_TRUE(top);
    key(keycode::end);
    auto bottom = list->scrollKnob();
    ASSERT_TRUE(bottom);
    EXPECT_GT(bottom->minY() + 1, 0);
    EXPECT_NE(bottom->minY(), top->minY());
    EXPECT_DOUBLE_EQ(bottom->height(), top->height());
    // A short list has none.
    key(keycode::escape);
    PickerHarness few(*parent, numbered({"Apple", "Banana"}), 10);
    click(centre(*few.picker));
    auto* shortList = openList();
    ASSERT_TRUE(shortList);
    EXPECT_FALSE(shortList->scrollKnob());
}

TEST_F(Picker, PointerHoverHighlightsAndClickPicksButNotDisabledRows) {
    auto options = numbered({"Apple", "Banana", "Cherry", "Date"});
    options[2].disabled = true;
    PickerHarness h(*parent, options, 10);
    click(centre(*h.picker));
    auto* list = openList();
    ASSERT_TRUE(list);
    hover(rowPoint(*list, 3));
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(3));
    hover(rowPoint(*list, 2)); // disabled: the highlight stays
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(3));
    click(rowPoint(*list, 2));
    EXPECT_EQ(h.writes, 0);
    EXPECT_TRUE(h.picker->isOpen());
    click(rowPoint(*list, 1));
    EXPECT_EQ(h.selection, 20);
    EXPECT_EQ(h.writes, 1);
    EXPECT_FALSE(h.picker->isOpen());
}

TEST_F(Picker, ClickOnTheOpenFieldClosesItAndTheTapIsSwallowed) {
    PickerHarness h(*parent, numbered(kFruit), 10);
    click(centre(*h.picker));
    ASSERT_TRUE(h.picker->isOpen());
    const uint64_t first = h.picker->popupToken();
    click(centre(*h.picker)); // resigns the popup's key status inside the field, then the action
    EXPECT_FALSE(h.picker->isOpen());
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
    EXPECT_FALSE(h.picker->swallowsTap()); // the click's own action took it
    click(centre(*h.picker));
    EXPECT_TRUE(h.picker->isOpen());
    EXPECT_GT(h.picker->popupToken(), first);

    // A close inside the field whose action never comes: the swallow lapses after 0.5 s.
    h.picker->closed(QVPopupClose::ownField);
    EXPECT_TRUE(h.picker->swallowsTap());
    Clock::advance(0.49);
    EXPECT_TRUE(h.picker->swallowsTap());
    Clock::advance(0.02);
    EXPECT_FALSE(h.picker->swallowsTap());
}

TEST_F(Picker, EachCloseReasonReachesThePicker) {
    PickerHarness h(*parent, numbered(kFruit), 10);
    auto other = std::make_shared<View>(Rect(300, 50, 100, 40));
    parent->contentView()->addSubview(other);

    // Outside: a click elsewhere in the parent.
    click(centre(*h.picker));
    ASSERT_TRUE(h.picker->isOpen());
    click(centre(*other));
    EXPECT_FALSE(h.picker->isOpen());
    EXPECT_FALSE(h.picker->swallowsTap());
    click(centre(*h.picker));
    EXPECT_TRUE(h.picker->isOpen());

    // Escape cancels: dismissed, focus back on the field.
    key(keycode::escape);
    EXPECT_FALSE(h.picker->isOpen());
    EXPECT_EQ(parent->firstResponder(), h.picker.get());
    EXPECT_EQ(h.writes, 0);

    // Replaced: another popup presented over it.
    click(centre(*h.picker));
    std::vector<QVPopupClose> seen;
    QVAnchor anchor;
    anchor.view = other;
    QVPopupPresenter::shared().present(anchor, QVMenuStyle::quelmar(), ColorScheme::Light, 100,
                                       [&](QVPopupClose c) { seen.push_back(c); },
                                       [] { return std::make_shared<View>(Rect(0, 0, 50, 50)); });
    EXPECT_FALSE(h.picker->isOpen());
    EXPECT_TRUE(QVPopupPresenter::shared().panel());

    // Parent closed.
    parent->close();
    EXPECT_EQ(seen, std::vector<QVPopupClose>{QVPopupClose::parentClosed});
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
}

TEST_F(Picker, AdjustableActionSkipsDisabledAndStopsAtTheEnds) {
    auto options = numbered({"Apple", "Banana", "Cherry", "Date"});
    options[1].disabled = true;
    PickerHarness h(*parent, options, 99);
    EXPECT_TRUE(h.picker->face().placeholder);
    EXPECT_EQ(h.picker->face().text, "Fruit");
    EXPECT_EQ(h.picker->accessibilityValue(), "None");
    h.picker->adjust(false); // not among them: the first, whichever direction
    EXPECT_EQ(h.selection, 10);
    h.picker->adjust(false);
    EXPECT_EQ(h.selection, 10);
    h.picker->adjust(true);
    EXPECT_EQ(h.selection, 30);
    h.picker->adjust(true);
    EXPECT_EQ(h.selection, 40);
    h.picker->adjust(true);
    EXPECT_EQ(h.selection, 40);
    h.selection = 20; // a disabled option can still be shown
    h.picker->layout();
    EXPECT_EQ(h.picker->face().text, "Banana");
    h.picker->setEnabled(false);
    h.picker->adjust(true);
    EXPECT_EQ(h.selection, 20);
    h.picker->layout();
    EXPECT_TRUE(h.picker->face().disabled);
    click(centre(*h.picker));
    EXPECT_FALSE(h.picker->isOpen());
}

TEST_F(List, TypeAheadWithoutSearchField) {
    PickerHarness h(*parent, numbered(kFruit), 10);
    click(centre(*h.picker));
    auto* list = openList();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->showsSearch()); // 12 options, threshold 12
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(0));
    type("a");
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(1)); // Avocado, after Apple
    type("a");
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(3)); // Apricot
    Clock::advance(1.5);
    key(0, "B", modifier::shift);
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(4)); // Blueberry, the next b after Apricot
    type("a");
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(2)); // "ba": on to Banana, wrapping
    Clock::advance(1.5);
    key(0, "k", modifier::command);
    key(0, "k", modifier::option);
    key(0, ".");
    key(keycode::space, " ");
    key(0, "k", 0, true);
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(2));
    EXPECT_EQ(list->typeAhead(), "ba");
    type("z"); // no match: highlight stays, buffer and time move
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(2));
    EXPECT_EQ(list->typeAhead(), "z");
    EXPECT_EQ(list->typeAheadAt(), Clock::wall());
    key(keycode::returnKey);
    EXPECT_EQ(h.selection, 30);
}

TEST_F(List, SearchFieldPastTheThresholdFiltersAndPicks) {
    auto labels = kFruit;
    labels.push_back("Papaya");
    PickerHarness h(*parent, numbered(labels), 10);
    click(centre(*h.picker));
    auto* list = openList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->showsSearch());
    EXPECT_TRUE(list->searchFocused());
    type("ap");
    EXPECT_EQ(list->query(), "ap");
    EXPECT_EQ(list->visible(), (std::vector<size_t>{0, 3, 8, 12})); // Apple, Apricot, Grape, Papaya
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(0));
    key(keycode::downArrow);
    key(keycode::downArrow);
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(8));
    key(keycode::deleteBackward);
    key(keycode::deleteBackward);
    EXPECT_EQ(list->visible().size(), 13u);
    EXPECT_EQ(list->highlighted(), std::optional<size_t>(0));
    type("zz");
    EXPECT_TRUE(list->visible().empty());
    ASSERT_EQ(list->lines().size(), 1u);
    EXPECT_EQ(list->lines()[0].kind, QVMenuListView::Line::NoMatch);
    EXPECT_EQ(list->highlighted(), std::nullopt);
    key(keycode::returnKey);
    key(keycode::downArrow);
    EXPECT_TRUE(h.picker->isOpen());
    key(keycode::deleteBackward);
    key(keycode::deleteBackward);
    type("papa");
    key(keycode::returnKey);
    EXPECT_EQ(h.selection, 130);
    EXPECT_FALSE(h.picker->isOpen());
}

TEST_F(List, KeyboardMovesOverPickableRowsAndHeadersFollowGroups) {
    std::vector<QVMenuOption<int>> options;
    for (int i = 0; i < 20; ++i) options.emplace_back("Row " + std::to_string(i + 1), i);
    int picked = -1, cancels = 0;
    auto list = std::make_shared<QVMenuList<int>>(
        options, std::optional<int>(2), "Rows", [&](int v) { picked = v; }, [&] { ++cancels; });
    list->setFrame(Rect(10, 10, 300, 300));
    parent->contentView()->addSubview(list);
    EXPECT_EQ(list->highlightedValue(), 2);
    EXPECT_TRUE(list->searchFocused());
    key(keycode::pageDown);
    EXPECT_EQ(list->highlightedValue(), 10);
    key(keycode::pageUp);
    key(keycode::pageUp);
    EXPECT_EQ(list->highlightedValue(), 0);
    key(keycode::upArrow);
    EXPECT_EQ(list->highlightedValue(), 0);
    key(keycode::end);
    EXPECT_EQ(list->highlightedValue(), 19);
    EXPECT_GT(list->scrollOffset(), 0); // scrolled into view
    key(keycode::home);
    EXPECT_EQ(list->highlightedValue(), 0);
    EXPECT_EQ(list->scrollOffset(), 0);
    list->activate(std::nullopt);
    list->activate(size_t(5));
    EXPECT_EQ(picked, 5);
    key(keycode::escape);
    EXPECT_EQ(cancels, 1);

    auto grouped = numbered({"a1", "a2", "b1", "n1", "a3"});
    grouped[0].group = grouped[1].group = grouped[4].group = "A";
    grouped[2].group = "B";
    auto g = std::make_shared<QVMenuList<int>>(grouped, std::nullopt, "G", [](int) {}, [] {});
    std::vector<std::string> rows;
    for (auto& r : g->accessibilityRows()) rows.push_back(r.header ? "#" + r.label : r.label);
    EXPECT_EQ(rows, (std::vector<std::string>{"#A", "a1", "a2", "#B", "b1", "n1", "#A", "a3"}));
    g->setQuery("a");
    rows.clear();
    for (auto& r : g->accessibilityRows()) rows.push_back(r.header ? "#" + r.label : r.label);
    EXPECT_EQ(rows, (std::vector<std::string>{"#A", "a1", "a2", "a3"}));

    // Every visible option disabled: dimmed rows, no "No match", nothing to highlight.
    auto off = numbered({"x", "y"});
    off[0].disabled = off[1].disabled = true;
    auto d = std::make_shared<QVMenuList<int>>(off, std::optional<int>(10), "D", [](int) {}, [] {});
    d->setFrame(Rect(10, 10, 200, 100));
    parent->contentView()->addSubview(d);
    EXPECT_EQ(d->highlighted(), std::nullopt);
    d->move(1);
    EXPECT_EQ(d->highlighted(), std::nullopt);
    EXPECT_EQ(d->lines().size(), 2u);
    EXPECT_EQ(d->accessibilityRows()[0].value, "selected");
}

// The options shown read as a menu's rows, the selected one checked; a pick
// by title chooses it as a click does, never a disabled or hidden option.
TEST_F(List, TheShownOptionsReadAsAMenuAndAPickByTitleChoosesOne) {
    auto options = numbered({"Fermata", "Bar line", "Dim"});
    options[2].disabled = true;
    int picked = -1, cancels = 0;
    auto list = std::make_shared<QVMenuList<int>>(
        options, std::optional<int>(20), "Divider style", [&](int v) { picked = v; }, [&] { ++cancels; });
    std::vector<std::tuple<std::string, bool, int>> rows;
    for (const auto& r : list->menuRows()) rows.emplace_back(r.title, r.enabled, r.state);
    EXPECT_EQ(rows, (std::vector<std::tuple<std::string, bool, int>>{
                        {"Fermata", true, 0}, {"Bar line", true, 1}, {"Dim", false, 0}}));
    EXPECT_FALSE(list->pickMenuRow("Dim"));
    list->setQuery("bar");
    EXPECT_FALSE(list->pickMenuRow("Fermata")) << "filtered out by the search";
    EXPECT_TRUE(list->pickMenuRow("Bar line"));
    EXPECT_EQ(picked, 20);
    list->dismissMenu();
    EXPECT_EQ(cancels, 1);
}

TEST_F(List, ThresholdCountsAllOptionsAndSheetRowsAreTaller) {
    auto make = [](std::vector<QVMenuOption<int>> o, int threshold, bool sheet = false) {
        return std::make_shared<QVMenuList<int>>(std::move(o), std::nullopt, "L", [](int) {}, [] {}, sheet, threshold);
    };
    EXPECT_TRUE(make(numbered({"one"}), 0)->showsSearch());
    EXPECT_FALSE(make(numbered({"a", "b", "c"}), 5)->showsSearch());
    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back("Item " + std::to_string(i));
    auto many = make(numbered(twenty), 12);
    many->setQuery("item 7");
    EXPECT_EQ(many->visible().size(), 1u);
    EXPECT_TRUE(many->showsSearch());

    auto withDetail = numbered({"Plain", "Two lines"});
    withDetail[1].detail = "a second line";
    for (bool sheet : {false, true}) {
        auto l = make(withDetail, 12, sheet);
        const double minH = sheet ? 50 : 40, pad = sheet ? 11 : 8;
        EXPECT_EQ(l->lines()[0].height, minH);
        EXPECT_GT(l->lines()[1].height, minH);
        EXPECT_NEAR(l->lines()[1].height - 2 * pad, Font::system(15).lineHeight() + 1 + Font::system(13).lineHeight(),
                    1e-9);
    }
}

TEST_F(Picker, IncreaseContrastReachesThePopupsLook) {
    DisplayOptions::setIncreaseContrast(true);
    PickerHarness h(*parent, numbered({"Apple", "Banana"}), 10);
    click(centre(*h.picker));
    auto* list = openList();
    ASSERT_TRUE(list);
    const QVResolved r = qvEnvironment(*list).resolved();
    EXPECT_TRUE(r.increasedContrast);
    EXPECT_EQ(r.lineWidth(), 1.5);
    EXPECT_TRUE(QVColor::same(r.line(), QVMenuTheme::quelmarLight().ink.withAlpha(0.45)));
    EXPECT_TRUE(qvEnvironment(h.picker->face()).resolved().increasedContrast);
}

TEST_F(Presenter, AnchorWithoutWindowReportsDismissedAtOnce) {
    auto& presenter = QVPopupPresenter::shared();
    QVAnchor empty;
    std::vector<QVPopupClose> seen;
    const uint64_t a = presenter.present(empty, QVMenuStyle::quelmar(), ColorScheme::Light, 220,
                                         [&](QVPopupClose c) { seen.push_back(c); }, {});
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(seen, std::vector<QVPopupClose>{QVPopupClose::dismissed});
    EXPECT_FALSE(presenter.panel());
    auto loose = std::make_shared<View>(Rect(0, 0, 10, 10));
    QVAnchor notInWindow;
    notInWindow.view = loose;
    EXPECT_EQ(presenter.present(notInWindow, QVMenuStyle::quelmar(), ColorScheme::Light, 220, {}, {}), 2u);
}

TEST_F(Presenter, StaleTokensAreIgnoredAndOnlyDismissedReturnsKey) {
    auto& presenter = QVPopupPresenter::shared();
    auto field = std::make_shared<View>(Rect(40, 200, 150, 30));
    parent->contentView()->addSubview(field);
    QVAnchor anchor;
    anchor.view = field;
    std::vector<std::pair<int, QVPopupClose>> seen;
    auto content = [] { return std::make_shared<View>(Rect(0, 0, 120, 80)); };
    const uint64_t one = presenter.present(anchor, QVMenuStyle::quelmar(), ColorScheme::Dark, 220,
                                           [&](QVPopupClose c) { seen.push_back({1, c}); }, content);
    const uint64_t two = presenter.present(anchor, QVMenuStyle::quelmar(), ColorScheme::Dark, 220,
                                           [&](QVPopupClose c) { seen.push_back({2, c}); }, content);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(1, QVPopupClose::replaced));
    EXPECT_EQ(two, one + 1);
    EXPECT_TRUE(presenter.panel()->appearance()->isDark());
    presenter.dismiss(one);
    EXPECT_TRUE(presenter.panel());
    EXPECT_FALSE(parent->isKey());
    presenter.dismiss(two);
    EXPECT_EQ(seen.back(), std::make_pair(2, QVPopupClose::dismissed));
    EXPECT_TRUE(parent->isKey());
    presenter.dismiss(two); // already closed: no second callback
    EXPECT_EQ(seen.size(), 2u);

    // Replaced does not hand key status back.
    presenter.present(anchor, QVMenuStyle::quelmar(), ColorScheme::Light, 220, {}, content);
    presenter.present(anchor, QVMenuStyle::quelmar(), ColorScheme::Light, 220, {}, content);
    EXPECT_TRUE(presenter.panel()->isKey());
    EXPECT_EQ(parent->childWindows().size(), 1u);
}

TEST_F(Presenter, FadesInUnlessReduceMotionAndRefitsWithoutNarrowing) {
    DisplayOptions::setReduceMotion(false);
    auto& presenter = QVPopupPresenter::shared();
    auto field = std::make_shared<View>(Rect(40, 200, 150, 30));
    parent->contentView()->addSubview(field);
    QVAnchor anchor;
    anchor.view = field;
    auto body = std::make_shared<Sized>(Size{300, 100});
    presenter.present(anchor, QVMenuStyle::quelmar(), ColorScheme::Light, 220, {}, [&] { return body; });
    EXPECT_EQ(presenter.panel()->alphaValue(), 0);
    Clock::advance(0.06);
    EXPECT_GT(presenter.panel()->alphaValue(), 0);
    EXPECT_LT(presenter.panel()->alphaValue(), 1);
    Clock::advance(0.1);
    EXPECT_EQ(presenter.panel()->alphaValue(), 1);
    EXPECT_EQ(Animation::runningFades(), 0u);
    const Rect before = presenter.panel()->frame();
    EXPECT_EQ(before.width(), 300 + 48);
    body->want = {200, 150};
    presenter.refit();
    const Rect after = presenter.panel()->frame();
    EXPECT_EQ(after.width(), before.width());
    EXPECT_EQ(after.maxY(), before.maxY());
    EXPECT_EQ(after.height(), 150 + 48);

    DisplayOptions::setReduceMotion(true);
    presenter.present(anchor, QVMenuStyle::quelmar(), ColorScheme::Light, 220, {}, [&] { return body; });
    EXPECT_EQ(presenter.panel()->alphaValue(), 1);
}

} // namespace
