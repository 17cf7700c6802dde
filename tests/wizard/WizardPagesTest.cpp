// The wizard's pages drawn as a person sees them: the summary, the checklist
// and the done page in light and dark (left in <build>/wizard-renders), the
// checklist's height and row growth, the balanced wrap, the buttons' wiring
// and the waiting arc.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Orvelline/wizard/BalancedWrap.hpp"
#include "Orvelline/wizard/CapabilityArt.hpp"
#include "Orvelline/wizard/ChecklistScreen.hpp"
#include "Orvelline/wizard/DoneScreen.hpp"
#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/PermissionScreen.hpp"
#include "Orvelline/wizard/OrvellineWizardBrand.hpp"
#include "Orvelline/wizard/PermissionWizardView.hpp"
#include "Orvelline/wizard/SummaryScreen.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/Window.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/ReferenceImage.hpp"
#include "tests/support/TestEnv.hpp"

namespace wizard_pages_tests {

using orv::ChecklistScreen;
using orv::QVBalancedWrap;
using orv::QVChecklistFit;
using orv::QVPermissionWizardView;
using orv::QVResolvedBrand;
using orv::WizardPageView;
using platform::Appearance;
using platform::Font;
using platform::Size;

const std::filesystem::path kRenders = std::filesystem::path(ORV_BINARY_DIR) / "wizard-renders";

QVResolvedBrand brandFor(bool dark) { return QVResolvedBrand(orv::OrvellinePermissionWizard::brand(), dark); }

std::shared_ptr<WizardPageView> pageOf(const orv::WizardNodePtr& body, bool dark, double width, double height) {
    auto page = std::make_shared<WizardPageView>();
    const auto brand = brandFor(dark);
    page->setContent(body, brand.ground, brand.groundTop);
    page->setFrame({0, 0, width, height});
    page->layoutSubtreeIfNeeded();
    return page;
}

std::optional<platform::Bitmap> render(WizardPageView& page, bool dark, const std::string& name) {
    std::filesystem::create_directories(kRenders);
    auto shot = page.renderBitmap(2, dark ? Appearance::darkAqua() : Appearance::aqua());
    EXPECT_TRUE(shot) << name;
    if (shot) {
        EXPECT_TRUE(shot->writePNG((kRenders / (name + ".png")).string())) << name;
    }
    return shot;
}

void expectLooksLike(const platform::Bitmap& shot, const std::string& name) {
    orvtest::expectLooksLike(shot, ORV_SOURCE_DIR "/tests/wizard/reference", name,
                             kRenders.string(), "ORV_UPDATE_WIZARD_REFERENCES");
}

platform::ui::View* findTitled(platform::ui::View& root, const std::string& title) {
    platform::ui::View* found = nullptr;
    root.visit([&](platform::ui::View& v) {
        if (auto* b = dynamic_cast<orv::WizardButton*>(&v); b && b->title() == title) {
            found = b;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<std::string> texts(platform::ui::View& root) {
    std::vector<std::string> out;
    root.visit([&](platform::ui::View& v) {
        if (auto* t = dynamic_cast<orv::WizardTextView*>(&v)) out.push_back(t->text().string());
        return true;
    });
    return out;
}

int lines(const std::string& s, double size, double width) {
    platform::TextAttributes a;
    a.font = Font::system(size);
    return platform::TextLayout(platform::AttributedString(s, a), width).lineCount();
}

double height(const std::string& s, double size, std::optional<double> width) {
    platform::TextAttributes a;
    a.font = Font::system(size);
    return platform::TextLayout(platform::AttributedString(s, a), width).size().height;
}

class WizardPages : public ::testing::Test {
protected:
    void SetUp() override {
        savedGrow_ = QVChecklistFit::growRows;
        QVChecklistFit::cutRows.clear();
    }
    void TearDown() override {
        QVChecklistFit::growRows = savedGrow_;
        QVChecklistFit::cutRows.clear();
    }
    bool savedGrow_ = true;
};

TEST_F(WizardPages, SummaryTicksGrantedRowsAndWiresItsButtons) {
    int started = 0, declined = 0;
    for (bool dark : {false, true}) {
        orv::SummaryScreen s{brandFor(dark), wizardtest::product(), wizardtest::productShaped(),
                             {{"accessibility", true}}, [&] { ++started; }, [&] { ++declined; }};
        auto page = pageOf(s.body(), dark, 620, 560);
        const auto shot = render(*page, dark, std::string("wizard-summary-") + (dark ? "dark" : "light"));
        ASSERT_TRUE(shot);
        expectLooksLike(*shot, std::string("summary-") + (dark ? "dark" : "light"));

        const auto t = texts(*page);
        EXPECT_EQ(std::count(t.begin(), t.end(), "Optional"), 2) << "the two optional rows carry the chip";
        EXPECT_NE(std::find(t.begin(), t.end(), "Set up Orvelline"), t.end());
        // Every text and button lies inside the page, none cut.
        page->visit([&](platform::ui::View& v) {
            if (&v == page.get()) return true;
            const auto f = v.frame();
            EXPECT_GE(f.minX(), 0) << v.accessibilityLabel();
            EXPECT_LE(f.maxX(), 620.5) << v.accessibilityLabel();
            EXPECT_LE(f.maxY(), 560.5) << v.accessibilityLabel();
            return true;
        });
        auto* get = findTitled(*page, "Get Started");
        auto* notNow = findTitled(*page, "Not now");
        ASSERT_TRUE(get && notNow);
        EXPECT_NEAR(get->frame().midX(), 310, 1) << "centred";
        dynamic_cast<orv::WizardButton*>(get)->performClick();
        dynamic_cast<orv::WizardButton*>(notNow)->performClick();
    }
    EXPECT_EQ(started, 2);
    EXPECT_EQ(declined, 2);
}

TEST_F(WizardPages, ChecklistRowsShowTheOneButtonThatMovesThemOn) {
    std::vector<std::string> acted;
    int skipped = 0, finished = 0;
    auto perms = wizardtest::productShaped();
    perms.push_back(wizardtest::permission("input", "Input Monitoring", "Lets Orvelline see the keys you press.",
                                           "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"));
    for (bool dark : {false, true}) {
        ChecklistScreen c{brandFor(dark),
                          wizardtest::product(),
                          perms,
                          {},
                          {{"accessibility", true}},
                          {{"screen", true}},
                          std::string("location"),
                          [&](const std::string& id) { acted.push_back(id); },
                          [&] { ++skipped; },
                          [&] { ++finished; }};
        const double h = QVPermissionWizardView::checklistHeight(
            4, ChecklistScreen::subtitleText(c.product, 4, 2, false),
            {perms[0].benefit, perms[1].benefit, perms[2].benefit, perms[3].benefit});
        auto page = pageOf(c.body(), dark, QVPermissionWizardView::checklistWidth, h);
        const auto shot = render(*page, dark, std::string("wizard-checklist-") + (dark ? "dark" : "light"));
        ASSERT_TRUE(shot);
        expectLooksLike(*shot, std::string("checklist-") + (dark ? "dark" : "light"));

        EXPECT_FALSE(findTitled(*page, "Open Accessibility Settings")) << "a granted row has no button";
        auto* repair = dynamic_cast<orv::WizardButton*>(findTitled(*page, "Repair"));
        auto* outline = dynamic_cast<orv::WizardButton*>(findTitled(*page, "FINISH IN SYSTEM SETTINGS"));
        auto* open = dynamic_cast<orv::WizardButton*>(findTitled(*page, "Open Input Monitoring Settings"));
        ASSERT_TRUE(repair && outline && open);
        repair->performClick();
        outline->performClick();
        open->performClick();
        dynamic_cast<orv::WizardButton*>(findTitled(*page, "Skip for now"))->performClick();
        dynamic_cast<orv::WizardButton*>(findTitled(*page, "Done"))->performClick();

        // Rows report their frames, stacked in order inside the page.
        const auto frames = ChecklistScreen::rowFrames(*page);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_LT(frames.at("accessibility").maxY(), frames.at("screen").minY());
        EXPECT_LT(frames.at("location").maxY(), frames.at("input").minY());
        EXPECT_LE(frames.at("input").maxY(), h);
        EXPECT_LE(findTitled(*page, "Done")->frame().maxY(), h) << "the measured height holds the whole page";
        EXPECT_TRUE(QVChecklistFit::cutRows.empty());
    }
    EXPECT_EQ(acted, (std::vector<std::string>{"screen", "input", "screen", "input"}))
        << "the outlined row is being finished elsewhere and does nothing";
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(finished, 2);
}

TEST_F(WizardPages, ChecklistStepsUseTheirOwnLabels) {
    orv::QVChecklistStep step{"helper", "Install the helper", "Keeps the curtain in place.", "wrench", "Install",
                              "FINISH IN SYSTEM SETTINGS", true, [] { return false; }, [] {}};
    ChecklistScreen c{brandFor(false), wizardtest::product(), {}, {step}, {}, {}, std::nullopt, {}, {}, {}};
    auto page = pageOf(c.body(), false, 580, 400);
    EXPECT_TRUE(findTitled(*page, "Install"));
    const auto t = texts(*page);
    EXPECT_NE(std::find(t.begin(), t.end(), "Take each step below in order; each one turns Done by itself."), t.end());
    EXPECT_EQ(orv::QVChecklistItem(step).accessibilityName, "Install the helper");
}

TEST_F(WizardPages, ChecklistHeightFitsTheRowsAndTheirText) {
    const std::string longSummary =
        "Orvelline keeps your menu bar tidy, hiding what you rarely use and showing it again when you need it. "
        "It moves items only when you ask, and it never reads what is inside the windows of other apps. "
        "Each permission below says what it is for, and you can turn any of them off again in System Settings.";
    const double seven = QVPermissionWizardView::checklistHeight(7, longSummary, {});
    EXPECT_GE(seven, 875);
    EXPECT_LT(seven, 1100) << "rows are not padded out beyond what they show";
    EXPECT_EQ(lines("One short line.", 13, 508), 1);

    const std::string twoLists = "So I can read the two lists macOS keeps about this Mac.";
    const std::string audio = "So it can hear the meeting audio your Mac plays, which macOS keeps behind this switch. ";
    EXPECT_LE(lines(twoLists, 12, ChecklistScreen::benefitWidth), 2);
    EXPECT_GE(height(audio + audio, 12, ChecklistScreen::benefitWidth), height("x\nx", 12, std::nullopt) + 20);
    const double plain = QVPermissionWizardView::checklistHeight(2, std::nullopt, {"a", "a"});
    const double grown = QVPermissionWizardView::checklistHeight(2, std::nullopt, {"a", audio + audio});
    EXPECT_GE(grown - plain, 20);
    EXPECT_EQ(QVPermissionWizardView::checklistHeight(2, std::nullopt, {"a", twoLists}), plain)
        << "two lines fit a row as it is";

    QVChecklistFit::growRows = false;
    EXPECT_EQ(QVPermissionWizardView::checklistHeight(2, std::nullopt, {"a", audio + audio}), plain);
    auto perms = wizardtest::productShaped();
    perms[1].benefit = audio + audio;
    ChecklistScreen c{brandFor(false), wizardtest::product(), perms, {}, {}, {}, std::nullopt, {}, {}, {}};
    pageOf(c.body(), false, 580, 900);
    EXPECT_EQ(QVChecklistFit::cutRows, (std::set<std::string>{"screen"})) << "rows that may not grow cut the text";
    QVChecklistFit::growRows = true;
    pageOf(c.body(), false, 580, 900);
    EXPECT_TRUE(QVChecklistFit::cutRows.empty()) << "a row reports when it is whole again";
}

TEST_F(WizardPages, DonePageSaysWhatIsStillOff) {
    const auto perms = wizardtest::productShaped();
    struct Case {
        std::map<std::string, bool> granted;
        std::string name;
        std::string title;
    };
    const Case cases[] = {
        {{{"accessibility", true}, {"screen", true}, {"location", true}}, "all-set", "All set."},
        {{{"accessibility", true}, {"screen", true}, {"location", false}}, "location-off", "Ready when you are."},
    };
    for (const auto& c : cases)
        for (bool dark : {false, true}) {
            int closed = 0;
            orv::DoneScreen d{brandFor(dark), wizardtest::product(), c.granted, perms, [&] { ++closed; }};
            auto page = pageOf(d.body(), dark, 620, 560);
            render(*page, dark, "wizard-done-" + c.name + (dark ? "-dark" : "-light"));
            const auto t = texts(*page);
            EXPECT_NE(std::find(t.begin(), t.end(), c.title), t.end());
            EXPECT_NE(std::find(t.begin(), t.end(), d.subtitle()), t.end());
            auto* done = dynamic_cast<orv::WizardButton*>(findTitled(*page, "Done"));
            ASSERT_TRUE(done);
            EXPECT_NEAR(done->frame().midY(), 280, 120) << "the content sits in the middle of the page";
            done->performClick();
            EXPECT_EQ(closed, 1);
        }
}

// A stand-in child: a text of `chars` 6-point characters, each line 10 tall.
QVBalancedWrap::Subview fakeText(double natural) {
    return [natural](std::optional<double> w) -> Size {
        if (!w || *w >= natural) return {natural, 10};
        const double lines = std::ceil(natural / std::max(*w, 1.0));
        return {std::min(*w, natural), lines * 10};
    };
}

TEST(WizardBalancedWrap, MeasuresTheNarrowestWidthWithoutAddingLines) {
    EXPECT_EQ(QVBalancedWrap::sizeThatFits(300.0, {}), (Size{0, 0}));
    EXPECT_FALSE(QVBalancedWrap::placeSubviews({0, 0, 100, 20}, {}));
    for (std::optional<double> w : {std::optional<double>(), std::optional<double>(INFINITY), std::optional<double>(1),
                                    std::optional<double>(0.5)})
        EXPECT_EQ(QVBalancedWrap::sizeThatFits(w, {fakeText(250)}), fakeText(250)(w));
    EXPECT_EQ(QVBalancedWrap::sizeThatFits(300.0, {fakeText(250)}), (Size{251, 10}))
        << "one line stays one line (the last fitting midpoint plus a point)";
    const Size two = QVBalancedWrap::sizeThatFits(300.0, {fakeText(450)});
    EXPECT_EQ(two.height, 20);
    EXPECT_NEAR(two.width, 226, 1) << "two even lines of about half the text";
    EXPECT_EQ(QVBalancedWrap::sizeThatFits(300.0, {fakeText(450), fakeText(10)}), two) << "a second child is ignored";
    EXPECT_EQ(QVBalancedWrap::placeSubviews({5, 6, 100, 20}, {fakeText(450), fakeText(10)}),
              (platform::Rect{5, 6, 100, 20}));
}

TEST(WizardBalancedWrap, FootnoteLinesComeOutEven) {
    const auto brand = brandFor(false);
    orv::SummaryScreen s{brand, wizardtest::product(), {}, {}, {}, {}};
    const auto text = [&] {
        return orv::WizardNode::text(s.footnote(), Font::system(11), brand.inkMuted, platform::TextAlignment::Center);
    };
    const double width = 300;
    const Size plain = text()->measure(width);
    const Size balanced = orv::WizardNode::balanced(text())->measure(width);
    EXPECT_EQ(balanced.height, plain.height) << "no line is added";
    EXPECT_LT(balanced.width, plain.width - 40) << "the lines are shorter than the full width";
    // The balanced lines: the last one nearly as long as the first.
    platform::TextAttributes a;
    a.font = Font::system(11);
    platform::TextLayout lay(platform::AttributedString(s.footnote(), a), balanced.width);
    EXPECT_EQ(lay.lineCount(), 2);

    auto side = orv::WizardNode::row(20, orv::WizardAlign::start,
                                     {text()->frame(width, std::nullopt),
                                      orv::WizardNode::balanced(text())->frame(width, std::nullopt)})
                    ->padding(orv::WizardEdges::all(16));
    auto page = pageOf(side, false, 2 * width + 52, 80);
    render(*page, false, "wizard-footnote-plain-and-balanced");
}

TEST(WizardArt, IllustrationsDrawInBothAppearances) {
    const auto brand = orv::OrvellinePermissionWizard::brand();
    std::vector<orv::WizardNodePtr> cells;
    for (bool dark : {false, true}) {
        const QVResolvedBrand r(brand, dark);
        const auto line = orv::wizardOpacity(r.inkMuted, 0.3);
        for (auto make : {orv::QVCapabilityArt::menuBar, orv::QVCapabilityArt::capture, orv::QVCapabilityArt::location}) {
            auto v = make(r.accent, r.ink, line, dark);
            EXPECT_EQ(v->frame().size, (Size{orv::QVCapabilityArt::width, orv::QVCapabilityArt::height}));
            auto bmp = v->renderBitmap(2, dark ? Appearance::darkAqua() : Appearance::aqua());
            ASSERT_TRUE(bmp);
            const auto px = bmp->pixels();
            int painted = 0;
            for (int y = 0; y < px.height; y += 3)
                for (int x = 0; x < px.width; x += 3) painted += px.alphaAt(x, y) > 0 ? 1 : 0;
            EXPECT_GT(painted, 200) << v->identifier();
        }
    }
    for (bool dark : {false, true}) {
        const QVResolvedBrand r(brand, dark);
        const auto line = orv::wizardOpacity(r.inkMuted, 0.3);
        std::vector<orv::WizardNodePtr> row;
        for (auto make : {orv::QVCapabilityArt::menuBar, orv::QVCapabilityArt::capture, orv::QVCapabilityArt::location})
            row.push_back(orv::WizardNode::item({orv::QVCapabilityArt::width, orv::QVCapabilityArt::height},
                                                [=] { return make(r.accent, r.ink, line, dark); }));
        auto page = pageOf(orv::WizardNode::row(12, orv::WizardAlign::center, row)->padding(orv::WizardEdges::all(12)),
                           dark, 3 * 200 + 48, 114);
        render(*page, dark, std::string("wizard-art-") + (dark ? "dark" : "light"));
    }
}

TEST(WizardMark, AppIconMarkFallsBackToThePlainIcon) {
    auto mark = orv::QVWizardBrand::appIconMark(30)(true);
    auto* image = dynamic_cast<platform::ui::ImageView*>(mark.get());
    ASSERT_TRUE(image && image->image());
    EXPECT_EQ(image->image()->size(), (Size{30, 30}));
    EXPECT_EQ(mark->frame().size, (Size{30, 30}));
}

TEST(WizardWaitingArc, TurnsUnlessMotionIsReduced) {
    orvtest::VirtualTime time;
    for (bool reduce : {false, true}) {
        platform::ui::DisplayOptions::setReduceMotion(reduce);
        auto window = platform::ui::Window::make({100, 100, 60, 60});
        auto arc = std::make_shared<orv::WaitingArc>(platform::Color::black());
        window->contentView()->addSubview(arc);
        platform::Clock::advance(0.2);
        if (reduce) {
            EXPECT_EQ(arc->angle(), 0) << "Reduce Motion holds the arc still";
        } else {
            EXPECT_GT(arc->angle(), 1.0);
        }
        EXPECT_TRUE(arc->renderBitmap(2));
        arc->removeFromSuperview();
        EXPECT_FALSE(arc->isSpinning()) << "no timer once it leaves the window";
        window->close();
    }
    platform::ui::DisplayOptions::resetForTests();
}

// A pane the app must be added to by hand (Full Disk Access takes no prompt).
orv::QVPermission manualDrag() {
    auto p = wizardtest::permission("disk", "Full Disk Access", "Lets Orvelline read the system's item records.",
                                    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
    p.requiresManualDrag = true;
    p.rowsToTick = {"Orvelline"};
    return p;
}

orv::DragGuide::Tile* guideTile(platform::ui::View& root) {
    orv::DragGuide::Tile* found = nullptr;
    root.visit([&](platform::ui::View& v) {
        if (!found) found = dynamic_cast<orv::DragGuide::Tile*>(&v);
        return !found;
    });
    return found;
}

TEST(WizardDragGuide, ShowsOnAManualDragPageUntilItIsGranted) {
    orvtest::VirtualTime time;
    for (bool dark : {false, true}) {
        auto screen = std::make_shared<orv::PermissionScreen>(wizardtest::product(), manualDrag(), 0, 1,
                                                              orv::PermissionScreen::Flags{});
        screen->update(false, false);
        auto page = pageOf(screen->body(brandFor(dark), dark), dark, 660, 860);
        render(*page, dark, std::string("page-drag-guide-") + (dark ? "dark" : "light"));
        auto* tile = guideTile(*page);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->toolTip(), "Drag Orvelline into the list in System Settings");
        const auto all = texts(*page);
        for (const char* line : {"Click + in that list and choose Orvelline, then switch it on:",
                                 "Or drag it in. Either way pick the app itself, not anything inside it.",
                                 "the list in System Settings, not here"})
            EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
        // The drop picture takes what the row leaves: to the page's padding.
        platform::ui::View* drop = nullptr;
        page->visit([&](platform::ui::View& v) {
            if (auto* t = dynamic_cast<orv::WizardTextView*>(&v); t && t->text().string() == "the list in System Settings, not here")
                drop = &v;
            return true;
        });
        ASSERT_TRUE(drop);
        // Both are placed on the page itself.
        const auto dropFrame = drop->frame();
        const auto tileFrame = tile->frame();
        EXPECT_GT(dropFrame.minX(), tileFrame.maxX());
        EXPECT_NEAR(dropFrame.maxX(), 660 - 28 - 8, 1) << "the text inside the picture, 8 points in";
    }

    // Granted, a dead tick, a page with the system dialog's picture, a pane
    // a prompt fills: no guide.
    struct Case {
        const char* why;
        bool granted, dead, picture, manual;
    };
    for (const Case c : {Case{"granted", true, false, false, true}, Case{"ticked dead", false, true, false, true},
                         Case{"a dialog picture", false, false, true, true}, Case{"no manual drag", false, false, false, false}}) {
        auto p = manualDrag();
        p.requiresManualDrag = c.manual;
        if (c.picture) p.dialogImageName = "a-dialog-picture";
        auto screen = std::make_shared<orv::PermissionScreen>(wizardtest::product(), p, 0, 1, orv::PermissionScreen::Flags{});
        screen->update(c.granted, c.dead);
        EXPECT_FALSE(screen->dragGuideShown()) << c.why;
        auto page = pageOf(screen->body(brandFor(false), false), false, 660, 860);
        EXPECT_FALSE(guideTile(*page)) << c.why;
    }
}

TEST(WizardDragGuide, TheTileLiftsUnderThePointerUnlessMotionIsReduced) {
    orvtest::VirtualTime time;
    for (bool reduce : {false, true}) {
        platform::ui::DisplayOptions::setReduceMotion(reduce);
        orv::DragGuide::Tile tile(std::nullopt, "Orvelline", platform::Color::black());
        EXPECT_EQ(tile.shadowOpacity(), 0.1);
        EXPECT_EQ(tile.shadowRadius(), 5);
        tile.setHovering(true);
        platform::Clock::advance(0.1);
        if (!reduce) {
            EXPECT_GT(tile.scale(), 1.0);
            EXPECT_LT(tile.scale(), 1.06) << "still easing at 0.1 s";
        }
        platform::Clock::advance(0.1);
        EXPECT_DOUBLE_EQ(tile.scale(), reduce ? 1.0 : 1.06);
        EXPECT_EQ(tile.shadowOpacity(), 0.2) << "the shadow deepens either way";
        EXPECT_EQ(tile.shadowRadius(), 9);
        tile.setHovering(false);
        platform::Clock::advance(0.2);
        EXPECT_DOUBLE_EQ(tile.scale(), 1.0);
        EXPECT_EQ(tile.shadowOpacity(), 0.1);
    }
    platform::ui::DisplayOptions::resetForTests();

    // The pointer itself, in a window: entering and leaving the tile.
    auto window = platform::ui::Window::make({100, 100, 200, 120});
    auto tile = std::make_shared<orv::DragGuide::Tile>(std::nullopt, "Orvelline", platform::Color::black());
    window->contentView()->addSubview(tile);
    window->orderFront();
    ASSERT_TRUE(platform::ui::interact::hover(*tile));
    EXPECT_TRUE(tile->hovering());
    platform::ui::interact::moveAway();
    EXPECT_FALSE(tile->hovering());
    window->close();
}

} // namespace wizard_pages_tests

