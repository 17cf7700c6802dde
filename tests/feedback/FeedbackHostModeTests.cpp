// The external host mode's line protocol, in process: the input cut into
// lines, the configuration and its checks, pictures asked of the owner with
// their 3 s limit, the composer opened, reopen, and the bounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/FeedbackComposerWindow.hpp"
#include "Orvelline/feedback/FeedbackExternalHost.hpp"
#include "Orvelline/feedback/FeedbackHostMode.hpp"
#include "Orvelline/feedback/FeedbackView.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using nlohmann::json;

namespace {

namespace Host = FeedbackExternalHost;

class FeedbackHostMode : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Host::testing::reset();
        Host::setOutput([this](const std::string& line) {
            out.push_back(line);
            return outputOpen;
        });
        Host::setOnClosed([this] { ++closes; });
        Host::setOwnerPID(int(::getppid()));
        Feedback::setLogHandler([this](const std::string& line) { logs.push_back(line); });
        Feedback::setSession(fake.session());
    }
    void TearDown() override {
        Host::testing::reset(); // pending requests are forgotten, never answered
        if (auto w = FeedbackComposerWindow::openWindow()) w->close();
        platform::Clock::advance(4);
        Host::setOwnerPID(std::nullopt);
        Feedback::setSnapshotProvider({});
        FeedbackTest::TearDown();
    }
    // The messages written, parsed; each must be one line of JSON.
    std::vector<json> messages() const {
        std::vector<json> parsed;
        for (const auto& line : out) {
            EXPECT_FALSE(line.empty());
            EXPECT_EQ(line.back(), '\n');
            EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line each";
            parsed.push_back(json::parse(line));
        }
        return parsed;
    }
    static std::string configLine(const json& config) { return json{{"config", config}}.dump() + "\n"; }

    orvtest::VirtualTime time_;
    orvtest::FakeSession fake;
    std::vector<std::string> out, logs;
    bool outputOpen = true;
    int closes = 0;
};

const json kReady = {{"event", "ready"}};

TEST_F(FeedbackHostMode, AConfigurationAndAComposeInOneReadAnswerReadyThenTheFirstRequest) {
    Host::receive(configLine({{"appKey", "quelmarnotes"}, {"productName", "Quelmar Notes"}, {"version", "3.1"},
                              {"build", "310"}}) +
                  "{\"cmd\":\"compose\"}\n");
    const auto m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], kReady);
    EXPECT_EQ(m[1], (json{{"want", "snapshot"}, {"id", 1}}));
    EXPECT_EQ(Feedback::appKey(), "quelmarnotes");
    EXPECT_EQ(Feedback::productName(), "Quelmar Notes");
    EXPECT_EQ(Feedback::version(), "3.1");
    EXPECT_EQ(Feedback::build(), "310");
}

TEST_F(FeedbackHostMode, LinesAreHandledWhenTheirLineFeedArrivesAndOddLinesAreDropped) {
    Host::receive("{\"config\":");
    EXPECT_TRUE(out.empty());
    Host::receive("{}}\n");
    ASSERT_EQ(messages().size(), 1u) << "the split line, once whole";
    for (const char* odd : {"\n", "[1,2]\n", "{\"config\":\"text\"}\n", "not json\n", "{\"id\":1.0}\n",
                            "{\"id\":true}\n", "{\"cmd\":\"quit\"}\n"})
        Host::receive(odd);
    EXPECT_EQ(messages().size(), 1u) << "no answer to any of them";
    Host::receive("{\"config\":{},\"cmd\":\"compose\"}\n");
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], kReady) << "a configuration only";
    Host::receive("{\"cmd\":\"compose\"}");
    EXPECT_EQ(messages().size(), 2u) << "no line feed: never handled";
    EXPECT_EQ(closes, 0);
    Host::receive("");
    EXPECT_EQ(closes, 1) << "the input closed";
}

TEST_F(FeedbackHostMode, TheOwnersPictureOpensTheComposerAndALateOneIsIgnored) {
    const std::string png = "\x89PNG\r\n\x1a\n fake";
    Host::receive(configLine({{"appKey", "quelmarnotes"}, {"productName", "Quelmar Notes"}}));
    Host::receive("{\"cmd\":\"compose\"}\n");
    Host::receive("{\"id\":1,\"cmd\":\"snapshot\",\"snapshot\":\"iVBORw0KGgogZmFrZQ==\"}\n");
    ASSERT_TRUE(FeedbackComposerWindow::isOpen());
    auto view = FeedbackComposerWindow::openView();
    EXPECT_EQ(view->intent(), FeedbackIntent::idea);
    ASSERT_TRUE(view->screenshot());
    EXPECT_EQ(*view->screenshot(), png);
    FeedbackComposerWindow::openWindow()->close();
    platform::Clock::advance(0.1);

    Host::receive("{\"cmd\":\"compose\"}\n");
    platform::Clock::advance(2.9);
    EXPECT_FALSE(FeedbackComposerWindow::isOpen());
    platform::Clock::advance(0.2);
    ASSERT_TRUE(FeedbackComposerWindow::isOpen()) << "3 s without an answer";
    EXPECT_FALSE(FeedbackComposerWindow::openView()->screenshot());
    Host::receive("{\"id\":2,\"snapshot\":\"iVBORw0KGgogZmFrZQ==\"}\n");
    EXPECT_FALSE(FeedbackComposerWindow::openView()->screenshot()) << "late: ignored";
    const auto m = messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2], (json{{"want", "snapshot"}, {"id", 2}}));
}

TEST_F(FeedbackHostMode, ConfigurationValuesAreCheckedAndARefusalNamesTheMemberOnly) {
    Feedback::setVersion("1.0");
    Host::receive(configLine({{"appKey", "../x"},
                              {"ingestKey", "secret-not-a-key"},
                              {"productName", "Bad\nName"},
                              {"version", ""},
                              {"build", std::string(65, '7')},
                              {"ownerPID", 1}}));
    EXPECT_EQ(Feedback::appKey(), "");
    EXPECT_EQ(Feedback::version(), "1.0") << "an empty version is kept";
    EXPECT_EQ(Host::ownerPID(), int(::getppid())) << "the parent stays the owner";
    EXPECT_EQ(logs, (std::vector<std::string>{"config: appKey ignored", "config: ingestKey ignored",
                                              "config: productName ignored", "config: build ignored",
                                              "config: ownerPID 1 ignored"}));
    for (const auto& line : logs) EXPECT_EQ(line.find("secret"), std::string::npos);
    logs.clear();
    Host::receive(configLine({{"ownerPID", 4294967296LL}, {"appKey", "quelmar.notes-2"}}));
    EXPECT_EQ(logs, std::vector<std::string>{"config: ownerPID 4294967296 ignored"});
    EXPECT_EQ(Feedback::appKey(), "quelmar.notes-2");
    Host::receive(configLine({{"appKey", ""}, {"ownerPID", int(::getppid())}}));
    EXPECT_EQ(Feedback::appKey(), "") << "empty: sends end as not configured";
    EXPECT_EQ(messages().size(), 3u);
}

TEST_F(FeedbackHostMode, ReopenBringsTheOpenComposerForwardOrComposes) {
    Host::receive(configLine(json::object()));
    EXPECT_FALSE(Host::applicationShouldHandleReopen(false));
    ASSERT_EQ(messages().size(), 2u) << "no composer: a picture is asked for";
    platform::Clock::advance(3.1);
    ASSERT_TRUE(FeedbackComposerWindow::isOpen());
    EXPECT_FALSE(Host::applicationShouldHandleReopen(true));
    EXPECT_EQ(messages().size(), 2u) << "open: no request";
}

TEST_F(FeedbackHostMode, Base64IsDecodedStrictly) {
    struct Row {
        std::string text;
        std::optional<std::string> bytes;
    };
    const Row rows[] = {
        {"", std::string()},
        {"Zm9v", std::string("foo")},
        {"Zm8=", std::string("fo")},
        {"Zg==", std::string("f")},
        {"Zm9v\n", std::nullopt},
        {"Zm 9v", std::nullopt},
        {"Zg=", std::nullopt},
        {"Zg", std::nullopt},
        {"Zh==", std::nullopt}, // stray bits under the padding
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt},
        {"Zm9-", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(Host::decodeBase64(row.text), row.bytes) << "'" << row.text << "'";
}

TEST_F(FeedbackHostMode, ALineOverSixteenMegabytesIsDroppedToItsLineFeed) {
    Host::receive("{\"config\":{\"productName\":\"" + std::string(Host::kMaxLineBytes, 'a'));
    Host::receive("\"}}\n" + configLine(json::object()));
    const auto m = messages();
    ASSERT_EQ(m.size(), 1u) << "only the line after it";
    EXPECT_EQ(m[0], kReady);
}

TEST_F(FeedbackHostMode, ClosingTheComposerGivesTheFocusBackToTheOwnerOnly) {
    auto& app = platform::ui::Application::shared();
    std::vector<int> activated;
    auto calls = app.activationCalls();
    calls.activateRunningApplication = [&](int pid, uint64_t) {
        activated.push_back(pid);
        return true;
    };
    auto saved = app.exchangeActivationCalls(calls);
    const auto owner = platform::ws::WindowServer::shared().launch("com.apple.Safari");
    ASSERT_TRUE(owner);
    Host::setOwnerPID(*owner);
    FeedbackComposerWindow::present(FeedbackIntent::bug, std::nullopt);
    FeedbackComposerWindow::openWindow()->close();
    platform::Clock::advance(0.1);
    EXPECT_FALSE(FeedbackComposerWindow::isOpen());
    EXPECT_EQ(activated, std::vector<int>{*owner});

    Host::setOwnerPID(std::nullopt);
    FeedbackComposerWindow::present(FeedbackIntent::bug, std::nullopt);
    FeedbackComposerWindow::openWindow()->close();
    platform::Clock::advance(0.1);
    EXPECT_FALSE(FeedbackComposerWindow::isOpen());
    EXPECT_EQ(activated.size(), 1u) << "without an owner the focus is left alone";
    (void)app.exchangeActivationCalls(saved);
}

TEST_F(FeedbackHostMode, AClosedOutputEndsTheProcess) {
    outputOpen = false;
    Host::receive(configLine(json::object()));
    EXPECT_EQ(closes, 1);
}

} // namespace
