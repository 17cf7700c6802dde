// The pane layout kit: where each block lands and how far the cursor moves,
// cards of rows (heights, separators, the control's reserve), button rows,
// trimmed legacy blocks, and blocks that keep their place from the top when
// the host is resized.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::PaneFlow;
using orv::PaneRow;
using platform::Rect;
namespace ui = platform::ui;

namespace {

constexpr double kTop = 1000;
const std::string kLong =
    "Orvelline keeps the icons you chose on the bar and puts the rest behind the divider, and it moves them back "
    "after an app restarts; this sentence is long enough to wrap over several lines in a narrow column.";

class PaneKit : public orvtest::SettingsKitTest {
protected:
    std::shared_ptr<ui::View> host = std::make_shared<ui::View>(Rect{0, 0, 783, kTop});
};

// Independent of the kit: the height of wrapped prose in a font, in whole points.
double wrapped(const std::string& text, double size, double width) {
    platform::TextAttributes a;
    a.font = orv::Theme::ui(size);
    platform::ParagraphStyle style;
    return std::ceil(platform::text::size(platform::AttributedString(text, a), width, style).height);
}

const std::vector<ui::View*> rowViews(ui::Box& card) {
    std::vector<ui::View*> out;
    const auto content = card.contentView();
    for (const auto& v : content->subviews()) out.push_back(v.get());
    return out;
}

template <class T> int countOf(const ui::View& v) {
    int n = 0;
    for (const auto& s : v.subviews()) n += dynamic_cast<T*>(s.get()) ? 1 : 0;
    return n;
}

TEST_F(PaneKit, BlocksStackFromTheTop) {
    struct Step {
        std::string what;
        std::function<void(PaneFlow&)> add;
        Rect frame;        // of the block added last
        double downAfter;  // where the next block starts
    };
    const std::vector<Step> steps{
        {"hero", [](PaneFlow& f) { f.hero("menubar.rectangle", "Arrangement", "Pick a persona."); },
         {28, kTop - 22 - 92, 727, 92}, 114},
        {"section", [](PaneFlow& f) { f.section("Personas"); }, {32, kTop - 114 - 26 - 16, 719, 16}, 114 + 51},
        {"space", [](PaneFlow& f) { f.space(5); }, {32, kTop - 114 - 26 - 16, 719, 16}, 170},
        {"custom", [](PaneFlow& f) { f.custom(std::make_shared<ui::View>(), 60, 10); },
         {38, kTop - 170 - 60, 707, 60}, 230},
        {"custom without inset", [](PaneFlow& f) { f.custom(std::make_shared<ui::View>(), 40); },
         {28, kTop - 230 - 40, 727, 40}, 270},
        {"empty card", [](PaneFlow& f) { f.card({}); }, {28, kTop - 270 - 44, 727, 44}, 314},
        {"buttons", [](PaneFlow& f) { f.buttons({{"Apply", {}}}); }, {28, kTop - 314 - 12 - 32, 727, 32}, 358},
    };
    PaneFlow flow(*host);
    EXPECT_EQ(flow.contentWidth(), 727);
    EXPECT_EQ(flow.used(), 28);
    for (const Step& step : steps) {
        step.add(flow);
        ASSERT_FALSE(host->subviews().empty());
        const auto& last = host->subviews().back();
        EXPECT_EQ(last->frame(), step.frame) << step.what;
        EXPECT_EQ(flow.down, step.downAfter) << step.what;
        EXPECT_EQ(last->autoresizingMask(), ui::autoresize::widthSizable | ui::autoresize::minYMargin) << step.what;
    }
    EXPECT_EQ(flow.used(), 358 + 28);
}

TEST_F(PaneKit, ABlurbIsAsTallAsItsWrappedProse) {
    struct Case {
        std::string text;
        double indent;
    };
    for (const Case& c : std::vector<Case>{{"Short.", 0}, {kLong, 4}, {kLong, 400}}) {
        host->removeAllSubviews();
        PaneFlow flow(*host);
        flow.blurb(c.text, c.indent);
        const double width = 727 - c.indent - 4;
        const double height = std::max(16.0, wrapped(c.text, 12.5, width) + 3);
        const Rect frame = host->subviews().back()->frame();
        EXPECT_EQ(frame.minX(), 28 + c.indent) << c.indent;
        EXPECT_EQ(frame.width(), width) << c.indent;
        EXPECT_NEAR(frame.height(), height, 1) << c.indent;
        EXPECT_EQ(flow.down, 12 + frame.height()) << c.indent;
        EXPECT_EQ(frame.maxY(), kTop - 12) << c.indent;
        auto shown = dynamic_cast<ui::TextField*>(host->subviews().back().get());
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->isTruncated()) << "the prose fits its label at indent " << c.indent;
    }
    EXPECT_GT(PaneFlow::textHeight(kLong, 200), PaneFlow::textHeight(kLong, 600));
}

TEST_F(PaneKit, TheHeroShowsItsSymbolTitleAndSubtitle) {
    PaneFlow flow(*host);
    flow.hero("menubar.rectangle", "Arrangement", "Pick a persona.");
    auto card = std::dynamic_pointer_cast<ui::Box>(host->subviews().back());
    ASSERT_TRUE(card);
    const auto& parts = card->contentView()->subviews();
    ASSERT_EQ(parts.size(), 3u);
    auto glyph = dynamic_cast<ui::ImageView*>(parts[0].get());
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->frame(), (Rect{18, 26, 40, 40}));
    EXPECT_TRUE(glyph->image().has_value());
    EXPECT_EQ(glyph->accessibilityLabel(), "Arrangement");
    EXPECT_EQ(parts[1]->frame(), (Rect{76, 19, 727 - 94, 18}));
    EXPECT_EQ(parts[1]->accessibilityValue(), "Pick a persona.");
    EXPECT_EQ(parts[2]->frame(), (Rect{76, 39, 727 - 94, 34}));
    EXPECT_EQ(parts[2]->accessibilityValue(), "Arrangement");
}

TEST_F(PaneKit, CardRowsHaveTheirHeightsSeparatorsAndReserves) {
    const double m = 727 - 36;
    auto control = [](double w) { return std::make_shared<ui::View>(Rect{0, 0, w, 20}); };
    const std::string shortSub = "One line.";
    struct Case {
        std::string what;
        std::vector<PaneRow> rows;
        std::vector<double> heights;
        std::vector<bool> separators;
    };
    const double noteH = PaneFlow::textHeight(kLong, m) + 22;
    const double subH = std::max(58.0, wrapped(kLong, 11.5, m - 58) + 3 + 44);
    const std::vector<Case> cases{
        {"plain rows", {PaneRow("One"), PaneRow("Two", std::nullopt, control(38))}, {44, 44}, {false, true}},
        {"two notes", {PaneRow::note(kLong), PaneRow::note("Short.")},
         {noteH, PaneFlow::textHeight("Short.", m) + 22}, {false, false}},
        {"a row after a note", {PaneRow::note("Short."), PaneRow("After")},
         {PaneFlow::textHeight("Short.", m) + 22, 44}, {false, true}},
        {"a one-line subtitle", {PaneRow("Title", shortSub, control(30))},
         {std::max(58.0, wrapped(shortSub, 11.5, m - 58) + 3 + 44)}, {false}},
        {"a long subtitle", {PaneRow("Title", kLong, control(30))}, {subH}, {false}},
    };
    for (const Case& c : cases) {
        auto card = PaneFlow::rowsCard(727, c.rows);
        double total = 0;
        for (double h : c.heights) total += h;
        EXPECT_NEAR(card->frame().height(), total, 1) << c.what;
        const auto rows = rowViews(*card);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        double fromTop = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i]->frame().height(), c.heights[i], 1) << c.what << " row " << i;
            EXPECT_NEAR(rows[i]->frame().maxY(), card->frame().height() - fromTop, 1) << c.what << " row " << i;
            EXPECT_EQ(countOf<ui::Box>(*rows[i]), c.separators[i] ? 1 : 0) << c.what << " row " << i;
            fromTop += rows[i]->frame().height();
        }
    }
    EXPECT_GT(subH, 58) << "the long subtitle makes its row taller than the least";
}

TEST_F(PaneKit, AControlReservesItsWidthAndSitsAtTheRightEnd) {
    struct Case {
        double controlWidth;
        double titleWidth; // the text column
        Rect controlFrame;
    };
    const double m = 727 - 36;
    for (const Case& c : std::vector<Case>{{30, m - 58, {727 - 18 - 38, 11, 38, 22}},
                                           {38, m - 58, {727 - 18 - 38, 11, 38, 22}},
                                           {60, m - 80, {727 - 18 - 60, 11, 60, 22}}}) {
        auto control = std::make_shared<ui::View>(Rect{0, 0, c.controlWidth, 20});
        auto card = PaneFlow::rowsCard(727, {PaneRow("Title", std::nullopt, control)});
        auto row = rowViews(*card).at(0);
        auto title = dynamic_cast<ui::TextField*>(row->subviews().at(0).get());
        ASSERT_TRUE(title);
        EXPECT_EQ(title->frame(), (Rect{18, 13, c.titleWidth, 18})) << c.controlWidth;
        EXPECT_EQ(control->frame(), c.controlFrame) << c.controlWidth;
        EXPECT_EQ(control->autoresizingMask(), ui::autoresize::minXMargin);
    }
}

TEST_F(PaneKit, ASubtitleSitsUnderItsTitleAndCarriesItsIdentifier) {
    PaneRow row("Title", std::string("Explains the title."));
    row.subtitleID = "row.subtitle";
    auto card = PaneFlow::rowsCard(400, {row});
    auto view = rowViews(*card).at(0);
    auto sub = view->findView<ui::TextField>("row.subtitle");
    ASSERT_TRUE(sub);
    auto title = dynamic_cast<ui::TextField*>(view->subviews().at(0).get());
    ASSERT_TRUE(title);
    EXPECT_EQ(sub->frame().maxY() + 2, title->frame().minY()) << "a 2 pt gap";
    EXPECT_NEAR(sub->frame().minY(), view->frame().height() - title->frame().maxY(), 0.5)
        << "the text block is centred in the row";
    EXPECT_EQ(sub->frame().width(), 400 - 36);
}

TEST_F(PaneKit, ButtonRowsSpaceTheirButtonsAndKeepTheStatusWhole) {
    PaneFlow flow(*host);
    EXPECT_EQ(flow.buttons({{"OK", {}}, {"Arrange my bar the way this persona would", {}}}), nullptr);
    const auto& row = host->subviews().back();
    ASSERT_EQ(row->subviews().size(), 2u);
    auto longOne = ui::Button::push("Arrange my bar the way this persona would");
    longOne->sizeToFit();
    EXPECT_EQ(row->subviews()[0]->frame(), (Rect{0, 0, 92, 32})) << "a short title gets the least width";
    EXPECT_EQ(row->subviews()[1]->frame(), (Rect{102, 0, longOne->frame().width() + 16, 32}));

    auto status = flow.buttons({{"Apply", {}}}, std::string("Nothing to apply yet."));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->identifier(), orv::SettingsWindowController::proseOneLine);
    EXPECT_EQ(status->frame(), (Rect{106, 8, 727 - 102 - 8, 16}));
    EXPECT_EQ(status->text(), "Nothing to apply yet.");

    host->removeAllSubviews();
    PaneFlow crowded(*host);
    std::vector<orv::PaneButton> many(8, orv::PaneButton{"Go", {}});
    auto squeezed = crowded.buttons(many, std::string("Status"));
    ASSERT_TRUE(squeezed);
    EXPECT_EQ(squeezed->frame().width(), 60) << "the status line keeps a least width";
}

TEST_F(PaneKit, ALegacyBlockIsTrimmedToWhatItsBuilderPlaced) {
    PaneFlow flow(*host);
    flow.space(100);
    auto empty = flow.legacyBlock([](ui::View&) {});
    EXPECT_EQ(empty->frame().height(), 0);
    EXPECT_EQ(flow.down, 100);

    std::shared_ptr<ui::View> a, b;
    auto block = flow.legacyBlock([&](ui::View& canvas) {
        a = std::make_shared<ui::View>(Rect{10, 1550, 50, 50});
        b = std::make_shared<ui::View>(Rect{20, 1400, 50, 30});
        b->setAutoresizingMask(ui::autoresize::minYMargin | ui::autoresize::heightSizable);
        canvas.addSubview(a);
        canvas.addSubview(b);
    });
    EXPECT_EQ(block->frame(), (Rect{0, kTop - 100 - 200, 783, 200}));
    EXPECT_EQ(a->frame(), (Rect{10, 150, 50, 50}));
    EXPECT_EQ(b->frame(), (Rect{20, 0, 50, 30})) << "trimming neither moved nor stretched it";
    EXPECT_EQ(b->autoresizingMask(), ui::autoresize::minYMargin | ui::autoresize::heightSizable);
    EXPECT_EQ(flow.down, 300);

    auto below = flow.legacyBlock([](ui::View& canvas) {
        canvas.addSubview(std::make_shared<ui::View>(Rect{0, -20, 10, 40}));
    });
    EXPECT_EQ(below->frame().height(), 1600) << "a subview below the canvas leaves it whole";
}

TEST_F(PaneKit, BlocksKeepTheirPlaceFromTheTopWhenTheHostIsResized) {
    PaneFlow flow(*host);
    flow.hero("menubar.rectangle", "Arrangement", "Pick a persona.");
    flow.card({PaneRow("Row", std::nullopt, std::make_shared<ui::View>(Rect{0, 0, 38, 22}))});
    auto card = std::dynamic_pointer_cast<ui::Box>(host->subviews().back());
    auto control = rowViews(*card).at(0)->subviews().back();
    host->setFrameSize({983, kTop + 300});
    EXPECT_EQ(card->frame(), (Rect{28, kTop + 300 - 114 - 44, 927, 44}));
    EXPECT_EQ(control->frame().maxX(), 927 - 18) << "the control stays pinned to the right";
}

} // namespace
