// Chrome tokens, the caret clamp, the host's band and layout, the escapable
// panel, and the self test's verdict.
#include <gtest/gtest.h>

#include <cstdio>

#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/ChromeHost.hpp"
#include "Orvelline/foundation/ChromeSelfTest.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/TextField.hpp"

using namespace platform;

TEST(Chrome, TokensResolveByAppearanceAndLineCarriesAlpha) {
    EXPECT_EQ(*orv::Chrome::ink().resolve(Appearance::darkAqua()), (RGBA{0.941, 0.922, 0.882, 1}));
    EXPECT_EQ(*orv::Chrome::ink().resolve(Appearance::aqua()), (RGBA{0.165, 0.176, 0.188, 1}));
    EXPECT_EQ(*orv::Chrome::goldBright().resolve(*Appearance::named(Appearance::vibrantDarkName)),
              (RGBA{0.506, 0.385, 0.206, 1}));
    EXPECT_EQ(orv::Chrome::line().resolve(Appearance::darkAqua())->a, 0.09);
    EXPECT_EQ(orv::Chrome::line().resolve(Appearance::aqua())->a, 1);
    // Chrome's gold is the theme's gold.
    for (auto ap : {Appearance::aqua(), Appearance::darkAqua()})
        EXPECT_EQ(*orv::Chrome::gold().resolve(ap), *orv::Theme::gold().resolve(ap));
    // WCAG luminance of the extremes.
    EXPECT_EQ(orv::ChromeSelfTest::luminance({1, 1, 1}), 1);
    EXPECT_EQ(orv::ChromeSelfTest::ratio({0, 0, 0}, {1, 1, 1}), 21);
}

TEST(Chrome, CaretClamp) {
    struct Case { double x, width, expect; };
    for (auto c : {Case{0, 300, 31}, Case{290, 300, 269}, Case{150, 300, 150}, Case{10, 62, 31},
                   Case{10, 50, 25}, Case{-500, 80, 31}, Case{1e6, 80, 49}})
        EXPECT_EQ(orv::Chrome::clampCaret(c.x, c.width), c.expect) << c.x << " in " << c.width;
}

TEST(Chrome, BoxesAndHairlines) {
    auto card = orv::Chrome::cardBox({0, 0, 100, 50});
    EXPECT_EQ(card->boxType(), ui::BoxType::Custom);
    EXPECT_EQ(card->cornerRadius, 10);
    EXPECT_EQ(card->borderWidth, 1);
    EXPECT_EQ(*card->fillColor->resolve(Appearance::aqua()), (RGBA{0.984, 0.969, 0.933, 1}));
    auto sep = orv::Chrome::separator(200, 12);
    EXPECT_EQ(sep->frame(), (Rect{12, 0, 176, 1}));
    EXPECT_EQ(sep->borderWidth, 0);
}

TEST(ChromeHost, BandLayoutAndContent) {
    auto host = std::make_shared<orv::ChromeHost>(Rect{0, 0, 300, 200});
    EXPECT_EQ(host->bandHeight(), 0);
    EXPECT_EQ(host->container().frame(), (Rect{0, 0, 300, 200}));
    host->setCaretX(150);
    EXPECT_EQ(host->bandHeight(), 13);
    EXPECT_TRUE(host->needsLayout());
    host->layout();
    EXPECT_EQ(host->container().frame(), (Rect{0, 0, 300, 187}));

    auto content = std::make_shared<ui::View>(Rect{5, 5, 50, 60});
    host->setContent(content);
    EXPECT_EQ(content->frame(), (Rect{0, 127, 300, 60})); // pinned to the body's top
    auto tall = std::make_shared<ui::View>(Rect{0, 0, 10, 400});
    host->setContent(tall);
    EXPECT_EQ(host->container().subviews().size(), 1u);
    EXPECT_EQ(tall->frame(), (Rect{0, 0, 300, 400}));

    // A host shorter than the band has an empty body and still draws its caret.
    auto tiny = std::make_shared<orv::ChromeHost>(Rect{0, 0, 100, 10});
    tiny->setCaretX(50);
    tiny->layout();
    EXPECT_EQ(tiny->container().frame().height(), 0);
    auto bm = tiny->renderBitmap(2, Appearance::aqua());
    ASSERT_TRUE(bm);
    EXPECT_GT(bm->pixels().alphaAt(100, 19), 0); // the caret's foot, near the bottom
}

TEST(ChromeHost, DrawsBodyAndCaretInBothAppearances) {
    auto host = std::make_shared<orv::ChromeHost>(Rect{0, 0, 200, 120});
    host->setCaretX(100);
    for (auto ap : {Appearance::aqua(), Appearance::darkAqua()}) {
        auto px = host->renderBitmap(2, ap)->pixels();
        auto surface = *orv::Chrome::surface().resolve(ap);
        auto mid = px.at(200, 160);
        EXPECT_EQ(mid[0], int(std::lround(surface.r * 255))) << ap.name();
        EXPECT_EQ(mid[3], 255);
        // Caret: filled at its centre just under the apex, empty beside it in the band.
        EXPECT_EQ(px.alphaAt(200, 6), 255);
        EXPECT_EQ(px.alphaAt(140, 6), 0);
        // The body's top border is covered where the caret joins it.
        EXPECT_EQ(px.at(200, 27), px.at(200, 40));
        // Rounded corners stay clear.
        EXPECT_EQ(px.alphaAt(1, 27), 0);
    }
}

TEST(EscapablePanel, EscapeRunsCancelUnlessTyping) {
    auto panel = orv::EscapablePanel::make({0, 0, 300, 200}, ui::style::borderless);
    EXPECT_TRUE(panel->canBecomeKey());
    auto content = std::make_shared<ui::View>(Rect{0, 0, 300, 200});
    auto field = ui::TextField::field("abc");
    field->setFrame({10, 10, 100, 22});
    content->addSubview(field);
    panel->setContentView(content);
    int cancels = 0;
    panel->onCancel = [&] { ++cancels; };
    auto escape = ui::Event::key(ui::EventType::KeyDown, ui::keycode::escape, "\x1b");

    panel->sendEvent(escape);
    EXPECT_EQ(cancels, 1);
    ASSERT_TRUE(panel->makeFirstResponder(field.get()));
    panel->sendEvent(escape);
    EXPECT_EQ(cancels, 1); // editing: the field keeps the key
    EXPECT_FALSE(panel->keyDown(escape));
    panel->makeFirstResponder(nullptr);
    EXPECT_TRUE(panel->keyDown(escape));
    EXPECT_EQ(cancels, 2);
    // Without an action Escape is still consumed, and nothing closes.
    panel->onCancel = nullptr;
    EXPECT_TRUE(panel->keyDown(escape));
    panel->sendEvent(escape);
    EXPECT_FALSE(panel->isClosed());
    // Other keys are the platform's.
    EXPECT_FALSE(panel->keyDown(ui::Event::key(ui::EventType::KeyDown, 0, "a")));
}

TEST(ChromeSelfTest, PassesWithTheShippedTokens) {
    testing::internal::CaptureStdout();
    int rc = orv::ChromeSelfTest::run();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("PASS negative control: a gray-on-gray pair FAILS the floor (1.26:1)"), std::string::npos);
    EXPECT_NE(out.find("PASS muted on card2 meets AA in both themes (dark "), std::string::npos);
    EXPECT_NE(out.find("light 4.87:1)"), std::string::npos);
    EXPECT_NE(out.find("PASS goldFooter on bg meets AA in both themes (dark "), std::string::npos);
    EXPECT_NE(out.find("light 4.98:1)"), std::string::npos);
    EXPECT_NE(out.find("PASS a panel too narrow to clamp centers the caret"), std::string::npos);
    EXPECT_NE(out.find("PASS an anchored panel reserves the 13pt arrow band"), std::string::npos);
    EXPECT_NE(out.find("\nALL CHECKS PASSED\n"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 12 + 4 + 2 + 2);
}

TEST(ChromeSelfTest, ATokenBelowTheFloorFailsItsPair) {
    auto pairs = orv::ChromeSelfTest::shippedPairs();
    ASSERT_EQ(pairs.size(), 12u);
    pairs[7].foreground.light = {0.55, 0.52, 0.45}; // muted drifts lighter on bg
    testing::internal::CaptureStdout();
    int rc = orv::ChromeSelfTest::run(pairs);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("FAIL muted on bg meets AA in both themes (dark 6.27:1, light "), std::string::npos) << out;
    EXPECT_NE(out.find("PASS muted on card2 meets AA"), std::string::npos);
    EXPECT_NE(out.find("\n1 FAILURE(S)\n"), std::string::npos) << out;
}
