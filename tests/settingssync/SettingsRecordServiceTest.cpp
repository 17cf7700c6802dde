// The settings record at the simulated account service, through the
// platform's HTTP client: only a live sync token is taken, revisions move
// one at a time, and no token is ever written outside the keychain.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/AccountServiceShare.hpp"
#include "platform/net/AccountSettingsHost.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/SimInternet.hpp"
#include "platform/signing/Signature.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

namespace as = platform::net::accountservice;
using nlohmann::json;

constexpr const char* kAda = "ada@example.com";
constexpr const char* kRecord = "https://accounts.zentrova.com/api/settings/trovanel";

struct Answer {
    long status = 0;
    json body;
};

Answer call(const std::string& method, const std::string& url, const std::optional<std::string>& token,
            const std::string& body = {}) {
    platform::net::HttpRequest r;
    r.method = method;
    r.url = url;
    r.body = body;
    r.timeout = 20;
    if (token) r.headers.push_back({"Authorization", "Bearer " + *token});
    if (!body.empty()) r.headers.push_back({"Content-Type", "application/json"});
    const auto result = platform::net::HttpClient::perform(r);
    if (!result.response) return {};
    return {result.response->status, json::parse(result.response->body, nullptr, false)};
}

std::string putBody(const json& account, std::optional<long long> base, const std::optional<json>& device = {}) {
    json body{{"schema_version", 1}, {"account", {{"blob", account.dump()}}}};
    if (base) body["account"]["base_revision"] = *base;
    if (device) body["device"] = {{"blob", device->dump()}};
    return body.dump();
}

class SettingsRecordService : public ::testing::Test {
protected:
    std::string syncToken(const std::string& device = "another Mac") {
        std::string why;
        const auto token = as::issueSyncToken(kAda, device, &why);
        EXPECT_TRUE(token) << why;
        return token.value_or("");
    }
    // No file of the simulated Mac outside the keychain holds the token.
    void expectNowhere(const std::string& token) {
        const std::string signature = token.substr(token.rfind('.') + 1);
        std::vector<std::string> folders{platform::fs::simmacRoot()};
        while (!folders.empty()) {
            const std::string folder = folders.back();
            folders.pop_back();
            for (const auto& name : platform::fs::listNames(folder)) {
                const std::string p = platform::fs::join(folder, name);
                if (platform::fs::linkOnPath(p)) continue;
                if (platform::fs::isDirectory(p)) {
                    if (name != "keychain") folders.push_back(p);
                    continue;
                }
                const auto text = platform::fs::readFile(p);
                EXPECT_TRUE(!text || text->find(signature) == std::string::npos)
                    << p << " holds the token " << platform::signing::sha256Hex(token).substr(0, 12);
            }
        }
    }
};

TEST_F(SettingsRecordService, TakesOnlyALiveSyncTokenAndMovesOneRevisionAtATime) {
    const std::string token = syncToken();
    EXPECT_EQ(call("GET", kRecord, std::nullopt).status, 401);
    EXPECT_EQ(call("GET", kRecord, std::string("zkr_notAToken")).body, json({{"error", "invalid_token"}}));
    const Answer other = call("GET", "https://accounts.zentrova.com/api/settings/other", token);
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.body, json({{"error", "unknown_app"}}));

    Answer got = call("GET", kRecord, token);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, json::object());

    const json half{{"clockFormat", "24h"}, {"owned_keys", {"clockFormat"}}};
    const json device{{"batteryMacNameText", "Desk"}};
    Answer put = call("PUT", kRecord, token, putBody(half, 0, device));
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(put.body, json({{"revision", 1}}));
    put = call("PUT", kRecord, token, putBody(half, 0));
    EXPECT_EQ(put.status, 409);
    EXPECT_EQ(put.body, json({{"error", "conflict"}, {"revision", 1}}));
    EXPECT_EQ(call("PUT", kRecord, token, putBody(half, std::nullopt)).body, json({{"revision", 2}}));

    got = call("GET", kRecord + std::string("?have=2"), token);
    EXPECT_EQ(got.body, json({{"unchanged", true}, {"revision", 2}}));
    got = call("GET", kRecord + std::string("?have=1"), token);
    EXPECT_EQ(got.body["account"]["revision"], 2);
    EXPECT_EQ(json::parse(got.body["account"]["blob"].get<std::string>()), half);
    EXPECT_EQ(json::parse(got.body["device"]["blob"].get<std::string>()), device);
    // Another Mac of the account sees the account half, never this Mac's device half.
    const std::string elsewhere = syncToken("Studio");
    got = call("GET", kRecord, elsewhere);
    EXPECT_TRUE(got.body.contains("account"));
    EXPECT_FALSE(got.body.contains("device"));

    // A device-only PUT keeps the revision.
    json deviceOnly{{"schema_version", 1}, {"device", {{"blob", device.dump()}}}};
    EXPECT_EQ(call("PUT", kRecord, elsewhere, deviceOnly.dump()).body, json({{"revision", 2}}));

    ASSERT_TRUE(as::setSettingsLimit(1000, nullptr));
    const json big{{"toolsRecentSwatches", std::string(1200, 'a')}};
    put = call("PUT", kRecord, token, putBody(big, std::nullopt));
    EXPECT_EQ(put.status, 413);
    EXPECT_EQ(put.body, json({{"error", "too_large"}}));
    EXPECT_EQ(as::settingsRevision(kAda), 2);

    // Neither the service's state, the internet log nor any other file holds the token.
    expectNowhere(token);
    expectNowhere(elsewhere);
    const auto log = platform::fs::readFile(platform::net::siminternet::logPath());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("PUT " + std::string(kRecord)), std::string::npos);
}

TEST_F(SettingsRecordService, RefusesMalformedBodiesAndOtherTokens) {
    const std::string token = syncToken();
    const struct {
        const char* what;
        std::string body;
    } bad[] = {
        {"not an object", "[1]"},
        {"no schema", json({{"account", {{"blob", "{}"}}}}).dump()},
        {"schema zero", json({{"schema_version", 0}, {"account", {{"blob", "{}"}}}}).dump()},
        {"schema text", json({{"schema_version", "1"}, {"account", {{"blob", "{}"}}}}).dump()},
        {"blob not a string", json({{"schema_version", 1}, {"account", {{"blob", json::object()}}}}).dump()},
        {"blob not an object", json({{"schema_version", 1}, {"device", {{"blob", "[1]"}}}}).dump()},
        {"blob broken", json({{"schema_version", 1}, {"account", {{"blob", "{\"broken\""}}}}).dump()},
    };
    for (const auto& c : bad) {
        const Answer a = call("PUT", kRecord, token, c.body);
        EXPECT_EQ(a.status, 400) << c.what;
        EXPECT_EQ(a.body, json({{"error", "bad_body"}})) << c.what;
    }
    EXPECT_EQ(as::settingsRevision(kAda), 0);

    ASSERT_TRUE(as::revokeAccount(kAda, nullptr));
    const Answer revoked = call("GET", kRecord, token);
    EXPECT_EQ(revoked.status, 401);
    EXPECT_EQ(revoked.body, json({{"reason", "session_revoked"}}));
    ASSERT_TRUE(as::deleteAccount(kAda, nullptr));
    EXPECT_EQ(call("GET", kRecord, token).body, json({{"reason", "account_deleted"}}));
}

TEST_F(SettingsRecordService, AnotherMacWritesTheAccountHalf) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(as::settingsListing(kAda), Lines{"no settings record"});
    ASSERT_TRUE(as::settingsSet(kAda, "batteryShowPercent", "false", nullptr));
    EXPECT_EQ(as::settingsListing(kAda),
              (Lines{"revision 1", "  batteryShowPercent = false", "  owned_keys = [\"batteryShowPercent\"]", "org: none"}));
    std::string why;
    EXPECT_FALSE(as::settingsSet(kAda, "clockFormat", "{", &why));
    EXPECT_EQ(as::settingsRevision(kAda), 1);
    ASSERT_TRUE(as::settingsFile(kAda, "rules.json", R"([{"enabled":true}])", nullptr));
    EXPECT_EQ(as::settingsListing(kAda)[1], "  batteryShowPercent = false");
    EXPECT_EQ(as::settingsListing(kAda)[2], "  file:rules.json = 18 bytes");
    ASSERT_TRUE(as::settingsDelete(kAda, "batteryShowPercent", nullptr));
    EXPECT_EQ(as::settingsListing(kAda),
              (Lines{"revision 3", "  file:rules.json = 18 bytes", "  owned_keys = [\"file:rules.json\"]", "org: none"}));
    ASSERT_TRUE(as::settingsRaw(kAda, "{\"broken\"", nullptr));
    EXPECT_EQ(as::settingsListing(kAda),
              (Lines{"revision 4", "account half: unreadable (not a JSON object)", "org: none"}));
    ASSERT_TRUE(as::settingsClear(kAda, nullptr));
    EXPECT_EQ(as::settingsListing(kAda), Lines{"no settings record"});
    EXPECT_FALSE(as::settingsSet("nobody@example.com", "clockFormat", "\"24h\"", &why));
}

// "simmac account layout … publish" is what a Mac's upload would be: each
// placement recorded as a move at its time, beside the records already there.
TEST_F(SettingsRecordService, APublishedLayoutRecordsItsPlacementsAndKeepsTheOtherRecords) {
    constexpr const char* dropbox = "com.getdropbox.dropbox-Item-0";
    const json mine{{"plan", {{"show", {dropbox}}, {"hide", json::array()}, {"alwaysHide", json::array()},
                              {"source", ""}, {"importedAt", ""}}},
                    {"editedAt", 100.0}, {"editedOn", "AAAA"}, {"editedOnName", "Desk"},
                    {"moves", {{dropbox, {{"side", "keep"}, {"at", 100.0}}},
                               {"com.other-Item-0", {{"side", "hide"}, {"at", 90.0}}},
                               {"com.later-Item-0", {{"side", "hide"}, {"at", 900.0}}}}}};
    ASSERT_TRUE(as::settingsFile(kAda, "layout.json", mine.dump(), nullptr));
    as::PublishedLayout p;
    p.mac = "Studio";
    p.at = 200;
    p.show = {"com.apple.clock-Item-0"};
    p.hide = {"com.a-Item-0", dropbox};
    p.always = {"com.later-Item-0"};
    std::string why;
    ASSERT_TRUE(as::layoutPublish(kAda, p, &why)) << why;
    const Answer got = call("GET", kRecord, syncToken());
    ASSERT_EQ(got.status, 200);
    const json blob = json::parse(got.body["account"]["blob"].get<std::string>());
    const json& moves = blob["file:layout.json"]["moves"];
    EXPECT_EQ(moves[dropbox], (json{{"side", "hide"}, {"after", "com.a-Item-0"}, {"at", 200.0}}));
    EXPECT_EQ(moves["com.a-Item-0"], (json{{"side", "hide"}, {"at", 200.0}}));
    EXPECT_EQ(moves["com.apple.clock-Item-0"], (json{{"side", "keep"}, {"at", 200.0}}));
    EXPECT_EQ(moves["com.other-Item-0"], (json{{"side", "hide"}, {"at", 90.0}})) << "another record stays";
    EXPECT_EQ(moves["com.later-Item-0"], (json{{"side", "hide"}, {"at", 900.0}})) << "a newer record wins";
}

// Two simulated Macs on one account service: the second uses the first's
// sessions and settings record, and either sees the other's writes.
TEST_F(SettingsRecordService, ASecondMacSharesTheFirstMacsAccountService) {
    const std::string first = platform::fs::simmacRoot();
    const std::string second = orvtest::scratchRoot() + "/second-mac";
    ASSERT_TRUE(platform::fs::makePrivateDir(second));
    const std::string tokenOfFirst = syncToken("the first Mac");
    ASSERT_TRUE(as::settingsSet(kAda, "clockFormat", R"("24h")", nullptr));
    {
        orvtest::ScopedEnv env("ORV_SIMMAC", second.c_str());
        std::string why;
        EXPECT_FALSE(as::shareWith(second, &why));
        EXPECT_EQ(why, "share: " + second + " is this Mac's own folder");
        EXPECT_FALSE(as::shareWith(std::string("relative/mac"), &why));
        EXPECT_EQ(as::settingsRevision(kAda), 0) << "its own service until it shares";
        ASSERT_TRUE(as::shareWith(first, &why)) << why;
        EXPECT_EQ(as::sharedWith(), first);
        EXPECT_EQ(as::serviceRoot(), first);
        EXPECT_EQ(as::settingsRevision(kAda), 1);
        // A session the first Mac's service issued works here, and this
        // Mac's writes land in the one record.
        EXPECT_EQ(call("GET", kRecord, tokenOfFirst).status, 200);
        const std::string tokenOfSecond = syncToken("the second Mac");
        ASSERT_TRUE(as::settingsSet(kAda, "clockFormat", R"("12h")", nullptr));
        {
            orvtest::ScopedEnv back("ORV_SIMMAC", first.c_str());
            EXPECT_EQ(as::settingsRevision(kAda), 2);
            EXPECT_EQ(call("GET", kRecord, tokenOfSecond).status, 200);
            // A Mac that shares another's cannot be shared in turn.
            const std::string third = orvtest::scratchRoot() + "/third-mac";
            ASSERT_TRUE(platform::fs::makePrivateDir(third));
            orvtest::ScopedEnv env3("ORV_SIMMAC", third.c_str());
            EXPECT_FALSE(as::shareWith(second, &why));
            EXPECT_EQ(why, "share: " + second + " uses another Mac's account service itself");
        }
        ASSERT_TRUE(as::shareWith(std::nullopt, &why)) << why;
        EXPECT_EQ(as::serviceRoot(), second);
        EXPECT_EQ(as::settingsRevision(kAda), 0);
    }
}

TEST_F(SettingsRecordService, AnOrgLayerTravelsBesideTheRecord) {
    const std::string token = syncToken();
    ASSERT_TRUE(as::setSettingsOrg(kAda, as::OrgLayer{R"({"clockFormat":"24h"})", 2, 7, "managed"}, nullptr));
    const Answer got = call("GET", kRecord, token);
    EXPECT_FALSE(got.body.contains("account"));
    EXPECT_EQ(got.body["org"]["schema_version"], 2);
    EXPECT_EQ(got.body["org"]["revision"], 7);
    EXPECT_EQ(got.body["org_reason"], "managed");
    ASSERT_TRUE(as::setSettingsOrg(kAda, std::nullopt, nullptr));
    EXPECT_EQ(call("GET", kRecord, token).body, json::object());
}

TEST_F(SettingsRecordService, TheVaultBacksUpAndPullsThroughTheService) {
    const std::string token = syncToken("this Mac");
    auto config = orv::SettingsVaultConfig::orvelline();
    config.hub = "https://accounts.zentrova.com";
    config.supportDir = orvtest::scratchRoot() + "/support";
    ASSERT_TRUE(platform::fs::makeDirs(config.supportDir));
    auto& defaults = platform::Defaults::standard();
    defaults.set("clockFormat", platform::Value("24h"));
    defaults.set("batteryMacNameText", platform::Value("Desk"));
    const auto vault = orv::SettingsVault::create(config, [token] { return std::optional<std::string>(token); });
    ASSERT_TRUE(vault);
    // The requests are real: wait for the service's record, within bounds.
    const auto waitFor = [&](const std::function<bool()>& reached) {
        for (int i = 0; i < 2000 && !reached(); ++i) {
            vault->drainForSelfTest();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return reached();
    };
    vault->backupNow();
    ASSERT_TRUE(waitFor([] { return as::settingsRevision(kAda) == 1; }));

    Answer got = call("GET", kRecord, token);
    const json half = json::parse(got.body["account"]["blob"].get<std::string>());
    EXPECT_EQ(half["clockFormat"], "24h");
    EXPECT_EQ(json::parse(got.body["device"]["blob"].get<std::string>())["batteryMacNameText"], "Desk");

    // Another Mac's change arrives by a pull.
    const std::string studio = syncToken("Studio");
    json changed = half;
    changed["clockFormat"] = "12h";
    ASSERT_EQ(call("PUT", kRecord, studio, putBody(changed, 1)).status, 200);
    std::atomic<int> applied{-1};
    vault->pullAccount("pull", false, [&](bool a) { applied = a ? 1 : 0; });
    ASSERT_TRUE(waitFor([&] { return applied != -1; }));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(defaults.getString("clockFormat"), "12h");

    // No byte of the token is in what the service stored or logged.
    expectNowhere(token);
    const auto log = platform::fs::readFile(platform::net::siminternet::logPath());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->find(token.substr(token.rfind('.') + 1)), std::string::npos);
    defaults.removePersistentDomain(platform::Defaults::appDomain());
}

} // namespace
