// The reward wording (cached reply or the built-in record, and what a fetch
// caches) and the remembered contact e-mail.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/defaults/CloudStore.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using nlohmann::json;

namespace {

class FeedbackRewardsTest : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Feedback::setAppKey("trovanel");
        Feedback::testing::setServiceAddress("https://feedback.zentrova.com");
        Feedback::setSession(fake.session());
    }
    static json serviceRecord() {
        return {{"base_usd", 25},
                {"max_usd", 100},
                {"source", "service"},
                {"copy",
                 {{"settings_line", "s"}, {"sheet_line", "h"}, {"confirm_bug", "b"}, {"confirm_idea", "i"}}}};
    }
    static std::optional<std::string> cached() {
        return platform::Defaults::standard().getData("zentrova.fb.rewards.trovanel");
    }
    orvtest::FakeSession fake;
};

TEST_F(FeedbackRewardsTest, TheBuiltInRecordStandsInForAMissingOrBrokenCache) {
    const auto& b = Feedback::Rewards::builtin();
    EXPECT_EQ(b.base_usd, 10);
    EXPECT_EQ(b.max_usd, 50);
    EXPECT_EQ(b.source, "builtin");
    EXPECT_EQ(b.copy.settings_line,
              "Confirmed bugs and ideas we build earn $10 in Zentrova Cash, good toward any Zentrova purchase.");
    EXPECT_EQ(b.copy.sheet_line,
              "Share an idea we build, or catch a bug we confirm, and $10 in Zentrova Cash lands in your account. A "
              "fully specced idea or a detailed walkthrough earns up to $50.");
    EXPECT_EQ(b.copy.confirm_bug,
              "We triage every report. If this bug is confirmed, $10 or more in Zentrova Cash lands at");
    EXPECT_EQ(b.copy.confirm_idea, "We read every idea. If we build it, $10 or more in Zentrova Cash lands at");
    EXPECT_EQ(Feedback::rewards(), b);
    json partial = serviceRecord();
    partial["copy"].erase("confirm_idea");
    ASSERT_TRUE(platform::Defaults::standard().set("zentrova.fb.rewards.trovanel", platform::Value::data(partial.dump())));
    EXPECT_EQ(Feedback::rewards(), b);
    ASSERT_TRUE(platform::Defaults::standard().set("zentrova.fb.rewards.trovanel",
                                                   platform::Value::data(serviceRecord().dump())));
    EXPECT_EQ(Feedback::rewards().base_usd, 25);
}

TEST_F(FeedbackRewardsTest, OnlyAWellFormed200ReplyIsCachedAsReceived) {
    json withExtra = serviceRecord();
    withExtra["campaign"] = "spring";
    json stringAmount = serviceRecord();
    stringAmount["base_usd"] = "25";
    json realAmount = serviceRecord();
    realAmount["max_usd"] = 100.0;
    json boolAmount = serviceRecord();
    boolAmount["max_usd"] = true;
    struct Row {
        const char* name;
        long status; // 0: a transport error
        std::string body;
        bool cachedAfter;
    };
    const Row rows[] = {
        {"a string amount", 200, stringAmount.dump(), false},
        {"a real amount", 200, realAmount.dump(), false},
        {"a Boolean amount", 200, boolAmount.dump(), false},
        {"a 203", 203, serviceRecord().dump(), false},
        {"no connection", 0, "", false},
        {"not JSON", 200, "<html>", false},
        {"too large", 200, serviceRecord().dump() + std::string(Feedback::kMaxRewardsReplyBytes, ' '), false},
        {"an extra key", 200, withExtra.dump(), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Feedback::refreshRewards();
        ASSERT_EQ(fake.count(), 1u);
        EXPECT_EQ(fake.request(0).method, "GET");
        EXPECT_EQ(fake.request(0).url, "https://feedback.zentrova.com/rewards?app=trovanel");
        EXPECT_EQ(fake.request(0).timeout, 8);
        if (r.status) fake.answer(r.status, r.body);
        else fake.fail("offline");
        EXPECT_EQ(cached().has_value(), r.cachedAfter);
        if (r.cachedAfter) {
            EXPECT_EQ(cached(), r.body) << "the bytes as received";
            EXPECT_EQ(Feedback::rewards().source, "service");
        }
    }
}

TEST_F(FeedbackRewardsTest, NoAppKeyOrNoServiceMakesNoRequest) {
    Feedback::setAppKey("");
    Feedback::refreshRewards();
    EXPECT_EQ(fake.count(), 0u);
    Feedback::setAppKey("a key&more");
    Feedback::refreshRewards();
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(fake.request(0).url, "https://feedback.zentrova.com/rewards?app=a%20key%26more");
    fake.answer(404, "");
    Feedback::testing::setServiceAddress(std::nullopt);
    Feedback::refreshRewards();
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(FeedbackRewardsTest, ResolvingTakesTheFirstPlausibleAddressICloudFirst) {
    auto& d = platform::Defaults::standard();
    EXPECT_EQ(Feedback::contactEmail(), "");
    ASSERT_TRUE(d.set("feedback.contact.email", platform::Value("@x.y")));
    ASSERT_TRUE(d.set("zentrova.account.email", platform::Value("  ana@example.com\n")));
    EXPECT_EQ(Feedback::contactEmail(), "ana@example.com") << "a leading @ is skipped";
    for (const char* bad : {"ana@example", "ana example.com", "an a@example.com", "", "\u00A0\u2028"}) {
        ASSERT_TRUE(d.set("zentrova.account.email", platform::Value(bad)));
        EXPECT_EQ(Feedback::resolveContactEmail(d), "") << bad;
    }
    ASSERT_TRUE(d.set("signedInEmail", platform::Value("last@example.com")));
    EXPECT_EQ(Feedback::resolveContactEmail(d), "last@example.com");
    EXPECT_EQ(Feedback::resolveContactEmail(d, std::vector<std::string>{"zentrova.account.email"}), "");
    ASSERT_TRUE(platform::CloudStore::shared().set("feedback.contact.email", platform::Value("cloud@example.com")));
    EXPECT_EQ(Feedback::resolveContactEmail(d), "cloud@example.com");
    Feedback::setContactEmail("typed, anything");
    EXPECT_EQ(Feedback::contactEmail(), "typed, anything") << "assigned for the run";
    EXPECT_EQ(d.getString("feedback.contact.email"), "@x.y") << "assigning stores nothing";
    Feedback::setContactEmail("");
    EXPECT_EQ(Feedback::contactEmail(), "cloud@example.com");
}

TEST_F(FeedbackRewardsTest, RememberingKeepsOnlyAnAddressResolvingWouldOffer) {
    auto& d = platform::Defaults::standard();
    auto& cloud = platform::CloudStore::shared();
    for (const char* bad : {"ana@example", "ana @example.com", "@example.com"}) {
        Feedback::rememberContact(bad);
        EXPECT_FALSE(d.getString("feedback.contact.email")) << bad;
        EXPECT_FALSE(cloud.getString("feedback.contact.email")) << bad;
    }
    Feedback::rememberContact("  ana@example.com \n");
    EXPECT_EQ(d.getString("feedback.contact.email"), "ana@example.com");
    EXPECT_EQ(cloud.getString("feedback.contact.email"), "ana@example.com");
    EXPECT_EQ(Feedback::contactEmail(), "ana@example.com");
}

} // namespace
