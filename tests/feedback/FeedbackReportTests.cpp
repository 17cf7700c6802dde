// The report as it leaves the app: its ten keys in their JSON types, the
// bundle's assembly from the hooks (and its bounds), fresh ids, and the
// distribution channel's rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Orvelline/feedback/FeedbackReport.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using nlohmann::json;
using orvtest::FeedbackTest;

namespace {

class FeedbackReport : public FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Feedback::setAppKey("trovanel");
        Feedback::setProductName("Orvelline");
        Feedback::setVersion("2.1");
        Feedback::setBuild("88");
    }
    // The report as the service receives it.
    static json sent(FeedbackIntent intent = FeedbackIntent::bug, const std::optional<std::string>& error = {}) {
        const auto bytes = Feedback::serializeReport(
            Feedback::reportPayload(intent, "It froze.", "ana@example.com", "", error));
        EXPECT_TRUE(bytes);
        return json::parse(bytes.value_or("{}"));
    }
    orvtest::VirtualTime time_;
};

TEST_F(FeedbackReport, CarriesItsTenKeysInTheirTypes) {
    const json r = sent(FeedbackIntent::praise);
    ASSERT_EQ(r.size(), 10u) << r.dump();
    const std::pair<const char*, const char*> strings[] = {
        {"app_key", "trovanel"}, {"version", "2.1"}, {"platform", "macos"}, {"product", "Orvelline"},
        {"intent", "praise"}, {"message", "It froze."}, {"contact", "ana@example.com"}, {"screenshot_url", ""}};
    for (const auto& [k, v] : strings) EXPECT_EQ(r.at(k), v) << k;
    const std::string id = r.at("client_report_id");
    EXPECT_TRUE(platform::host::isUUID(id));
    EXPECT_EQ(id, platform::intl::upper(id));
    const json& b = r.at("bundle");
    EXPECT_EQ(b.at("app_version"), "2.1 (88)");
    EXPECT_EQ(b.at("ts"), "2026-05-28T20:26:40Z"); // the virtual clock's start, whole seconds
    EXPECT_TRUE(b.at("os").is_string());
    EXPECT_EQ(std::string(b.at("os")).rfind("Version ", 0), 0u);
    EXPECT_TRUE(b.at("thermal").is_number_integer());
    EXPECT_EQ(b.at("channel"), "unknown");
    EXPECT_NE(sent()["client_report_id"], id) << "each report gets its own id";
}

TEST_F(FeedbackReport, TheBundleTakesTheHooksInItsOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::optional<std::string> screenshotError;
        std::optional<platform::ValueDict> extras;
        std::optional<std::string> composerCode;
        json expectSubset;          // keys that must hold these values
        std::vector<const char*> absent;
    };
    const Row rows[] = {
        {"no snapshot and no hook", {}, {}, {}, json::object(),
         {"screenshot_upload", "diagnostics", "diag_code", "diag_reason"}},
        {"a failed upload", "HTTP 413", {}, {}, {{"screenshot_upload", "failed: HTTP 413"}}, {}},
        {"an empty summary still counts", "", {}, {}, {{"screenshot_upload", "failed: "}}, {}},
        {"extras add a key and cannot replace os",
         {},
         platform::ValueDict{{"os", "Windows"}, {"plan", "pro"}},
         {},
         {{"plan", "pro"}},
         {}},
        {"a NaN extra is dropped alone",
         {},
         platform::ValueDict{{"bad", nan}, {"date", platform::Value::date(1)}, {"good", 3}},
         {},
         {{"good", 3}},
         {"bad", "date"}},
        {"the extras' code beats the composer's",
         {},
         platform::ValueDict{{"diag_code", "DG-AAAA-BBBB"}},
         "DG-CCCC-DDDD",
         {{"diag_code", "DG-AAAA-BBBB"}},
         {"diag_reason"}},
        {"the composer's code with its reason",
         {},
         platform::ValueDict{{"diag_reason", "crash"}},
         "DG-CCCC-DDDD",
         {{"diag_code", "DG-CCCC-DDDD"}, {"diag_reason", "user-report"}},
         {}},
        {"an empty composer code adds nothing", {}, {}, "", json::object(), {"diag_code", "diag_reason"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Feedback::setBundleExtras(r.extras ? Feedback::BundleExtras([e = *r.extras] { return e; }) : nullptr);
        Feedback::setComposerDiagCode(r.composerCode);
        const json b = sent(FeedbackIntent::bug, r.screenshotError)["bundle"];
        for (const auto& [k, v] : r.expectSubset.items()) EXPECT_EQ(b.value(k, json()), v) << k << " in " << b.dump();
        for (const char* k : r.absent) EXPECT_FALSE(b.contains(k)) << k << " in " << b.dump();
        EXPECT_NE(b.value("os", ""), "Windows");
    }
}

TEST_F(FeedbackReport, AHostsTextsAreBoundedSoTheBundleStaysSmall) {
    Feedback::setDiagnosticsAttachment([] { return std::string(20000, 'x').append("é"); });
    Feedback::setBundleExtras([] {
        return platform::ValueDict{{"a_small", "kept"}, {"b_large", std::string(12000, 'y')}, {"c_small", 1}};
    });
    const auto bytes = Feedback::serializeReport(Feedback::reportPayload(FeedbackIntent::idea, "", "", "", {}));
    ASSERT_TRUE(bytes);
    const json b = json::parse(*bytes)["bundle"];
    EXPECT_EQ(std::string(b.at("diagnostics")).size(), Feedback::kMaxDiagnosticsText);
    EXPECT_EQ(b.value("a_small", ""), "kept");
    EXPECT_FALSE(b.contains("b_large")) << "it would take the bundle past its bound";
    EXPECT_EQ(b.value("c_small", 0), 1);
    EXPECT_LE(b.dump().size(), Feedback::kMaxBundleBytes);
}

TEST_F(FeedbackReport, TheChannelFollowsOnlyTheReceiptsName) {
    const std::pair<std::optional<std::string>, const char*> rows[] = {
        {"/Applications/Orvelline.app/Contents/_MASReceipt/sandboxReceipt", "testflight"},
        {"/nowhere/_MASReceipt/receipt", "appstore"},
        {"/Applications/Orvelline.app/Contents/_MASReceipt/receipt.old", "unknown"},
        {std::nullopt, "unknown"},
    };
    for (const auto& [address, channel] : rows) EXPECT_EQ(Feedback::distributionChannel(address), channel);
    EXPECT_EQ(Feedback::distributionChannel(), "unknown") << "this build carries no store receipt";
}

} // namespace
