// The panel bands: name fitting over names and widths, row geometry, the
// value column's width rule, headers, footer, action and join rows,
// stacking, and a panel drawn in light and dark against references.
#include "PanelsTestSupport.hpp"

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Interaction.hpp"

using namespace platform;
using namespace orv;
namespace probes = orv::PanelsSelfTest::probes;

namespace {

const Font f13 = Font::system(13);
double wid(const std::string& s) { return std::ceil(text::width(s, f13)); }
std::string plain(const std::string& s) { return probes::plain(s); }
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(PanelFitName, OneOrTwoLinesThatFitAndKeepTheEnd) {
    struct Case {
        std::string name;
        double width;
        size_t lines;
        std::string lineOne; // plain form; empty: not checked
        std::string lastEnds;
    };
    const std::string pro = "AirPods Pro 3";
    const std::vector<Case> cases = {
        {pro, wid(pro), 1, "AirPods Pro 3", "3"},
        {"Jane's MX Master 3S-B", wid("Jane's MX Master"), 2, "Jane's MX Master", "3S-B"},
        {"Studio Display Speakers with a Long Trailing Name", wid("Studio Display"), 2, "Studio Display", "Name"},
        {"Supercalifragilisticexpialidocious", wid("Supercalifragil"), 2, "", "ous"},
        {"Supercalifragilisticexpialidocious Buds", wid("Supercal"), 2, "", "Buds"},
    };
    for (const auto& c : cases) {
        const auto lines = Panel::fitName(c.name, f13, c.width);
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        for (const auto& l : lines) EXPECT_TRUE(Panel::fits(l, f13, c.width)) << c.name << ": " << l;
        if (!c.lineOne.empty()) {
            EXPECT_EQ(plain(lines[0]), c.lineOne) << c.name;
        }
        EXPECT_TRUE(endsWith(plain(lines.back()), c.lastEnds)) << c.name << ": " << lines.back();
    }
}

TEST(PanelFitName, NeverBreaksAtAHyphen) {
    const std::string name = "Keychron K2-Pro";
    const auto lines = Panel::fitName(name, f13, wid("Keychron K2"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Keychron");
    EXPECT_EQ(lines[1], "K2\u2011Pro") << "the model code moves whole, its hyphen non-breaking";
}

TEST(PanelFitName, ASingleOverWideWordSpansBothLines) {
    const std::string word = "Supercalifragilisticexpialidocious";
    const double w = wid("Supercalifragil");
    const auto lines = Panel::fitName(word, f13, w);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(word.rfind(lines[0], 0) == 0) << "the longest prefix that fits";
    EXPECT_FALSE(Panel::fits(lines[0] + word[lines[0].size()], f13, w));
}

TEST(PanelFitName, AHugeNameIsCutToItsStartAndEndBeforeItIsFitted) {
    std::string word;
    for (int i = 0; i < 10'000; ++i) word += char('a' + i % 26);
    word += "-TX-bbc205";
    const std::string bounded = Panel::displayBound(word);
    EXPECT_EQ(bounded.size(), Panel::maxNameCharacters);
    EXPECT_EQ(bounded.substr(0, 26), word.substr(0, 26));
    EXPECT_TRUE(endsWith(bounded, "bbc205"));
    EXPECT_EQ(Panel::displayBound("AirPods Pro 3"), "AirPods Pro 3");

    const double w = wid("Supercalifragil");
    for (const std::string& name : {word, word.substr(0, 4000) + " " + word.substr(4000)}) {
        const auto lines = Panel::fitName(name, f13, w);
        ASSERT_EQ(lines.size(), 2u);
        for (const auto& l : lines) EXPECT_TRUE(Panel::fits(l, f13, w)) << l;
        EXPECT_TRUE(endsWith(plain(lines.back()), "bbc205")) << "the end survives: " << lines.back();
    }
    // The longest first line still, found by halving.
    const auto lines = Panel::fitName(word, f13, w);
    EXPECT_TRUE(word.rfind(lines[0], 0) == 0);
    EXPECT_FALSE(Panel::fits(lines[0] + word[lines[0].size()], f13, w));
}

TEST(PanelMiddleFit, ShortensTheMiddleAndKeepsTheEnd) {
    EXPECT_EQ(Panel::middleFit("", f13, 1), "");
    EXPECT_EQ(Panel::middleFit("W", f13, 1), "W");
    EXPECT_EQ(Panel::middleFit("WW", f13, 1), "WW");
    EXPECT_EQ(Panel::middleFit("WWW", f13, 1), "W\u2026W");
    const std::string name = "Living Room Speaker 2";
    EXPECT_EQ(Panel::middleFit(name, f13, 500), name) << "fits: unchanged";
    struct Case {
        double width;
        std::string expected;
    };
    // The start never shows more than 4 characters; the end shrinks to 10
    // first, then the start to 2, then the end.
    const std::vector<Case> cases = {
        {wid("Livi\u2026m Speaker 2"), "Livi\u2026m Speaker 2"},
        {wid("Livi\u2026 Speaker 2"), "Livi\u2026 Speaker 2"},
        {wid("Li\u2026 Speaker 2"), "Li\u2026 Speaker 2"},
        {wid("Li\u2026er 2"), "Li\u2026er 2"},
        {1, "L\u20262"},
    };
    for (const auto& c : cases) EXPECT_EQ(Panel::middleFit(name, f13, c.width), c.expected) << c.width;
}

TEST(PanelFittedNameFont, LargestWholeSizeThatFitsFrom22Down) {
    const std::string shortName = "Mac mini";
    EXPECT_EQ(Panel::fittedNameFont(shortName, 268).pointSize(), 22);
    const std::string longer = "MacBook Pro (16-inch, Nov 2023)";
    const Font f = Panel::fittedNameFont(longer, 230);
    EXPECT_LT(f.pointSize(), 22);
    EXPECT_GE(f.pointSize(), 13);
    EXPECT_LE(text::width(longer, f) + 4, 230);
    EXPECT_GT(text::width(longer, f.withSize(f.pointSize() + 1)) + 4, 230);
    EXPECT_EQ(Panel::fittedNameFont(longer, 40).pointSize(), 13) << "nothing fits";
    EXPECT_EQ(Panel::fittedNameFont(longer, 40).weight(), FontWeight::Regular);
}

// The value column asks for its text, at least 88 pt; it gets 60 % of the
// band, or more where its label, fitted, leaves more room.
TEST(PanelRow, ValueColumnIsAtLeast88AndWidensIntoTheRoomTheLabelLeaves) {
    auto value = [](const Panel::ViewPtr& row) {
        for (const auto& s : row->subviews())
            if (auto* l = dynamic_cast<ui::TextField*>(s.get()); l && l->alignment() == TextAlignment::Right)
                return l->frame();
        return Rect{};
    };
    EXPECT_DOUBLE_EQ(value(Panel::row(std::nullopt, "Left", "12%", 300)).size.width, 88);
    const std::string fits = std::string(20, '8');
    const Rect wide = value(Panel::row(std::nullopt, "Left", fits, 300));
    EXPECT_DOUBLE_EQ(wide.size.width,
                     std::ceil(text::width(fits, Font::monospacedDigit(13, FontWeight::Medium))) +
                         2 * ui::TextField::textInset + 1)
        << "a value that fits beside its label gets its own width";
    EXPECT_DOUBLE_EQ(wide.maxX(), 284);
    EXPECT_DOUBLE_EQ(value(Panel::row(std::nullopt, "L", "1%", 170)).size.width, 88) << "the floor fits beside a short label";
}

TEST(PanelRow, LeadDotAndAFortyPointLabelFloor) {
    auto row = Panel::row(std::string("\u2192"), "Label", "42%", 300, FontWeight::Medium, Color::systemGreen());
    EXPECT_DOUBLE_EQ(row->frame().size.height, 26);
    const auto labels = probes::labels(*row);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_DOUBLE_EQ(labels[0]->frame().minX(), 16) << "lead";
    EXPECT_DOUBLE_EQ(labels[2]->frame().minX(), 16 + labels[0]->frame().size.width + 8) << "label after the lead";
    const ui::View* dot = nullptr;
    for (const auto& s : row->subviews())
        if (s->layer().cornerRadius == 3.5) dot = s.get();
    ASSERT_TRUE(dot);
    EXPECT_DOUBLE_EQ(dot->frame().minX(), 300 - 16 - std::ceil(text::width("42%", Font::monospacedDigit(13, FontWeight::Medium))) - 12);
    auto crowded = Panel::row(std::nullopt, "A long label", std::string(80, '8'), 150);
    EXPECT_GT(crowded->frame().size.height, 26) << "too long to share the line: the value goes under the label";
    EXPECT_EQ(probes::clipped(*crowded), std::vector<std::string>{});
}

// Texts the product wrote are never drawn cut: a label and a value that
// cannot share one line whole stack, the value wrapped under the label.
TEST(PanelRow, TextsThatCannotShareALineStackAndNoneIsDrawnCut) {
    const struct {
        std::string label, value;
        bool deviceName;
    } cases[] = {
        {"Many small jobs, none dominant", "Last 10 minutes", false},
        {"Updated 4:27 PM", "NOAA / National Weather Service", false},
        {"TEST Magic Keyboard",
         "connected, level not reported by macOS (last reported 60% at 2:10pm); allow Bluetooth access when macOS asks, and "
         "Orvelline asks the device itself",
         true},
        {"Screen held on by", "Keynote, QuickTime Player, Safari, Zoom", false},
        {"A label that needs most of the row", std::string(80, '8'), false},
    };
    for (const auto& c : cases) {
        auto row = Panel::row(std::nullopt, c.label, c.value, Panel::width, FontWeight::Medium, std::nullopt,
                              c.deviceName);
        EXPECT_GT(row->frame().size.height, 26) << c.label;
        EXPECT_EQ(probes::clipped(*row), std::vector<std::string>{}) << c.label;
        auto host = paneltest::onBackground(row);
        text::EllipsisRecord drawnCut;
        ASSERT_TRUE(host->renderBitmap());
        EXPECT_EQ(probes::cutWhenDrawn(*row, drawnCut.texts()), std::vector<std::string>{}) << c.label;
        // The label's line stays on top, the value under it.
        const auto labels = probes::labels(*row);
        ASSERT_EQ(labels.size(), 2u) << c.label;
        EXPECT_GT(labels[1]->frame().minY(), labels[0]->frame().maxY() - 0.5) << c.label;
    }
    // A row that fits stays one line.
    EXPECT_DOUBLE_EQ(Panel::row(std::nullopt, "Humidity", "48%", Panel::width)->frame().size.height, 26);
}

// The record of cut texts hears of what was drawn with an ellipsis, and
// only while it lives.
TEST(PanelProbes, TheDrawingRecordListsTextsDrawnCut) {
    auto cut = Panel::label("A text far too long for the little room it was given", Font::system(13), Color::label());
    cut->setFrame({0, 0, 60, 18});
    auto whole = Panel::label("Short", Font::system(13), Color::label());
    whole->setFrame({0, 20, 80, 18});
    auto view = std::make_shared<ui::View>(Rect{0, 0, 100, 40});
    view->addSubview(cut);
    view->addSubview(whole);
    (void)view->renderBitmap();
    std::vector<std::string> seen;
    {
        text::EllipsisRecord outer;
        {
            text::EllipsisRecord inner;
            ASSERT_TRUE(view->renderBitmap());
            seen = inner.texts();
        }
        EXPECT_EQ(outer.texts(), seen) << "nested records both hear";
    }
    EXPECT_EQ(seen, std::vector<std::string>{"A text far too long for the little room it was given"});
    // A device's name may be shortened; the check leaves it out.
    cut->setIdentifier(Panel::deviceNameId);
    EXPECT_EQ(probes::cutWhenDrawn(*view, seen), std::vector<std::string>{});
}

TEST(PanelRow, ADeviceNameThatWrapsGrowsTheRowAndKeepsTheValueLevel) {
    auto oneLine = Panel::row(std::nullopt, "AirPods Pro 3", "80%", 300, FontWeight::Medium, std::nullopt, true);
    EXPECT_DOUBLE_EQ(oneLine->frame().size.height, 26);
    ASSERT_EQ(probes::drawn(*oneLine).size(), 1u);

    auto row = Panel::row(std::nullopt, "Jane's Extraordinarily Long Keyboard K2-Pro", "L 80%   R 75%   Case 60%", 300,
                          FontWeight::Medium, std::nullopt, true);
    EXPECT_DOUBLE_EQ(row->frame().size.height, 42);
    const auto names = probes::drawn(*row);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_DOUBLE_EQ(names[0]->frame().minY(), 20);
    EXPECT_DOUBLE_EQ(names[1]->frame().minY(), 4);
    EXPECT_DOUBLE_EQ(probes::labels(*row)[0]->frame().minY(), 20) << "the value moved up with the first line";
    EXPECT_TRUE(probes::whole(names));
    EXPECT_EQ(names[0]->lineBreakMode(), LineBreakMode::TruncateMiddle);

    // A short name beside a long value: the name takes two lines, so the
    // value widens to its whole width.
    auto pods = Panel::row(std::nullopt, "Test User\u2019s AirPods Pro 3", "L 80%   R 90%   Case 75%", 300,
                           FontWeight::Medium, std::nullopt, true);
    EXPECT_EQ(probes::clipped(*pods), std::vector<std::string>{});
}

TEST(PanelHeaders, MonthHeaderGainsTodayWhileBrowsing) {
    auto plainHeader = Panel::monthHeader("December 2026", 300, false, {}, {}, {});
    int buttons = 0;
    for (const auto& s : plainHeader->subviews()) buttons += dynamic_cast<Panel::ActionButton*>(s.get()) != nullptr;
    EXPECT_EQ(buttons, 2);

    int prev = 0, next = 0, today = 0;
    auto browsing = Panel::monthHeader("March 2027", 300, true, [&] { ++prev; }, [&] { ++next; }, [&] { ++today; });
    std::vector<Panel::ActionButton*> bs;
    for (const auto& s : browsing->subviews())
        if (auto* b = dynamic_cast<Panel::ActionButton*>(s.get())) bs.push_back(b);
    ASSERT_EQ(bs.size(), 3u);
    EXPECT_DOUBLE_EQ(bs[0]->frame().minX(), 262);
    EXPECT_DOUBLE_EQ(bs[1]->frame().minX(), 240);
    EXPECT_DOUBLE_EQ(bs[2]->frame().maxX(), 240 - 4) << "Today sits 4 pt left of the previous-month button";
    EXPECT_EQ(bs[2]->title(), "Today");
    EXPECT_EQ(bs[2]->toolTip(), "Back to this month");
    EXPECT_DOUBLE_EQ(probes::labels(*browsing)[0]->frame().size.width, bs[2]->frame().minX() - 22);
    for (auto* b : bs) b->fire();
    EXPECT_EQ(std::make_tuple(prev, next, today), std::make_tuple(1, 1, 1));
}

TEST(PanelHeaders, ActionButtonFallsBackToTextSizedByLength) {
    symbols::markMissing("chevron.right");
    Panel::ActionButton arrow({0, 0, 22, 20}, "chevron.right", "\u203A", "Next month", {});
    Panel::ActionButton word({0, 0, 40, 20}, std::nullopt, "Today", "Back", {});
    symbols::clearMissing();
    ASSERT_TRUE(arrow.attributedTitle());
    EXPECT_EQ(arrow.attributedTitle()->runs()[0].attributes.font.pointSize(), 15);
    EXPECT_EQ(word.attributedTitle()->runs()[0].attributes.font.pointSize(), 11);
    Panel::ActionButton symbol({0, 0, 22, 20}, "chevron.right", "\u203A", "Next month", {});
    EXPECT_TRUE(symbol.image());
    EXPECT_EQ(symbol.title(), "");
}

TEST(PanelHeaders, SectionHeaderLeavesRoomForItsAccessory) {
    auto acc = std::make_shared<ui::View>(Rect{0, 0, 30, 12});
    auto h = Panel::sectionHeader("A very long section title that will not fit anywhere", 300, acc);
    EXPECT_DOUBLE_EQ(acc->frame().minX(), 254);
    EXPECT_DOUBLE_EQ(acc->frame().minY(), 4);
    EXPECT_DOUBLE_EQ(probes::labels(*h)[0]->frame().size.width, 230);
}

TEST(PanelFooter, TextButtonsInOrderAndTheFirstSettingsAsAGear) {
    auto target = std::make_shared<int>(0);
    std::vector<std::string> sent;
    auto act = [&](const std::string& t) {
        return Panel::Action{t, target, [&sent, t](const std::shared_ptr<void>&, ui::View&) { sent.push_back(t); }};
    };
    auto f = Panel::footer(300, {act("Refresh"), act("Open Settings\u2026"), act("Activity"), act("More settings")});
    EXPECT_DOUBLE_EQ(f->frame().size.height, 36);
    std::vector<ui::Button*> buttons;
    for (const auto& s : f->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(s.get())) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 3u) << "a second settings action is ignored";
    EXPECT_EQ(buttons[0]->title(), "Refresh");
    EXPECT_DOUBLE_EQ(buttons[0]->frame().minX(), 12);
    EXPECT_EQ(buttons[1]->title(), "");
    EXPECT_EQ(buttons[1]->frame(), (Rect{262, 7, 22, 22}));
    EXPECT_EQ(buttons[1]->toolTip(), "Open Settings\u2026");
    EXPECT_DOUBLE_EQ(buttons[2]->frame().minX(), buttons[0]->frame().maxX() + 12);
    for (auto* b : buttons) b->performClick();
    EXPECT_EQ(sent, (std::vector<std::string>{"Refresh", "Open Settings\u2026", "Activity"}));
    target.reset();
    buttons[0]->performClick();
    EXPECT_EQ(sent.size(), 3u) << "a released target gets nothing";
}

TEST(PanelStack, StacksFromTheTopWithItsPads) {
    auto s = Panel::stack({Panel::sectionHeader("A", 300), Panel::row(std::nullopt, "b", "c", 300), Panel::divider(300)}, 300);
    EXPECT_DOUBLE_EQ(s->frame().size.height, 75);
    EXPECT_DOUBLE_EQ(s->subviews()[0]->frame().maxY(), 65);
    EXPECT_DOUBLE_EQ(s->subviews()[2]->frame().minY(), 8);
    EXPECT_DOUBLE_EQ(Panel::stack({}, 300)->frame().size.height, 18);

    ui::View panel({5, 7, 10, 10});
    Panel::mount({Panel::sectionHeader("A", 300), Panel::divider(300)}, panel, 300);
    EXPECT_EQ(panel.frame(), (Rect{5, 7, 300, 41}));
    const auto& inner = panel.subviews().back()->subviews();
    EXPECT_DOUBLE_EQ(inner[0]->frame().maxY(), 31);
    EXPECT_DOUBLE_EQ(inner[1]->frame().minY(), 0);
}

TEST(PanelProse, HeightFollowsTheWrappedText) {
    const std::string text = "A long explanation that wraps over several lines of the panel, because it says a lot.";
    auto p = Panel::prose(text, 300);
    auto* l = probes::labels(*p)[0];
    TextAttributes a;
    a.font = Theme::ui(12);
    const double h = std::ceil(text::size(AttributedString(text, a), 268).height) + 2;
    EXPECT_DOUBLE_EQ(l->frame().size.height, h);
    EXPECT_DOUBLE_EQ(p->frame().size.height, h + 8);
    EXPECT_GT(h, 30) << "more than one line";
}

class PanelRowsClick : public paneltest::PanelsTest {};

TEST_F(PanelRowsClick, ActionRowsRunTheirClosureOrSendToALiveTarget) {
    auto window = ui::Window::make({0, 0, 300, 100}, ui::style::borderless);
    int ran = 0;
    auto closure = Panel::actionRowClosure(std::nullopt, "Open", "now", 300, [&] { ++ran; });
    window->contentView()->addSubview(closure);
    window->orderFront();
    EXPECT_TRUE(ui::interact::click(*closure));
    EXPECT_EQ(ran, 1);

    auto target = std::make_shared<int>(7);
    std::any got;
    auto row = Panel::actionRow(std::string("\u2192"), "Device", "40%", 300, target,
                                [&](const std::shared_ptr<void>&, ui::View& sender) {
                                    got = static_cast<HoverRow&>(sender).represented;
                                },
                                std::string("dev-1"));
    row->setFrameOrigin({0, 40});
    window->contentView()->addSubview(row);
    ASSERT_TRUE(ui::interact::click(*row));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::any_cast<std::string>(got), "dev-1");
}

TEST_F(PanelRowsClick, AJoinRowOpensOnlyPlainWebAddresses) {
    auto url = net::Url::parse("https://acme.zoom.us/j/123?pwd=abc");
    ASSERT_TRUE(url);
    auto join = Panel::joinRow("Standup", "9:30", *url, 300);
    EXPECT_EQ(join->toolTip(), "Join: https://acme.zoom.us/j/123?pwd=abc");
    EXPECT_TRUE(paneltest::anyContains(probes::texts(*join), "JOIN"));
    join->onClick();
    auto sneaky = net::Url::parse("https://user:pw@acme.zoom.us/j/1");
    Panel::joinRow("x", "y", *sneaky, 300)->onClick();
    auto other = net::Url::parse("zoommtg://acme.zoom.us/join?confno=1");
    Panel::joinRow("x", "y", *other, 300)->onClick();
    EXPECT_EQ(ui::feedback::recorded(), (std::vector<std::string>{"open https://acme.zoom.us/j/123?pwd=abc"}));
}

// A panel of every kind of band, drawn in both appearances.
Panel::ViewPtr samplePanel(const std::shared_ptr<void>& target) {
    auto noop = [](const std::shared_ptr<void>&, ui::View&) {};
    return Panel::stack(
        {Panel::heroDate("Monday, December 14", std::string("Week 51 \u00B7 Day 348"), 300),
         Panel::sectionHeader("Devices", 300),
         Panel::row(std::nullopt, "Jane's MX Master 3S-B", "82%", 300, FontWeight::Medium, Color::systemGreen(), true),
         Panel::row(std::string("\u2192"), "Charger", "67W now (96W max)", 300),
         Panel::divider(300),
         Panel::prose("Readings refresh every minute while the panel is open.", 300),
         Panel::actionRowClosure(std::nullopt, "Open Activity", "\u203A", 300, [] {}),
         Panel::footer(300, {{"Refresh", target, noop}, {"Settings\u2026", target, noop}})},
        300);
}

TEST(PanelRenders, ABuiltPanelDrawsInLightAndDark) {
    auto target = std::make_shared<int>(0);
    for (const auto& [look, name] : {std::pair{Appearance::aqua(), "builders-light"},
                                     std::pair{Appearance::darkAqua(), "builders-dark"}}) {
        auto panel = samplePanel(target);
        auto bitmap = paneltest::onBackground(panel)->renderBitmap(2, look);
        ASSERT_TRUE(bitmap);
        EXPECT_GE(probes::distinctColors(*bitmap), 8) << name;
        // Every label shows its whole text; the prose wraps to its lines.
        EXPECT_EQ(probes::clipped(*panel), std::vector<std::string>{}) << name;
        paneltest::expectLooksLike(*bitmap, name);
    }
}

TEST(PanelProbes, WholeClippedAndClearOfNumber) {
    EXPECT_TRUE(probes::whole({}));
    auto l = Panel::label("Width", Font::system(13), Color::label());
    const double need = std::ceil(text::width("Width", Font::system(13)));
    l->setFrameSize({need - 0.5, 15});
    EXPECT_FALSE(probes::fits(*l)) << "no tolerance";
    ui::View holder({0, 0, 100, 40});
    holder.addSubview(l);
    EXPECT_EQ(probes::clipped(holder).size(), 1u) << "the text inset counts: the label draws it cut";
    l->setFrameSize({need + 2 * ui::TextField::textInset, 15});
    EXPECT_TRUE(probes::clipped(holder).empty()) << "whole inside its inset";

    ui::View onlyNames({0, 0, 100, 40});
    auto n = Panel::nameLabels({"AirPods"}, Font::system(12), 0, 20, 100);
    onlyNames.addSubview(n[0]);
    EXPECT_FALSE(probes::clearOfNumber(onlyNames, {n[0].get()})) << "no other label";
    EXPECT_TRUE(probes::clearOfNumber(holder, {})) << "no names";

    auto bitmap = Bitmap::makePixels(2, 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(probes::distinctColors(*bitmap), 1);
}

} // namespace
