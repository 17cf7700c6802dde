// The panels self test's frame: groups registered by name run in their
// places (or print their LEFT OUT line), the drawing probe writes its
// pictures only into a private folder, saying when it could not, and the
// cut-text probe tells a text its frame shortens from every label it must
// pass over.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/ui/SecureTextField.hpp"
#include "platform/ui/TextField.hpp"

namespace PST = orv::PanelsSelfTest;
namespace fs = platform::fs;
using platform::Rect;

namespace {

struct Lines {
    std::vector<std::pair<std::string, bool>> seen;
    PST::Check check = [this](const std::string& label, bool ok) { seen.emplace_back(label, ok); };
};

std::unique_ptr<platform::ui::View> somePanel() {
    auto view = std::make_unique<platform::ui::View>(Rect{0, 0, orv::Panel::width, 120});
    auto label = std::make_shared<platform::ui::TextField>(Rect{0, 0, orv::Panel::width, 120});
    label->setBackgroundColor(platform::Color::srgb(0.2, 0.4, 0.8));
    label->setText("Battery 82%");
    view->addSubview(label);
    return view;
}

} // namespace

TEST(PanelsRasterise, WritesIntoAPrivateFolderOrSaysWhyNot) {
    const std::string folder = PST::probes::renderFolder();
    EXPECT_EQ(folder, fs::tempDir() + "orvelline-panels/");
    auto panel = somePanel();

    Lines fresh;
    PST::probes::rasterise(*panel, "some", fresh.check);
    ASSERT_EQ(fresh.seen.size(), 3u);
    EXPECT_EQ(fresh.seen[0].first.rfind("some: draws real content (", 0), 0u) << fresh.seen[0].first;
    EXPECT_TRUE(fresh.seen[0].second);
    EXPECT_EQ(fresh.seen[1], (std::pair<std::string, bool>{"some: no value or hero text is cut", true}));
    EXPECT_EQ(fresh.seen[2], (std::pair<std::string, bool>{"some: no text is drawn cut with an ellipsis", true}));

    // A text drawn cut fails the picture, named as it was written.
    auto tight = somePanel();
    auto cutLabel = std::make_shared<platform::ui::TextField>(Rect{0, 0, 40, 18});
    cutLabel->setText("Updated 4:27 PM   NOAA / National Weather Service");
    cutLabel->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    tight->addSubview(cutLabel);
    Lines drawnCut;
    PST::probes::rasterise(*tight, "tight", drawnCut.check);
    ASSERT_EQ(drawnCut.seen.size(), 3u);
    EXPECT_EQ(drawnCut.seen[2], (std::pair<std::string, bool>{"tight: no text is drawn cut with an ellipsis "
                                                              "(\"Updated 4:27 PM   NOAA / National Weather Service\")",
                                                              false}));
    EXPECT_TRUE(fs::isRegularFile(folder + "some.png"));

    Lines tooFew;
    PST::probes::rasterise(*panel, "some", tooFew.check, 100000);
    EXPECT_FALSE(tooFew.seen.at(0).second) << "the colour floor is checked";

    // The shared temporary folder holds a link where our folder should be.
    ASSERT_TRUE(fs::removeTree(folder));
    const std::string elsewhere = fs::tempDir() + "elsewhere";
    ASSERT_TRUE(fs::makeDirs(elsewhere));
    ASSERT_EQ(::symlink(elsewhere.c_str(), folder.substr(0, folder.size() - 1).c_str()), 0);
    Lines linked;
    PST::probes::rasterise(*panel, "some", linked.check);
    ASSERT_EQ(linked.seen.size(), 4u);
    EXPECT_EQ(linked.seen[0].first.rfind("some: PNG not written (", 0), 0u) << linked.seen[0].first;
    EXPECT_FALSE(linked.seen[0].second);
    EXPECT_FALSE(fs::exists(elsewhere + "/some.png")) << "nothing written through the link";

    platform::ui::View nothing(Rect{0, 0, 0, 0});
    Lines empty;
    PST::probes::rasterise(nothing, "none", empty.check);
    EXPECT_EQ(empty.seen, (std::vector<std::pair<std::string, bool>>{{"none: rasterised", false}}));
}

TEST(PanelsCutTexts, NamesEachTextItsFrameShortensAndPassesOverTheRest) {
    using platform::ui::TextField;
    platform::ui::View root(Rect{0, 0, 300, 200});
    const std::string longText = "Thunderbolt \u2192 Ethernet through a long cable";
    auto label = [&](const std::string& text, double width) {
        auto f = std::make_shared<TextField>(Rect{0, 0, width, 18});
        f->setText(text);
        f->setFont(orv::Theme::ui(13));
        return f;
    };
    // A label sized to its text is whole; the same label a point narrower
    // (the text inset counts) is cut.
    auto whole = label("Case 75%", 10);
    whole->sizeToFit();
    auto narrow = label("Case 75%", whole->frame().width() - 1);
    auto cut = label(longText, 60);
    auto empty = label("", 10);
    auto zero = label(longText, 0);
    auto wrapped = label(longText, 60);
    wrapped->setMaximumNumberOfLines(2);
    auto editable = label(longText, 60);
    editable->setEditable(true);
    auto secure = std::make_shared<platform::ui::SecureTextField>(Rect{0, 0, 20, 18});
    secure->setSecureText("a very long password typed here");
    auto hidden = label(longText, 60);
    hidden->setHidden(true);
    auto designed = label("NOAA / National Weather Service", 60);
    designed->setIdentifier(orv::Panel::mayShortenId);
    auto nested = std::make_shared<platform::ui::View>(Rect{0, 0, 300, 40});
    nested->addSubview(label("Another Mac (shared) on a far cable", 40));
    for (const auto& v : std::vector<std::shared_ptr<platform::ui::View>>{
             whole, narrow, cut, empty, zero, wrapped, editable, secure, hidden, designed, nested})
        root.addSubview(v);

    const auto found = PST::probes::clipped(root);
    ASSERT_EQ(found.size(), 4u) << ::testing::PrintToString(found);
    const long room = std::lround(whole->frame().width() - 1 - 2 * TextField::textInset);
    EXPECT_EQ(found[0].rfind("\"Case 75%\" needs ", 0), 0u) << found[0];
    EXPECT_NE(found[0].find(", has " + std::to_string(room) + "pt"), std::string::npos) << found[0];
    EXPECT_EQ(found[1].rfind("\"" + longText + "\" needs ", 0), 0u) << found[1];
    EXPECT_NE(found[1].find(", has 56pt"), std::string::npos) << found[1];
    EXPECT_EQ(found[2].rfind("\"" + longText + "\" needs ", 0), 0u) << found[2];
    EXPECT_NE(found[2].find(" of height, has 18pt"), std::string::npos) << "two lines cannot hold it: " << found[2];
    EXPECT_EQ(found[3].rfind("\"Another Mac (shared) on a far cable\" needs ", 0), 0u) << found[3];

    Lines lines;
    PST::probes::checkNothingCut(root, "fixture", lines.check);
    ASSERT_EQ(lines.seen.size(), 1u);
    EXPECT_FALSE(lines.seen[0].second);
    EXPECT_EQ(lines.seen[0].first.rfind("fixture: no value or hero text is cut (" + found[0] + "; " + found[1], 0), 0u)
        << lines.seen[0].first;

    platform::ui::View fine(Rect{0, 0, 300, 40});
    fine.addSubview(whole);
    Lines passing;
    PST::probes::checkNothingCut(fine, "fine", passing.check);
    EXPECT_EQ(passing.seen, (std::vector<std::pair<std::string, bool>>{{"fine: no value or hero text is cut", true}}));
}

TEST(PanelsSelfTestRun, ARegisteredGroupRunsInItsPlaceAndCounts) {
    // The app's wiring may have registered the real group in this process.
    const PST::Group wired = PST::unregisterGroup("battery history");
    ::testing::internal::CaptureStdout();
    const int clean = PST::run();
    const std::string before = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(before.find("LEFT OUT battery history and its section: "), std::string::npos) << before;

    PST::registerGroup("battery history", [](const PST::Check& check) { check("a registered check", false); });
    ::testing::internal::CaptureStdout();
    const int failing = PST::run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    PST::registerGroup("battery history", wired);

    EXPECT_EQ(clean, 0) << before;
    EXPECT_EQ(failing, 1);
    const size_t at = out.find("FAIL a registered check\n");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(out.find("negative control: an empty view of the same size draws nothing"), at) << "after the control";
    EXPECT_GT(out.find("panels rendered to " + fs::tempDir() + "orvelline-panels/\n"), at) << "before the drawings' line";
    EXPECT_EQ(out.find("LEFT OUT battery history"), std::string::npos);
    EXPECT_NE(out.find("\n1 FAILURE(S)\n"), std::string::npos);
}
