// The feedback client: the kinds of report, who sends (lazily read from the
// bundle's Info, the ingest key from defaults), the ink on an accent, the
// snapshot switches, the log and the service's addresses.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "Orvelline/feedback/FeedbackIntent.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using orvtest::FeedbackTest;

namespace {

using FeedbackClient = FeedbackTest;

TEST_F(FeedbackClient, IntentsCarryTheirTextsAndReadOnlyExactRawValues) {
    struct Row {
        FeedbackIntent intent;
        const char *raw, *label, *shortLabel, *icon, *prompt, *noun;
    };
    const Row rows[] = {
        {FeedbackIntent::idea, "idea", "Share an idea", "Idea", "lightbulb.fill", "What would make this better for you?",
         "idea"},
        {FeedbackIntent::bug, "bug", "Report a bug", "Bug", "ladybug.fill",
         "What went wrong? What did you expect to happen instead?", "report"},
        {FeedbackIntent::praise, "praise", "Send feedback", "Feedback", "text.bubble.fill",
         "What's on your mind? We read every word.", "feedback"},
    };
    ASSERT_EQ(allIntents().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(allIntents()[i], r.intent);
        EXPECT_EQ(rawValue(r.intent), r.raw);
        EXPECT_EQ(label(r.intent), r.label);
        EXPECT_EQ(shortLabel(r.intent), r.shortLabel);
        EXPECT_EQ(icon(r.intent), r.icon);
        EXPECT_EQ(prompt(r.intent), r.prompt);
        EXPECT_EQ(noun(r.intent), r.noun);
        EXPECT_EQ(feedbackIntent(r.raw), r.intent);
    }
    for (const char* other : {"Praise", "PRAISE", "Idea", "bugs", "", " bug"})
        EXPECT_FALSE(feedbackIntent(other).has_value()) << other;
}

TEST_F(FeedbackClient, InkIsDarkOnlyOnAFillBrighterThanTheThreshold) {
    const auto dark = platform::RGBA{0.1, 0.1, 0.12, 1};
    const auto white = platform::RGBA{1, 1, 1, 1};
    struct Row {
        platform::Color accent;
        platform::RGBA ink;
    };
    const Row rows[] = {
        {platform::Color::srgb(1, 1, 1), dark},
        {platform::Color::srgb(1, 0, 0), white},         // 0.2126
        {platform::Color::srgb(0.55, 0.55, 0.55), white}, // exactly 0.55
        {platform::Color::srgb(0.56, 0.56, 0.56), dark},
        {Feedback::accentColor(), dark}, // the gold, about 0.670
        {platform::Color::pattern(), white},
    };
    for (const auto& r : rows) EXPECT_EQ(Feedback::accentInk(r.accent).srgbComponents(), r.ink);
}

TEST_F(FeedbackClient, IdentityIsReadFromInfoOnFirstUseWithItsFallbacks) {
    using Info = std::map<std::string, std::string>;
    struct Row {
        Info info;
        const char *product, *version, *build;
    };
    const Row rows[] = {
        {{{"CFBundleDisplayName", "Orvelline Pro"}, {"CFBundleName", "Orvelline"},
          {"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "88"}},
         "Orvelline Pro", "2.1", "88"},
        {{{"CFBundleName", "Orvelline"}}, "Orvelline", "", ""},
        {{}, "this app", "", ""},
        {{{"CFBundleDisplayName", ""}, {"CFBundleName", "Orvelline"}}, "", "", ""},
    };
    for (const auto& r : rows) {
        int reads = 0;
        Feedback::testing::setInfoReader([&, info = r.info](const std::string& key) -> std::optional<std::string> {
            ++reads;
            auto it = info.find(key);
            return it == info.end() ? std::nullopt : std::optional(it->second);
        });
        EXPECT_EQ(Feedback::productName(), r.product);
        EXPECT_EQ(Feedback::version(), r.version);
        EXPECT_EQ(Feedback::build(), r.build);
        const int afterFirst = reads;
        (void)Feedback::identity();
        EXPECT_EQ(reads, afterFirst) << "the values are read once";
    }
    // A value written afterwards replaces the one read.
    Feedback::setVersion("3.0");
    EXPECT_EQ(Feedback::version(), "3.0");
    EXPECT_EQ(Feedback::productName(), "");
}

TEST_F(FeedbackClient, AReportReadsOneIdentityRecordWhateverIsSetAfter) {
    Feedback::setAppKey("trovanel");
    const auto before = Feedback::identity();
    Feedback::setAppKey("other");
    EXPECT_EQ(before->appKey, "trovanel");
    EXPECT_EQ(Feedback::identity()->appKey, "other");
}

TEST_F(FeedbackClient, ASnapshotIsCapturedUnlessBothSwitchesAreOff) {
    EXPECT_TRUE(Feedback::snapshotAttachedByDefault());
    EXPECT_FALSE(Feedback::snapshotOfferedWhenOff());
    const bool rows[4][3] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const auto& r : rows) {
        Feedback::setSnapshotAttachedByDefault(r[0]);
        Feedback::setSnapshotOfferedWhenOff(r[1]);
        EXPECT_EQ(Feedback::capturesSnapshot(), r[2]) << r[0] << r[1];
    }
}

TEST_F(FeedbackClient, LinesGoToTheHandlerOnlyWhenOneIsInstalled) {
    Feedback::log("feedback: nobody hears this");
    std::vector<std::string> lines;
    Feedback::setLogHandler([&](const std::string& l) { lines.push_back(l); });
    Feedback::log("feedback: heard");
    EXPECT_EQ(lines, std::vector<std::string>{"feedback: heard"});
}

TEST_F(FeedbackClient, OnlyAPlainHttpsAddressGivesTheEndpoints) {
    EXPECT_FALSE(Feedback::endpoint()) << "outside a bundle there is no service address";
    Feedback::testing::setServiceAddress("https://Feedback.Zentrova.com");
    EXPECT_EQ(Feedback::endpoint(), "https://feedback.zentrova.com/report");
    EXPECT_EQ(Feedback::screenshotEndpoint(), "https://feedback.zentrova.com/screenshot");
    EXPECT_EQ(Feedback::rewardsEndpoint(), "https://feedback.zentrova.com/rewards");
    for (const char* bad : {"http://feedback.zentrova.com", "https://feedback.zentrova.com/api",
                            "https://feedback.zentrova.com:8443", "https://me@feedback.zentrova.com",
                            "https://feedback.zentrova.com?x=1", "feedback.zentrova.com", ""}) {
        Feedback::testing::setServiceAddress(std::string(bad));
        EXPECT_FALSE(Feedback::endpoint()) << bad;
    }
}

TEST_F(FeedbackClient, TheIngestKeyIsTheServicesUnlessAWellFormedOneIsStored) {
    auto fixture = platform::fs::readFile(std::string(ORV_SOURCE_DIR) +
                                          "/fixtures/simmac/web/feedback.zentrova.com/service.json");
    ASSERT_TRUE(fixture);
    const std::string serviceKey = nlohmann::json::parse(*fixture)["ingestKey"];
    auto& defaults = platform::Defaults::standard();
    EXPECT_EQ(Feedback::ingestKeyFromDefaults(), serviceKey) << "the build takes the service's key";
    EXPECT_TRUE(Feedback::isIngestKey(serviceKey));
    const std::string stored(40, 'a');
    for (const std::string& bad : {std::string(40, 'A'), std::string(39, 'a'), std::string(41, 'a'), std::string()}) {
        ASSERT_TRUE(defaults.set(Feedback::kIngestKeyDefault, platform::Value(bad)));
        EXPECT_EQ(Feedback::ingestKeyFromDefaults(), serviceKey) << bad;
    }
    ASSERT_TRUE(defaults.set(Feedback::kIngestKeyDefault, platform::Value(stored)));
    EXPECT_EQ(Feedback::ingestKeyFromDefaults(), stored);
}

} // namespace
