// The ready-made entry points: the presenters' "capture, then present" with
// the host's request written back, the settings section and the contact row,
// the reward line, the idea chip on virtual time, and their pictures
// (<build>/feedback-renders).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Orvelline/feedback/FeedbackEntryPoints.hpp"
#include "Orvelline/feedback/FeedbackView.hpp"
#include "Orvelline/feedback/IdeaNudge.hpp"
#include "Orvelline/feedback/IdeaNudgeChip.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/Window.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
namespace ui = platform::ui;
using platform::Clock;
using platform::Rect;

namespace {

const std::filesystem::path kEntryRenders = std::filesystem::path(ORV_BINARY_DIR) / "feedback-renders";

class FeedbackEntryPoints : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        ui::Application::shared().resetForTests();
        Feedback::setAppKey("trovanel");
        Feedback::testing::setServiceAddress("https://feedback.zentrova.com");
        Feedback::setSession(fake.session());
        // Captures wait for the test to hand back their picture.
        Feedback::setSnapshotProvider([this](std::function<void(std::optional<std::string>)> done) {
            captures.push_back(std::move(done));
        });
        hostWindow = ui::Window::make({100, 100, 700, 640}, ui::style::titled | ui::style::closable);
        host = std::make_shared<ui::View>(Rect{0, 0, 700, 640});
        hostWindow->setContentView(host);
        hostWindow->makeKeyAndOrderFront();
    }
    void TearDown() override {
        if (auto s = hostWindow->attachedSheet()) hostWindow->endSheet(s);
        hostWindow->close();
        Clock::advance(0.1);
        ui::Application::shared().resetForTests();
        FeedbackTest::TearDown();
    }
    // Hands the oldest waiting capture its picture.
    void capture(std::optional<std::string> bytes) {
        ASSERT_FALSE(captures.empty());
        auto done = std::move(captures.front());
        captures.erase(captures.begin());
        done(std::move(bytes));
    }
    static void snapshots(bool on) {
        Feedback::setSnapshotAttachedByDefault(on);
        Feedback::setSnapshotOfferedWhenOff(on);
    }
    std::shared_ptr<ui::Window> sheetOfHost() const { return hostWindow->attachedSheet(); }

    orvtest::VirtualTime time_;
    orvtest::FakeSession fake;
    std::vector<std::function<void(std::optional<std::string>)>> captures;
    std::shared_ptr<ui::Window> hostWindow;
    std::shared_ptr<ui::View> host;
};

// ---- The presenters

TEST_F(FeedbackEntryPoints, TheBooleanPresenterCapturesThenPresentsAndWritesTheRequestBack) {
    auto presenter = feedbackSheet(host, FeedbackIntent::bug);
    std::vector<bool> written;
    presenter->onPresentedChange = [&](bool on) { written.push_back(on); };

    presenter->setPresented(true);
    EXPECT_FALSE(sheetOfHost()) << "the picture comes before the sheet";
    capture("PICTURE-1");
    ASSERT_TRUE(sheetOfHost());
    EXPECT_EQ(sheetOfHost(), presenter->sheet().window());
    ASSERT_TRUE(presenter->sheet().composer());
    EXPECT_EQ(presenter->sheet().composer()->intent(), FeedbackIntent::bug);
    EXPECT_EQ(presenter->sheet().composer()->screenshot(), std::optional<std::string>("PICTURE-1"));

    // The composer's close button ends the sheet and writes false back.
    presenter->sheet().composer()->close();
    EXPECT_FALSE(sheetOfHost());
    EXPECT_FALSE(presenter->isPresented());
    EXPECT_EQ(written, std::vector<bool>{false});

    // Snapshots off: at once, and without the earlier screen's picture.
    snapshots(false);
    presenter->setPresented(true);
    ASSERT_TRUE(presenter->shown());
    EXPECT_TRUE(captures.empty());
    EXPECT_FALSE(presenter->sheet().composer()->screenshot());

    // The host withdrawing its request closes the sheet; nothing is written back.
    presenter->setPresented(false);
    EXPECT_FALSE(sheetOfHost());
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(FeedbackEntryPoints, ARequestWithdrawnDuringTheCaptureOpensNothing) {
    auto presenter = feedbackSheet(host, FeedbackIntent::idea);
    presenter->setPresented(true);
    presenter->setPresented(false);
    capture("LATE");
    EXPECT_FALSE(sheetOfHost());
    EXPECT_FALSE(presenter->shown());
}

TEST_F(FeedbackEntryPoints, TheItemPresenterReplacesTheSheetAfterAFreshCaptureAndAnOlderRunNeverWins) {
    auto presenter = feedbackSheet(host);
    std::vector<std::optional<FeedbackIntent>> written;
    presenter->onItemChange = [&](std::optional<FeedbackIntent> item) { written.push_back(item); };

    presenter->setItem(FeedbackIntent::bug);
    capture("BUG-SCREEN");
    ASSERT_EQ(presenter->shown(), FeedbackIntent::bug);
    auto first = sheetOfHost();

    presenter->setItem(FeedbackIntent::idea);
    EXPECT_EQ(presenter->shown(), FeedbackIntent::bug) << "the bug sheet stays until the fresh capture";
    capture("IDEA-SCREEN");
    ASSERT_EQ(presenter->shown(), FeedbackIntent::idea);
    EXPECT_NE(sheetOfHost(), first);
    EXPECT_EQ(presenter->sheet().composer()->intent(), FeedbackIntent::idea);
    EXPECT_EQ(presenter->sheet().composer()->screenshot(), std::optional<std::string>("IDEA-SCREEN"));

    // Two requests in flight: the older one finishing last shows nothing.
    presenter->setItem(FeedbackIntent::praise);
    presenter->setItem(FeedbackIntent::bug);
    ASSERT_EQ(captures.size(), 2u);
    capture("PRAISE-SCREEN"); // the older run
    EXPECT_EQ(presenter->shown(), FeedbackIntent::idea);
    capture("BUG-AGAIN");
    EXPECT_EQ(presenter->shown(), FeedbackIntent::bug);

    presenter->sheet().composer()->close();
    EXPECT_FALSE(sheetOfHost());
    EXPECT_EQ(presenter->item(), std::nullopt);
    EXPECT_EQ(written, (std::vector<std::optional<FeedbackIntent>>{std::nullopt}));

    presenter->setItem(FeedbackIntent::idea);
    capture("IDEA-AGAIN");
    ASSERT_TRUE(presenter->sheet().composer());
    presenter->setItem(std::nullopt);
    EXPECT_FALSE(sheetOfHost()) << "a withdrawn request closes the sheet";
}

// ---- The section and the row

TEST_F(FeedbackEntryPoints, TheSectionsRowsPresentItselfOrOnlyWriteTheHostsRequest) {
    auto own = FeedbackSettingsSection::make();
    host->addSubview(own);
    ASSERT_EQ(fake.count(), 1u) << "joining a window asks for fresh reward wording";
    EXPECT_EQ(fake.request(0).url, "https://feedback.zentrova.com/rewards?app=trovanel");

    auto press = [](ui::View& in, const std::string& label) {
        ui::View* found = nullptr;
        in.visit([&](ui::View& v) {
            if (v.accessibilityLabel() == label && dynamic_cast<ui::Button*>(&v)) found = &v;
            return !found;
        });
        return found && ui::interact::click(*found);
    };
    ASSERT_TRUE(press(*own, "Contact Us"));
    capture("SETTINGS");
    ASSERT_EQ(own->ownIntent(), FeedbackIntent::praise);
    EXPECT_EQ(own->sheet().composer()->screenshot(), std::optional<std::string>("SETTINGS"));
    own->sheet().composer()->close();
    EXPECT_EQ(own->ownIntent(), std::nullopt);

    std::vector<std::optional<FeedbackIntent>> requested;
    auto asking = FeedbackSettingsSection::make([&](std::optional<FeedbackIntent> i) { requested.push_back(i); });
    asking->setFrameOrigin({0, 300});
    host->addSubview(asking);
    ASSERT_TRUE(press(*asking, "Report a bug"));
    EXPECT_EQ(requested, (std::vector<std::optional<FeedbackIntent>>{FeedbackIntent::bug}));
    EXPECT_TRUE(captures.empty()) << "the host presents, so no picture is taken here";
    EXPECT_FALSE(sheetOfHost());

    auto row = FeedbackContactUsRow::make();
    row->setFrameOrigin({0, 500});
    host->addSubview(row);
    ASSERT_TRUE(press(*row, "Contact Us"));
    capture(std::nullopt);
    ASSERT_TRUE(row->isOpen());
    EXPECT_EQ(row->sheet().intent(), FeedbackIntent::praise);
}

TEST_F(FeedbackEntryPoints, TheRewardLineShowsTheCurrentSettingsLineAtThreeQuartersOfThePrimaryInk) {
    FeedbackRewardLine line;
    EXPECT_EQ(FeedbackRewardLine::text(), Feedback::Rewards::builtin().copy.settings_line);
    EXPECT_FALSE(FeedbackRewardLine::text().empty());
    EXPECT_EQ(line.ink().resolve(platform::Appearance::aqua()), (platform::RGBA{0, 0, 0, 0.75}));
    EXPECT_EQ(line.ink().resolve(platform::Appearance::darkAqua()), (platform::RGBA{1, 1, 1, 0.75}));
    const auto blue = platform::Color::systemBlue();
    EXPECT_EQ(FeedbackRewardLine(blue).ink().resolve(platform::Appearance::aqua()),
              blue.resolve(platform::Appearance::aqua()));
}

// ---- The idea chip

class IdeaChip : public FeedbackEntryPoints {
protected:
    static constexpr double kDay = 86400;
    void eligibleSchedule() {
        const double now = Clock::wall();
        IdeaNudge::set("sessions", 3);
        IdeaNudge::set("firstSeen", now - 3 * kDay);
        IdeaNudge::set("lastSession", now);
    }
};

TEST_F(IdeaChip, ShowsEightSecondsAfterTheHostComesOnScreenAndHidesTwentyFiveLater) {
    eligibleSchedule();
    auto chip = feedbackIdeaNudge(host);
    Clock::advance(7.9);
    EXPECT_FALSE(chip->visible());
    Clock::advance(0.2);
    ASSERT_TRUE(chip->visible());
    EXPECT_FALSE(chip->chip()->isHidden());
    EXPECT_EQ(IdeaNudge::shownAt().size(), 1u);
    Clock::advance(24.8);
    EXPECT_TRUE(chip->visible());
    Clock::advance(0.3);
    EXPECT_FALSE(chip->visible());
    EXPECT_TRUE(chip->chip()->isHidden());
}

TEST_F(IdeaChip, AFirstSessionNeverAndTwoHostsShowOneChip) {
    auto first = feedbackIdeaNudge(host);
    Clock::advance(10);
    EXPECT_FALSE(first->visible()) << "a first session ever";

    eligibleSchedule();
    auto otherHost = std::make_shared<ui::View>(Rect{0, 0, 300, 200});
    host->addSubview(otherHost);
    auto a = feedbackIdeaNudge(host);
    auto b = feedbackIdeaNudge(otherHost);
    Clock::advance(8.5);
    EXPECT_EQ(int(a->visible()) + int(b->visible()), 1);
    EXPECT_EQ(IdeaNudge::shownAt().size(), 1u);
}

TEST_F(IdeaChip, AHostLeavingDuringTheWaitRecordsNoShow) {
    eligibleSchedule();
    auto pane = std::make_shared<ui::View>(Rect{0, 0, 400, 300});
    host->addSubview(pane);
    auto chip = feedbackIdeaNudge(pane);
    Clock::advance(4);
    pane->removeFromSuperview();
    Clock::advance(10);
    EXPECT_FALSE(chip->visible());
    EXPECT_TRUE(IdeaNudge::shownAt().empty()) << "a show nobody saw spends nothing";
}

TEST_F(IdeaChip, ShareAnIdeaOpensTheIdeaComposerWithoutAPictureAndTheThirdNotNowTurnsItOff) {
    eligibleSchedule();
    auto chip = feedbackIdeaNudge(host);
    Clock::advance(8.1);
    ASSERT_TRUE(chip->visible());
    chip->shareIdea();
    EXPECT_FALSE(chip->visible());
    ASSERT_TRUE(chip->openSheet());
    EXPECT_TRUE(captures.empty());
    EXPECT_EQ(chip->sheet().composer()->intent(), FeedbackIntent::idea);
    EXPECT_FALSE(chip->sheet().composer()->screenshot());
    chip->sheet().composer()->close();
    EXPECT_FALSE(chip->openSheet());
    EXPECT_FALSE(chip->visible()) << "closing the composer leaves the chip hidden";

    for (int i = 0; i < 3; ++i) {
        chip->notNow();
        EXPECT_FALSE(chip->visible());
    }
    EXPECT_FALSE(IdeaNudge::eligible(Clock::wall() + 400 * kDay)) << "off for good";
}

// ---- The pictures

TEST_F(FeedbackEntryPoints, RendersTheSectionAndTheChip) {
    std::filesystem::create_directories(kEntryRenders);
    // Each drawn on the window's background, as a settings form shows it.
    auto backdrop = [&](Rect frame) {
        auto v = std::make_shared<ui::View>(frame);
        v->drawHandler = [](ui::View& self, platform::Context& ctx) {
            ctx.setFillColor(platform::Color::windowBackground());
            ctx.fillRect(self.bounds());
        };
        host->addSubview(v);
        return v;
    };
    auto section = FeedbackSettingsSection::make();
    auto sectionHost = backdrop({0, 0, section->frame().width(), section->frame().height()});
    sectionHost->addSubview(section);
    IdeaNudge::set("sessions", 3);
    IdeaNudge::set("firstSeen", Clock::wall() - 3 * 86400);
    auto chipHost = backdrop({0, 300, 460, 160});
    auto chip = feedbackIdeaNudge(chipHost);
    Clock::advance(8.1);
    ASSERT_TRUE(chip->visible());
    struct Shot {
        const char* name;
        std::shared_ptr<ui::View> view;
    };
    for (const Shot& s : {Shot{"settings-section", sectionHost}, Shot{"idea-chip", chipHost}}) {
        for (bool dark : {false, true}) {
            s.view->layoutSubtreeIfNeeded();
            auto shot = s.view->renderBitmap(2, dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
            ASSERT_TRUE(shot);
            const std::string file = std::string(s.name) + (dark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(shot->writePNG((kEntryRenders / file).string())) << file;
            const auto px = shot->pixels();
            std::set<uint32_t> colours;
            for (int y = 0; y < px.height; y += 2)
                for (int x = 0; x < px.width; x += 2) {
                    auto c = px.at(x, y);
                    colours.insert(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
                }
            EXPECT_GT(colours.size(), 12u) << file;
        }
    }
}

} // namespace
