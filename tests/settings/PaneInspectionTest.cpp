// The layout inspections on fixture views (wrapping rows, marked prose,
// by-design truncation, the 2 pt tolerance, the narrow-window prediction)
// and the offscreen render: one window per appearance, the pane's frames,
// the questions asked of the pane rendered last.
#include <cmath>
#include <string>
#include <vector>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::SettingsWindowController;
using Pane = SettingsWindowController::Pane;
using platform::Rect;
namespace ui = platform::ui;

namespace {

const std::string kLongWrapping =
    "A sentence deliberately long enough that it cannot fit on one line at this width, and must therefore wrap onto "
    "several, exactly as the shipped one did.";
const std::string kMovedSentence = "15 icons have moved since the last save, more than a person drags, so your saved "
                                   "arrangement was kept rather than overwritten.";
const std::string kAppName = "Some Application With A Very Long Name Indeed.app";

std::shared_ptr<ui::TextField> fixtureLabel(const std::string& text, double size, Rect frame, bool wrapping,
                                     bool marked = false) {
    auto l = wrapping ? ui::TextField::wrappingLabel(text) : ui::TextField::label(text);
    l->setFont(orv::Theme::ui(size));
    if (!wrapping) l->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    if (marked) l->setIdentifier(SettingsWindowController::proseOneLine);
    l->setFrame(frame);
    return l;
}

std::shared_ptr<ui::View> fixtureHolding(Rect frame, const std::shared_ptr<ui::View>& child) {
    auto v = std::make_shared<ui::View>(frame);
    v->addSubview(child);
    return v;
}

class PaneInspection : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        SettingsWindowController::shared().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
    }
    void TearDown() override {
        SettingsWindowController::shared().resetForTests();
        SettingsKitTest::TearDown();
    }
};

TEST_F(PaneInspection, TheTextFitWalkCatchesWhatClipsAndClearsWhatFits) {
    struct Case {
        const char* name;
        std::string text;
        double size;
        Rect frame;
        bool wrapping, marked;
        bool clips;
    };
    const Case cases[] = {
        {"wrapping row too short", kLongWrapping, 11.5, {0, 0, 280, 16}, true, false, true},
        {"wrapping row tall enough", kLongWrapping, 11.5, {0, 0, 280, 220}, true, false, false},
        {"marked prose elided", kMovedSentence, 11, {0, 0, 250, 16}, false, true, true},
        {"marked prose wide enough", kMovedSentence, 11, {0, 0, 900, 16}, false, true, false},
        {"unmarked label truncating by design", kAppName, 11, {0, 0, 60, 16}, false, false, false},
        {"the same label marked", kAppName, 11, {0, 0, 60, 16}, false, true, true},
    };
    for (const Case& c : cases) {
        auto view = fixtureHolding({0, 0, 1000, 240}, fixtureLabel(c.text, c.size, c.frame, c.wrapping, c.marked));
        const auto lines = SettingsWindowController::labelsThatClip(*view);
        EXPECT_EQ(!lines.empty(), c.clips) << c.name;
        if (c.clips && !lines.empty()) {
            EXPECT_NE(lines[0].find(c.wrapping ? "pt row holds " : "pt prose label holds "), std::string::npos)
                << lines[0];
            EXPECT_NE(lines[0].find("\u201C" + c.text.substr(0, 10)), std::string::npos) << lines[0];
            EXPECT_TRUE(lines[0].ends_with("\u2026\u201D")) << lines[0];
        }
    }
}

TEST_F(PaneInspection, ALabelTruncatingByDesignIsACandidateOnly) {
    auto view = fixtureHolding({0, 0, 1000, 60}, fixtureLabel(kAppName, 11, {0, 0, 60, 16}, false));
    auto found = SettingsWindowController::truncationCandidates(*view);
    EXPECT_EQ(found.seen, 1);
    EXPECT_EQ(found.marked, 0);
    ASSERT_EQ(found.elided.size(), 1u);
    EXPECT_TRUE(found.elided[0].starts_with("60pt holds ")) << found.elided[0];
    EXPECT_NE(found.elided[0].find("pt [unmarked]: \u201CSome Application"), std::string::npos) << found.elided[0];

    auto armed = fixtureHolding({0, 0, 1000, 60}, fixtureLabel("armed?", 11, {0, 0, 900, 16}, false, true));
    found = SettingsWindowController::truncationCandidates(*armed);
    EXPECT_EQ(found.seen, 1);
    EXPECT_EQ(found.marked, 1);
    EXPECT_TRUE(found.elided.empty());
}

TEST_F(PaneInspection, TwoPointsOverStillFitsTwoAndAHalfDoNot) {
    auto probe = fixtureLabel(kAppName, 11, {0, 0, 2000, 16}, false);
    const double natural = std::ceil(probe->fittingSize().width);
    for (const auto& [over, elided] : std::vector<std::pair<double, bool>>{{0, false}, {2, false}, {2.5, true}}) {
        auto field = fixtureLabel(kAppName, 11, {0, 0, natural - over, 16}, false);
        EXPECT_EQ(SettingsWindowController::elidedWidth(*field).has_value(), elided) << over << " pt over";
    }
    auto wrapping = fixtureLabel(kLongWrapping, 11, {0, 0, 40, 16}, true);
    EXPECT_FALSE(SettingsWindowController::elidedWidth(*wrapping)) << "a wrapping label is never elided";
}

TEST_F(PaneInspection, TheRangeReporterPredictsClipsAtTheNarrowestPane) {
    // A 780 pt label in an 800 pt pane, the window's 543 pt floor.
    auto natural = [](const std::string& text) {
        return std::ceil(fixtureLabel(text, 11, {0, 0, 4000, 16}, false)->fittingSize().width);
    };
    const std::string longText = "A single-line label whose sentence is far too long to survive the window being "
                                 "dragged to its narrowest permitted width.";
    std::string tooWide = longText;
    while (natural(tooWide) <= 782) tooWide += " More words.";
    struct Case {
        std::string text;
        std::string starts; // empty: nothing reported
    };
    const Case cases[] = {
        {longText, "fits now, clips below "},
        {tooWide, "ALREADY CLIPPED at 800pt: "},
        {"Short.", ""},
    };
    ASSERT_GT(natural(longText), 530);
    ASSERT_LE(natural(longText), 780);
    for (const Case& c : cases) {
        auto view = fixtureHolding({0, 0, 800, 40}, fixtureLabel(c.text, 11, {0, 0, 780, 16}, false));
        const auto lines = SettingsWindowController::rangeLines(*view, 800, SettingsWindowController::minPaneWidth);
        if (c.starts.empty()) {
            EXPECT_TRUE(lines.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_TRUE(lines[0].starts_with(c.starts)) << lines[0];
        if (c.starts.starts_with("fits")) {
            EXPECT_NE(lines[0].find("(window can reach 543pt): "), std::string::npos);
        }
    }
}

TEST_F(PaneInspection, EmptyAnswersBeforeAnyRender) {
    auto& controller = SettingsWindowController::shared();
    ui::View empty(Rect{0, 0, 400, 300});
    EXPECT_TRUE(SettingsWindowController::paneFrames(empty).empty());
    EXPECT_EQ(controller.paneGeometry(), "no pane");
    EXPECT_FALSE(controller.paneContainsButton("Add"));
    EXPECT_FALSE(controller.paneContainsText("Rules"));
    EXPECT_TRUE(controller.paneLabelsFit().empty());
    EXPECT_EQ(controller.paneTruncationCandidates().seen, 0);
    EXPECT_EQ(controller.paneTruncationRange().minPaneWidth, 0);
    const auto board = controller.boardWidth();
    EXPECT_EQ(board.width, 727);
    EXPECT_EQ(board.source, "the default Settings size");
}

TEST_F(PaneInspection, RendersInOneAppearanceShareTheWindowAndAnotherRebuildsIt) {
    auto& controller = SettingsWindowController::shared();
    const std::string light(platform::Appearance::aquaName), dark(platform::Appearance::darkAquaName);

    const auto rules = controller.renderOffscreen(Pane::rules, light);
    const auto first = controller.window;
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible()) << "never ordered on screen";
    ASSERT_TRUE(rules.image);
    EXPECT_GE(orv::SettingsSelfTest::distinctColors(*rules.image), 5);
    EXPECT_GE(rules.frames.size(), 4u);
    EXPECT_TRUE(rules.frames[0].starts_with("NS")) << rules.frames[0];
    EXPECT_TRUE(controller.paneContainsButton("Add"));
    EXPECT_FALSE(controller.paneContainsButton("add"));
    EXPECT_TRUE(controller.paneContainsText("Say what you want your bar to do"));
    EXPECT_EQ(controller.paneLabelsFit(), std::vector<std::string>{});
    EXPECT_TRUE(controller.paneGeometry().starts_with("pane 783x")) << controller.paneGeometry();
    EXPECT_EQ(controller.paneTruncationRange().minPaneWidth, 543);

    const auto account = controller.renderOffscreen(Pane::account, light);
    EXPECT_EQ(controller.window, first) << "the same appearance reuses the window";
    EXPECT_TRUE(controller.paneContainsButton("Sign In\u2026"));
    EXPECT_NE(account.frames, rules.frames);

    const auto darkRules = controller.renderOffscreen(Pane::rules, dark);
    EXPECT_NE(controller.window, first) << "another appearance builds the window again";
    EXPECT_EQ(darkRules.frames, rules.frames) << "only colour differs";
}

} // namespace
