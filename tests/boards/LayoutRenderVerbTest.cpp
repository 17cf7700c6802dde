// The render-layout verb on the live simulated bar: the picture written and
// its summary, every refusal in its own words with nothing written, paths
// that must not be written through (a link, a file that is not a PNG), and
// the handler's reply, statistic and single arming.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/LayoutRenderVerb.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "tests/boards/LiveBarFixture.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = std::filesystem;

namespace {

class LayoutRender : public orvtest::LiveBar {
protected:
    void TearDown() override {
        RemoteVerb::resetForTests();
        LiveBar::TearDown();
    }
    static std::string scratch(const std::string& name) { return orvtest::scratchRoot() + "/" + name; }
    // The verb's answer once its reading of the bar has landed.
    static std::pair<std::string, bool> render(const std::string& path) {
        std::optional<std::pair<std::string, bool>> answer;
        LayoutRenderVerb::render(path, [&](const std::string& summary, bool landed) { answer.emplace(summary, landed); });
        landWalks();
        return answer.value_or(std::pair<std::string, bool>{"no answer", false});
    }
    static std::string refusal(const std::string& path) {
        return "Refused: give an absolute path ending in .png (got '" + path + "').";
    }
};

TEST_F(LayoutRender, WritesTheEditorForTheLiveBarAndSaysWhatItDrew) {
    const std::string path = scratch("layout.png");
    const auto [summary, landed] = render(path);
    EXPECT_TRUE(landed) << summary;
    const std::string head = "Rendered the Menu Bar Items view to " + path + " (727x";
    EXPECT_EQ(summary.rfind(head, 0), 0u) << summary;
    EXPECT_NE(summary.find("pt, the width of the default Settings size): "), std::string::npos) << summary;
    EXPECT_NE(summary.find(" icons, "), std::string::npos) << summary;
    EXPECT_NE(summary.find(", 0 real icon images cached."), std::string::npos) << summary;
    EXPECT_EQ(summary.find(" 0 icons"), std::string::npos) << summary;
    // The simulated Mac starts on its notched panel: drawn, or said why not.
    EXPECT_TRUE(summary.find("notch drawn") != std::string::npos ||
                summary.find("this screen has a notch but none was drawn") != std::string::npos)
        << summary;
    const auto picture = platform::Bitmap::readPNG(path);
    ASSERT_TRUE(picture);
    EXPECT_GE(picture->pixelWidth(), 727);
    EXPECT_GT(SettingsKit::distinctColors(*picture), 4);

    // A picture already there is replaced.
    const auto again = render(path);
    EXPECT_TRUE(again.second) << again.first;

    // The lid closed on a desk: the notched panel is gone.
    ASSERT_TRUE(server().applyPreset("clamshell"));
    const auto desk = render(path);
    EXPECT_NE(desk.first.find("no notch on the menu bar's screen"), std::string::npos) << desk.first;
}

TEST_F(LayoutRender, AnswersOnceTheBarWasReadOffTheMainThread) {
    const std::string path = scratch("later.png");
    const int mainWalks = Census::walksOnMainThread;
    std::vector<std::string> answers;
    LayoutRenderVerb::render(path, [&](const std::string& summary, bool) { answers.push_back(summary); });
    EXPECT_TRUE(answers.empty()) << "no answer before the reading lands";
    EXPECT_FALSE(fs::exists(path));
    landWalks();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rfind("Rendered the Menu Bar Items view to " + path, 0), 0u) << answers[0];
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
}

TEST_F(LayoutRender, RefusesWhatItWillNotWriteAndWritesNothing) {
    const std::string dir = orvtest::scratchRoot();
    fs::create_directories(dir + "/folder.png");
    { std::ofstream(dir + "/notes.png") << "my notes, not a picture"; }
    { std::ofstream(dir + "/elsewhere.txt") << "someone else's file"; }
    fs::create_symlink(dir + "/elsewhere.txt", dir + "/link.png");
    struct Case {
        const char* name;
        std::string path;
        std::string summary; // whole, or the beginning when `prefix`
        bool prefix = false;
    } cases[] = {
        {"relative", "shot.png", refusal("shot.png")},
        {"upper-case extension", dir + "/shot.PNG", refusal(dir + "/shot.PNG")},
        {"no path", "", refusal("")},
        {"not a picture name", dir + "/shot.png.txt", refusal(dir + "/shot.png.txt")},
        {"a file that is not a PNG",
         dir + "/notes.png",
         "Refused: " + dir + "/notes.png already exists and is not a PNG picture, so it was left as it is."},
        {"a folder", dir + "/folder.png",
         "Refused: " + dir + "/folder.png already exists and is not a PNG picture, so it was left as it is."},
        {"a link", dir + "/link.png", "Rendered, but could not write " + dir + "/link.png: ", true},
        {"under a file", dir + "/notes.png/x.png", "Refused: there is no folder " + dir + "/notes.png; nothing was written."},
        // No folder is made for a picture.
        {"under a missing folder", dir + "/no/such/x.png", "Refused: there is no folder " + dir + "/no/such; nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [summary, landed] = render(c.path);
        EXPECT_FALSE(landed);
        if (c.prefix)
            EXPECT_EQ(summary.rfind(c.summary, 0), 0u) << summary;
        else
            EXPECT_EQ(summary, c.summary);
    }
    EXPECT_EQ(platform::fs::readFile(dir + "/notes.png"), "my notes, not a picture");
    EXPECT_EQ(platform::fs::readFile(dir + "/elsewhere.txt"), "someone else's file");
    EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));
    EXPECT_FALSE(fs::exists(dir + "/shot.PNG"));
    EXPECT_FALSE(fs::exists(dir + "/no"));

    revokeAccessibility();
    const auto [summary, landed] = render(dir + "/blind.png");
    EXPECT_EQ(summary, "NOT MEASURED: Orvelline cannot read the menu bar (no Accessibility grant), so there is "
                       "nothing real to draw. Nothing was written.");
    EXPECT_FALSE(landed);
    EXPECT_FALSE(fs::exists(dir + "/blind.png"));
}

TEST_F(LayoutRender, TheHandlerRepliesRecordsAndIsArmedOnce) {
    LayoutRenderVerb::arm();
    auto handler = RemoteVerb::handlerFor(LayoutRenderVerb::requestName());
    LayoutRenderVerb::arm();
    ASSERT_TRUE(handler);
    EXPECT_TRUE(LayoutRenderVerb::isArmed());
    EXPECT_EQ(LayoutRenderVerb::requestName(), RemoteVerb::nameFor(".renderLayout"));
    EXPECT_EQ(LayoutRenderVerb::replyName(), RemoteVerb::nameFor(".renderLayout.outcome"));

    struct Case {
        const char* name;
        platform::UserInfo info;
        std::string summary;
    } cases[] = {
        {"relative path", {{"path", std::string("x.png")}}, refusal("x.png")},
        {"no path", {}, refusal("")},
        {"a path that is not text", {{"path", int64_t(3)}}, refusal("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Notification request;
        request.name = LayoutRenderVerb::requestName();
        request.object = static_cast<const void*>(&c); // not a token: still answered
        request.userInfo = c.info;
        const auto* verb = RemoteVerb::verbFor(request.name);
        ASSERT_TRUE(verb);
        EXPECT_FALSE(RemoteVerb::checkArguments(*verb, request)) << "the wire leaves the answer to the handler";
        int replies = 0;
        handler(request, [&](const std::string& summary, bool landed, std::optional<bool> attempted) {
            ++replies;
            EXPECT_EQ(summary, c.summary);
            EXPECT_FALSE(landed);
            EXPECT_EQ(attempted, true);
        });
        EXPECT_EQ(replies, 1);
    }
    int recorded = 0;
    for (const auto& s : Stats::snapshot())
        if (s.id == "remote.render_layout") recorded = s.count;
    EXPECT_EQ(recorded, 3);
    EXPECT_TRUE(Stats::known().count("remote.render_layout"));
}

} // namespace
