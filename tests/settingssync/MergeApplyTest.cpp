// The three-way merge of another Mac's copy and the writer that applies it.
#include "tests/settingssync/VaultFixture.hpp"

#include <cmath>
#include <limits>

#include "platform/runloop/MainLoop.hpp"

namespace {

using namespace vaulttest;
using orv::OrgOutcome;

std::string text(const SettingsBlob& b) { return SettingsVault::json(Value(b)).value_or("?"); }

TEST(SettingsMerge, SameKeepsBooleansAndNumbersApart) {
    using O = std::optional<Value>;
    EXPECT_TRUE(SettingsVault::same(O(), O()));
    EXPECT_FALSE(SettingsVault::same(O(Value(1)), O()));
    EXPECT_TRUE(SettingsVault::same(O(Value::numberInt(1)), O(Value(1.0))));
    EXPECT_FALSE(SettingsVault::same(O(Value(true)), O(Value::numberInt(1))));
    EXPECT_FALSE(SettingsVault::same(O(Value(std::nan(""))), O(Value(std::nan("")))));
}

TEST(SettingsMerge, AdoptionsAndPullPlans) {
    const auto b = [](const char* t) { return *Value::fromJsonText(t)->asDictionary(); };
    const Value nan(std::nan(""));
    const struct {
        const char* what;
        SettingsBlob base, remote, local;
        bool noBase;
        const char* adopted;
        const char* applied;
        std::set<std::string> keep;
    } cases[] = {
        {"only the account changed", b(R"({"A":false,"B":"12h"})"), b(R"({"A":true,"B":"12h"})"),
         b(R"({"A":false,"B":"12h"})"), false, R"({"A":true})", R"({"A":true,"B":"12h"})", {}},
        {"both changed B", b(R"({"A":false,"B":"12h"})"), b(R"({"A":true,"B":"24h"})"), b(R"({"A":false,"B":"iso"})"),
         false, R"({"A":true})", R"({"A":true})", {"B"}},
        {"only this Mac changed", b(R"({"A":false})"), b(R"({"A":false})"), b(R"({"A":true})"), false, "{}", "{}",
         {"A"}},
        {"1 and 1.0", b(R"({"n":1})"), b(R"({"n":1.0})"), b(R"({"n":1})"), false, "{}", R"({"n":1.0})", {}},
        {"held back on pull", b(R"({"A":false,"B":"12h"})"), b(R"({"A":false,"B":"24h"})"),
         b(R"({"A":true,"B":"12h"})"), false, R"({"B":"24h"})", R"({"B":"24h"})", {"A"}},
        {"files and the owned list never merge", b(R"({"file:rules.json":[1]})"),
         b(R"({"file:rules.json":[2],"owned_keys":["x"]})"), b(R"({"file:rules.json":[3]})"), false, "{}",
         R"({"file:rules.json":[2],"owned_keys":["x"]})", {}},
        {"a key new to the account", b("{}"), b(R"({"N":5})"), b("{}"), false, R"({"N":5})", R"({"N":5})", {}},
        {"a key this Mac deleted", b(R"({"D":1})"), b(R"({"D":2})"), b("{}"), false, "{}", R"({"D":2})", {}},
        {"no base", {}, b(R"({"A":true})"), b(R"({"A":false})"), true, "{}", R"({"A":true})", {}},
        {"NaN in the base", SettingsBlob{{"n", nan}}, b(R"({"n":2})"), b(R"({"n":1})"), false, "{}", "{}", {"n"}},
    };
    for (const auto& c : cases) {
        const auto base = c.noBase ? std::nullopt : std::optional<SettingsBlob>(c.base);
        EXPECT_EQ(text(SettingsVault::adoptions(c.remote, base, c.local)), c.adopted) << c.what;
        const auto plan = SettingsVault::pullPlan(c.remote, base, c.local);
        EXPECT_EQ(text(plan.apply), c.applied) << c.what;
        EXPECT_EQ(plan.keep, c.keep) << c.what;
    }
}

TEST_F(VaultTest, AgreementComparesWhatTheAccountShares) {
    auto& v = vault();
    const auto agree = [&](const char* a, const char* b) {
        return SettingsVault::settingsAgree(blob(a), blob(b), [&](const std::string& k) { return v.agreementDeclared(k); });
    };
    EXPECT_TRUE(agree(R"({"clockFormat":"a","owned_keys":["K"]})", R"({"clockFormat":"a","owned_keys":["K","O"]})"));
    EXPECT_TRUE(agree(R"({"file:layout.json":{"v":1}})", R"({"file:layout.json":{"v":2}})"));
    EXPECT_TRUE(agree(R"({"fromNewerBuild":1})", "{}"));
    EXPECT_FALSE(agree(R"({"clockFormat":"A"})", R"({"clockFormat":"B"})"));
    EXPECT_FALSE(agree(R"({"clockFormat":"A"})", "{}"));
    EXPECT_FALSE(agree(R"({"file:rules.json":{"r":1}})", R"({"file:rules.json":{"r":2}})"));
}

TEST_F(VaultTest, APullTakesTheAccountsValuesAndHoldsBackThisMacsUnsentOnes) {
    defaults().registerDefaults({{"clockFormat", "12h"}, {"metricsEnabled", false}, {"clockEnabled", true}});
    defaults().set("clockEnabled", true);
    tokens->set("sync-token");
    auto& v = vault();
    write(SettingsVault::baseFile, R"({"clockEnabled":false,"clockFormat":"12h"})");
    const int count = v.applyAccount(blob(R"({"clockEnabled":false,"clockFormat":"24h","metricsEnabled":false})"));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(defaults().getString("clockFormat"), "24h");
    EXPECT_EQ(defaults().getBool("clockEnabled"), true); // held back
    // Equal to its registered default, yet saved: the next upload carries it.
    EXPECT_TRUE(defaults().persistentDomain(platform::Defaults::appDomain())->count("metricsEnabled"));
    EXPECT_EQ(read(SettingsVault::baseFile), R"({"clockEnabled":false,"clockFormat":"24h","metricsEnabled":false})");
    for (int i = 0; i < 3; ++i) v.drainForSelfTest(); // the backup's read answers on a later turn
    // The held-back change goes up (this fixture's account never answers).
    EXPECT_EQ(traceLines(), (std::vector<std::string>{"merge: kept local, not yet uploaded: clockEnabled",
                                                      "backup: pre-upload read failed (-1)"}));
    EXPECT_EQ(SettingsVaultTestAccess::backupRuns(v), 1);
}

TEST_F(VaultTest, ARuleFileEditedOfflineIsHeldBackAgainstTheBase) {
    const auto rules = [](int hour) {
        return R"([{"enabled":true,"then":[{"hide":{"_0":"clock"}}],"when":{"afterHour":{"_0":)" + std::to_string(hour) +
               "}}}]";
    };
    tokens->set("sync-token");
    auto& v = vault();
    write("rules.json", rules(20));
    write(SettingsVault::baseFile, R"({"file:rules.json":)" + rules(22) + "}");
    v.applyAccount(blob(R"({"file:rules.json":)" + rules(21) + "}"));
    for (int i = 0; i < 3; ++i) v.drainForSelfTest(); // the backup's read answers on a later turn
    EXPECT_EQ(read("rules.json"), rules(20));
    EXPECT_EQ(traceLines(), (std::vector<std::string>{"merge: kept local, not yet uploaded: file:rules.json",
                                                      "backup: pre-upload read failed (-1)"}));
    EXPECT_EQ(read(SettingsVault::baseFile), R"({"file:rules.json":)" + rules(22) + "}");

    // The account's change of a file this Mac did not touch is taken.
    write("rules.json", rules(22));
    v.applyAccount(blob(R"({"file:rules.json":)" + rules(21) + "}"));
    EXPECT_EQ(read("rules.json"), rules(21));
    EXPECT_EQ(read(SettingsVault::baseFile), R"({"file:rules.json":)" + rules(21) + "}");

    // With no base (first contact) the account's file is applied whole.
    write("rules.json", rules(20));
    ASSERT_TRUE(platform::fs::removeFile(file(SettingsVault::baseFile)));
    auto& fresh = vault(config());
    fresh.applyAccount(blob(R"({"file:rules.json":)" + rules(21) + "}"));
    EXPECT_EQ(read("rules.json"), rules(21));
}

TEST_F(VaultTest, ApplyingDeviceFiles) {
    auto c = config();
    c.fileCheck = nullptr; // any JSON is a readable file here
    auto& v = vault(c);
    write("icon-plan.json", R"({"mine":1})");
    // Kept (this Mac's readable file wins) and written (a pattern file it lacks) both count.
    EXPECT_EQ(v.apply(blob(R"({"file:icon-plan.json":{"theirs":1},"file:icon-plan-AB.json":{"p":1}})"),
                      SettingsScope::device),
              2);
    EXPECT_EQ(read("icon-plan.json"), R"({"mine":1})");
    EXPECT_EQ(read("icon-plan-AB.json"), R"({"p":1})");
    EXPECT_EQ(v.apply(blob(R"({"file:icon-plan-AB.json":{"p":1}})"), SettingsScope::device), 1); // settled

    // An unreadable local copy is set aside, twice, never overwritten.
    write("icon-plan-CD.json", "");
    v.apply(blob(R"({"file:icon-plan-CD.json":{"c":1}})"), SettingsScope::device);
    EXPECT_EQ(read("icon-plan-CD.json.unreadable"), "");
    write("icon-plan-CD.json", "garbage");
    v.apply(blob(R"({"file:icon-plan-CD.json":{"c":2}})"), SettingsScope::device);
    EXPECT_EQ(read("icon-plan-CD.json.unreadable"), "");
    EXPECT_EQ(read("icon-plan-CD.json"), R"({"c":2})");
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "restore: kept 1 device value(s) this Mac already has, where the account copy differs");
    EXPECT_EQ(lines[1], "restore: icon-plan-CD.json was unreadable here; set aside as icon-plan-CD.json.unreadable, "
                        "restored from the account copy");
    EXPECT_EQ(lines[2].rfind("restore: icon-plan-CD.json was unreadable here; set aside as icon-plan-CD.json.unreadable-", 0), 0u);
    int aside = 0;
    for (const auto& name : platform::fs::listNames(dir)) aside += name.rfind("icon-plan-CD.json.unreadable", 0) == 0;
    EXPECT_EQ(aside, 2);
}

TEST_F(VaultTest, ApplyingAccountFiles) {
    auto& v = vault();
    // The account's copy replaces this Mac's rules, and an unreadable local one goes aside first.
    write("rules.json", "{broken");
    const std::string rule = R"([{"enabled":true,"then":[{"hide":{"_0":"clock"}}],"when":{"afterHour":{"_0":21}}}])";
    EXPECT_EQ(v.apply(blob(R"({"file:rules.json":)" + rule + "}"), SettingsScope::account), 1);
    EXPECT_EQ(read("rules.json.unreadable"), "{broken");
    EXPECT_EQ(read("rules.json"), rule);
    // A copy the rules store cannot read is refused, and this Mac's stays.
    EXPECT_EQ(v.apply(blob(R"({"file:rules.json":[{"when":"soon"}]})"), SettingsScope::account), 0);
    EXPECT_EQ(read("rules.json"), rule);
    EXPECT_EQ(traceLines().back(), "restore: rules.json from the account is not a readable rules.json; this Mac's copy stays");
    // A name the account may not choose is never written.
    v.apply(blob(R"({"file:../escape.json":{"a":1},"file:.hidden.json":{"a":1}})"), SettingsScope::account);
    EXPECT_FALSE(platform::fs::exists(dir + "/../escape.json"));
    EXPECT_FALSE(platform::fs::exists(file(".hidden.json")));
}

TEST_F(VaultTest, AnOversizedLayoutFromTheAccountIsRefusedAndThisMacsStays) {
    struct Resolvers {
        orv::SettingsFileResolver shared = orv::SettingsSyncServices::resolveLayout,
                                  named = orv::SettingsSyncServices::resolveNamedLayouts;
        ~Resolvers() {
            orv::SettingsSyncServices::resolveLayout = shared;
            orv::SettingsSyncServices::resolveNamedLayouts = named;
        }
    } kept;
    // Resolvers that take whatever arrives: only the bound stands between.
    const auto take = [](const std::optional<std::string>&, const std::string& incoming) {
        return std::optional<std::string>(incoming);
    };
    orv::SettingsSyncServices::resolveLayout = take;
    orv::SettingsSyncServices::resolveNamedLayouts = take;
    auto& v = vault();
    const std::string mine = R"({"plan":{"show":["a"]}})";
    const auto huge = [](size_t entries) {
        std::string list;
        for (size_t i = 0; i < entries; ++i) list += (i ? "," : "") + ("\"com.example" + std::to_string(i) + "-Item-0\"");
        return R"({"plan":{"show":[)" + list + "]}}";
    };
    for (const char* name : {"layout.json", "layouts.json"}) {
        SCOPED_TRACE(name);
        write(name, mine);
        const std::string incoming = huge(6000);
        EXPECT_EQ(v.apply(blob(std::string(R"({"file:)") + name + "\":" + incoming + "}"), SettingsScope::account), 0);
        EXPECT_EQ(read(name), mine);
        const std::string line = traceLines().back();
        EXPECT_EQ(line.rfind(std::string("restore: ") + name + " from the account holds ", 0), 0u) << line;
        EXPECT_NE(line.find("; this Mac's copy stays"), std::string::npos) << line;
        // One of a sane size is taken.
        EXPECT_EQ(v.apply(blob(std::string(R"({"file:)") + name + "\":" + huge(50) + "}"), SettingsScope::account), 1);
        EXPECT_EQ(read(name), huge(50));
    }
}

TEST_F(VaultTest, ApplyingSettings) {
    defaults().registerDefaults({{"batteryMacNameText", "Mac"}});
    defaults().set("NSStatusItem Preferred Position orvelline.clock", 100.0);
    auto& v = vault();
    // A device value saved here wins; one only registered is restored.
    // The former product's names arrive under the current ones.
    EXPECT_EQ(v.apply(blob(R"({"NSStatusItem Preferred Position orvelline.clock":250,"batteryMacNameText":"Desk",)"
                           R"("NSStatusItem Preferred Position trovanel.logo":5})"),
                      SettingsScope::device),
              3);
    EXPECT_EQ(defaults().getDouble("NSStatusItem Preferred Position orvelline.clock"), 100.0);
    EXPECT_EQ(defaults().getString("batteryMacNameText"), "Desk");
    EXPECT_EQ(defaults().getDouble("NSStatusItem Preferred Position orvelline.logo"), 5.0);
    EXPECT_FALSE(defaults().get("NSStatusItem Preferred Position trovanel.logo"));

    // A value the defaults cannot hold and an undeclared key are passed over.
    const int count = v.apply(blob(R"({"clockFormat":"24h","worldClocks":["a",null],"secretKey":"s"})"),
                              SettingsScope::account);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(defaults().getString("clockFormat"), "24h");
    EXPECT_FALSE(defaults().get("worldClocks"));
    EXPECT_FALSE(defaults().get("secretKey"));
    EXPECT_EQ(traceLines().back(), "restore: worldClocks from the account holds a value this Mac cannot store; passed over");
}

TEST_F(VaultTest, AValueOfAnotherKindThanItsRegisteredDefaultIsPassedOver) {
    defaults().registerDefaults({{"clockEnabled", true},
                                 {"hideAutoCollapseSeconds", 10},
                                 {"clockFormat", "12h"},
                                 {"worldClocks", platform::ValueArray{}}});
    auto& v = vault();
    const struct {
        const char* key;
        const char* incoming;
        const char* trace; // empty: stored
    } rows[] = {
        {"clockEnabled", R"("yes")", "clockEnabled from the account is text where this Mac keeps a Boolean"},
        {"clockEnabled", "1", "clockEnabled from the account is a number where this Mac keeps a Boolean"},
        {"clockEnabled", "false", ""},
        {"hideAutoCollapseSeconds", "true", "hideAutoCollapseSeconds from the account is a Boolean where this Mac keeps a number"},
        {"hideAutoCollapseSeconds", "2.5", ""},
        // A number outside the key's sane range is passed over as well.
        {"hideAutoCollapseSeconds", "1e308", "hideAutoCollapseSeconds from the account is 1e+308, outside 0 to 86400"},
        {"hideAutoCollapseSeconds", "-1e308", "hideAutoCollapseSeconds from the account is -1e+308, outside 0 to 86400"},
        {"hideAutoCollapseSeconds", "86400", ""},
        {"calendarFirstWeekday", "8", "calendarFirstWeekday from the account is 8, outside 1 to 7"},
        {"calendarFirstWeekday", "7", ""},
        {"weatherLat", "-90.5", "weatherLat from the account is -90.5, outside -90 to 90"},
        {"clockFormat", R"(["24h"])", "clockFormat from the account is a list where this Mac keeps text"},
        {"clockFormat", R"("24h")", ""},
        {"worldClocks", R"({"a":1})", "worldClocks from the account is a dictionary where this Mac keeps a list"},
        {"worldClocks", R"(["Europe/Paris"])", ""},
        {"weatherLabel", "7", ""}, // nothing registered: taken as it is
        // Numbers nothing registers have their range too.
        {"revealAppMenuMargin", "1e308", "revealAppMenuMargin from the account is 1e+308, outside 0 to 6016"},
        {"revealAppMenuMargin", "340", ""},
        // Keys holding one of a fixed set take nothing else, text or not.
        {"toggleStyle", "99999999999", "toggleStyle from the account is 1e+11, none of the 10 values this Mac knows"},
        {"toggleStyle", R"("bold")", ""},
        {"separatorStyle", "-1", "separatorStyle from the account is -1, none of the 13 values this Mac knows"},
        {"separatorStyle", R"("Barline")", "separatorStyle from the account is \"Barline\", none of the 13 values this Mac knows"},
        {"separatorStyle", R"("barline")", ""},
        {"calendarWindow", "4", "calendarWindow from the account is 4, none of the 5 values this Mac knows"},
        {"calendarWindow", R"("3")", "calendarWindow from the account is \"3\", none of the 5 values this Mac knows"},
        {"calendarWindow", "14", ""},
        {"wifiSpeedMode", R"(["off"])", "wifiSpeedMode from the account is a list, none of the 4 values this Mac knows"},
        {"wifiSpeedMode", R"("only")", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.key) + " " + r.incoming);
        defaults().remove(r.key);
        const int count = v.apply(blob(std::string("{\"") + r.key + "\":" + r.incoming + "}"), SettingsScope::account);
        if (*r.trace) {
            EXPECT_EQ(count, 0);
            EXPECT_FALSE(defaults().persistentDomain(platform::Defaults::appDomain()).value_or(ValueDict{}).count(r.key));
            EXPECT_EQ(traceLines().back(), std::string("restore: ") + r.trace + "; passed over");
        } else {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(defaults().get(r.key), json(r.incoming));
        }
    }
}

// Every bounded key of the product's configuration, walked: its ends and
// choices are kept; past an end, not finite, or none of its choices, the
// pulled value is passed over and this Mac's stays.
TEST_F(VaultTest, EveryBoundedKeyKeepsItsBoundsAndNothingPastThem) {
    auto& v = vault();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const auto take = [&](const std::string& key, const Value& incoming) {
        defaults().set(key, Value("mine"));
        const int count = v.apply(SettingsBlob{{key, incoming}}, SettingsScope::account);
        const bool kept = defaults().get(key) == std::optional<Value>(Value("mine"));
        EXPECT_EQ(count, kept ? 0 : 1);
        defaults().remove(key);
        return !kept;
    };
    const auto c = config();
    ASSERT_FALSE(c.numberRanges.empty());
    for (const auto& [key, range] : c.numberRanges) {
        SCOPED_TRACE(key);
        const auto [lo, hi] = range;
        for (const double in : {lo, hi, (lo + hi) / 2}) EXPECT_TRUE(take(key, Value(in))) << in;
        const double span = std::max(1.0, hi - lo);
        for (const double out : {lo - span / 1000, hi + span / 1000, -1e308, 1e308, inf, -inf, nan})
            EXPECT_FALSE(take(key, Value(out))) << out;
        EXPECT_NE(traceLines().back().find("; passed over"), std::string::npos);
    }
    ASSERT_FALSE(c.valueChoices.empty());
    for (const auto& [key, choices] : c.valueChoices) {
        SCOPED_TRACE(key);
        ASSERT_FALSE(choices.empty());
        for (const auto& choice : choices) EXPECT_TRUE(take(key, choice));
        const bool numbers = choices.front().isNumber();
        for (const Value& out : {Value(-1), Value(99999999999.0), Value(inf), Value("no-such-value"), Value(""),
                                 Value(true), Value(platform::ValueArray{choices.front()})})
            EXPECT_FALSE(take(key, out));
        // A choice of the other kind never matches: 3 is not "3", "bold" not a number.
        EXPECT_FALSE(take(key, numbers ? Value(std::to_string(*choices.front().asInteger())) : Value(1)));
    }
}

TEST_F(VaultTest, TheOrgLayer) {
    auto& v = vault();
    const auto answer = [](const std::string& t) { return *Value::fromJsonText(t)->asDictionary(); };
    OrgOutcome none;
    none.reason = "none";
    EXPECT_EQ(v.applyOrgLayer(answer("{}"), {}), none);
    none.reason = "not managed";
    EXPECT_EQ(v.applyOrgLayer(answer(R"({"org_reason":"not managed"})"), {}), none);

    OrgOutcome newer;
    newer.kind = OrgOutcome::Kind::needsNewerApp;
    newer.profileSchema = 2;
    EXPECT_EQ(v.applyOrgLayer(answer(R"({"org":{"blob":"{\"clockFormat\":\"24h\"}","schema_version":2}})"), {}), newer);
    EXPECT_FALSE(defaults().get("clockFormat"));

    const auto applied = v.applyOrgLayer(
        answer(R"({"org":{"blob":"{\"clockFormat\":\"24h\",\"metricsEnabled\":true}","revision":4}})"), {"metricsEnabled"});
    EXPECT_EQ(applied.kind, OrgOutcome::Kind::applied);
    EXPECT_EQ(applied.keys, 1);
    EXPECT_EQ(applied.revision, 4);
    EXPECT_EQ(defaults().getString("clockFormat"), "24h");
    EXPECT_FALSE(defaults().get("metricsEnabled")); // a value the person's Macs own outranks the org
}

TEST(SettingsAside, NamesNeverOverwriteAnEarlierOne) {
    const std::string dir = orvtest::scratchRoot() + "/aside";
    ASSERT_TRUE(platform::fs::makeDirs(dir));
    const std::string p = dir + "/icon-plan.json";
    const double now = 1780000000;
    EXPECT_EQ(SettingsVault::asidePath(p, now), p + ".unreadable");
    ASSERT_TRUE(platform::fs::writeAtomic(p + ".unreadable", "a").ok);
    const std::string stamped = SettingsVault::asidePath(p, now);
    EXPECT_EQ(stamped.size(), (p + ".unreadable-yyyyMMdd-HHmmss").size());
    ASSERT_TRUE(platform::fs::writeAtomic(stamped, "b").ok);
    EXPECT_EQ(SettingsVault::asidePath(p, now), stamped + "-1");
}

} // namespace
