// What travels: the product's configuration, the scope lookups, snapshots
// and the value encoding.
#include "tests/settingssync/VaultFixture.hpp"

#include <cmath>

#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/fs/FileTimes.hpp"
#include "tests/support/WriteBehindGate.hpp"

namespace {

using namespace vaulttest;
using orv::SettingsVaultConfig;

TEST(SettingsConfig, TheProductDeclaresSixtyKeysOneOfThemThisMacsOwn) {
    const auto c = SettingsVaultConfig::orvelline();
    EXPECT_EQ(c.appKey, "trovanel");
    EXPECT_EQ(c.schemaVersion, 1);
    ASSERT_EQ(c.declaredDefaults.size(), 60u);
    std::vector<std::string> device;
    for (const auto& [key, scope] : c.declaredDefaults)
        if (scope == SettingsScope::device) device.push_back(key);
    EXPECT_EQ(device, std::vector<std::string>{"batteryMacNameText"});
    EXPECT_EQ(c.declaredFiles.size(), 4u);
    EXPECT_EQ(c.declaredFiles.at("rules.json"), SettingsScope::account);
    EXPECT_EQ(c.declaredFiles.at("icon-plan.json"), SettingsScope::device);
    // Both layout files are merged by layout sync, so every upload reads first.
    EXPECT_EQ(c.fileResolvers.size(), 2u);
    EXPECT_TRUE(c.fileResolvers.count("layout.json") && c.fileResolvers.count("layouts.json"));
    EXPECT_FALSE(c.fileResolvers.at("layout.json")(std::nullopt, "{}")); // an empty hook keeps the local file
    EXPECT_TRUE(c.incomingRewrite);
}

// Every declared key is sorted by what its reader takes; each number has a
// range and each key holding one of a fixed set its list, so nothing pulled
// from the account is stored that this Mac would take at its word.
TEST(SettingsConfig, EverySyncedNumberOrFixedChoiceIsBounded) {
    enum Kind { flag, number, choice, freeText, list, dict };
    const std::map<std::string, Kind> kinds = {
        {"clockEnabled", flag}, {"clockFormat", list}, {"clockAccentHex", freeText}, {"clockFirstWeekday", number},
        {"worldClocks", list}, {"worldClocksEnabled", flag}, {"weatherEnabled", flag}, {"weatherSource", choice},
        {"weatherLabel", freeText}, {"weatherLat", number}, {"weatherLon", number}, {"batteryEnabled", flag},
        {"batteryShowPercent", flag}, {"batteryPluggedShowsPercent", flag}, {"batteryShowDevices", flag},
        {"batteryShowMacName", flag}, {"batteryShowMacNameLaptop", flag}, {"batteryShowMacSymbol", flag},
        {"batteryMacNameStyle", choice}, {"batteryMacNameColor", flag}, {"batteryMacNameHex", freeText},
        {"batteryMacNameWhen", choice}, {"batteryMacNameText", freeText}, {"bluetoothEnabled", flag},
        {"bluetoothBarStyle", choice}, {"wifiEnabled", flag}, {"wifiSpeedMode", choice}, {"wifiSpeedNetworks", list},
        {"batteryDetailedState", flag}, {"metricsEnabled", flag}, {"calendarEnabled", flag},
        {"calendarWindow", choice}, {"calendarFirstWeekday", number}, {"calendarWeekNumbers", flag},
        {"calendarDisabledIDs", list}, {"separatorStyle", choice}, {"separatorColor", choice},
        {"toggleStyle", choice}, {"hideEnabled", flag}, {"hideTwoDividers", flag},
        {"hideAutoCollapseSeconds", number}, {"closedCurtainColor", choice}, {"curtainStyle", choice},
        {"curtainMakesRoom", flag}, {"curtainAutoClose", flag}, {"revealOnScroll", flag},
        {"revealOnEmptyClick", flag}, {"revealSecondRow", flag}, {"revealAppMenuMargin", number},
        {"dragIntoFirstRow", flag}, {"glyphsEnabled", flag}, {"arrangementKeepEnabled", flag},
        {"toolsRecentSwatches", list}, {"combinedEnabled", flag}, {"orvelline.combined.sections", dict},
        {"orvelline.combined.style", dict}, {"QVUpdateAutoCheck", flag}, {"QVUpdateAutoDownload", flag},
        {"QVUpdateAutoInstall", flag}, {"QVUpdateSilentWhenActive", flag}};
    const auto c = SettingsVaultConfig::orvelline();
    const platform::ValueDict registered(orv::OrvellineDefaults::atlas().begin(), orv::OrvellineDefaults::atlas().end());
    for (const auto& key : orv::orvellineDeclaredKeys()) {
        SCOPED_TRACE(key);
        const auto kind = kinds.find(key);
        ASSERT_NE(kind, kinds.end()) << "a declared key no one has sorted";
        EXPECT_EQ(c.numberRanges.count(key), kind->second == number ? 1u : 0u);
        EXPECT_EQ(c.valueChoices.count(key), kind->second == choice ? 1u : 0u);
        if (const auto r = c.numberRanges.find(key); r != c.numberRanges.end()) {
            EXPECT_TRUE(std::isfinite(r->second.first) && std::isfinite(r->second.second));
            EXPECT_LT(r->second.first, r->second.second);
        }
        // A registered number is sorted as one.
        if (const auto d = registered.find(key); d != registered.end() && d->second.isNumber()) {
            EXPECT_EQ(kind->second, number);
        }
    }
    // Nothing bounded that does not travel.
    for (const auto& [key, range] : c.numberRanges) EXPECT_TRUE(c.declaredDefaults.count(key)) << key;
    for (const auto& [key, values] : c.valueChoices) EXPECT_TRUE(c.declaredDefaults.count(key)) << key;
    // The choices are the catalogues their readers resolve against.
    EXPECT_EQ(c.valueChoices.at("toggleStyle").size(), 10u);
    EXPECT_EQ(c.valueChoices.at("separatorStyle").size(), 13u);
    EXPECT_EQ(c.valueChoices.at("calendarWindow"),
              (std::vector<Value>{Value(0), Value(3), Value(5), Value(7), Value(14)}));
    EXPECT_EQ(c.valueChoices.at("weatherSource"), (std::vector<Value>{Value("automatic"), Value("nws"), Value("weatherKit")}));
}

TEST_F(VaultTest, ScopeOfKeysAndFiles) {
    auto& v = vault();
    EXPECT_EQ(v.scopeOfKey("NSStatusItem Preferred Position orvelline.hide.separator"), SettingsScope::device);
    EXPECT_EQ(v.scopeOfKey("NSStatusItem Preferred Position"), std::nullopt); // the trailing space counts
    EXPECT_EQ(v.scopeOfKey("NSWindow Frame orvelline.settings"), SettingsScope::device);
    EXPECT_EQ(v.scopeOfKey("clockFormat"), SettingsScope::account);
    EXPECT_EQ(v.scopeOfKey("weatherProxyKey"), std::nullopt);

    const struct {
        std::string name;
        std::optional<SettingsScope> scope;
    } files[] = {
        {"rules.json", SettingsScope::account},
        {"icon-plan.json", SettingsScope::device},
        {"icon-plan-.json", std::nullopt},
        {"icon-plan-1A2B3C.json", SettingsScope::device},
        {"persona-1A2B3C.json", SettingsScope::device},
        {"readouts-x.json", SettingsScope::device},
        {".account-merge-base.json", std::nullopt},
        {"sub/rules.json", std::nullopt},
        {"icon-plan-..json", std::nullopt},
        {"icon-plan-a\nb.json", std::nullopt},
        {std::string("icon-plan-a\0b.json", 18), std::nullopt},
        {"notes.json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : files) EXPECT_EQ(v.scope(f.name), f.scope) << f.name;
}

TEST_F(VaultTest, SnapshotsCarrySavedValuesOnly) {
    defaults().registerDefaults({{"clockEnabled", true}, {"metricsEnabled", false}});
    defaults().set("metricsEnabled", false); // saved once with its default value
    defaults().set("worldClocks", Value(platform::ValueArray{Value("Paris"), Value(), Value(2)}));
    defaults().set("clockAccentHex", Value::data(std::string("\x00\xff\x10", 3)));
    defaults().set("batteryMacNameText", "Desk");
    defaults().set("NSStatusItem Preferred Position orvelline.clock", 310.0);
    auto& v = vault();
    const SettingsBlob account = v.snapshot(SettingsScope::account);
    EXPECT_FALSE(account.count("clockEnabled")); // registered only
    EXPECT_EQ(account.at("metricsEnabled"), Value(false));
    EXPECT_FALSE(account.count("batteryMacNameText"));
    EXPECT_EQ(*SettingsVault::json(account.at("worldClocks")), R"(["Paris",2])");
    EXPECT_EQ(*SettingsVault::json(account.at("clockAccentHex")), R"({"__data":"AP8Q"})");
    EXPECT_EQ(*SettingsVault::json(account.at("owned_keys")), R"(["clockAccentHex","metricsEnabled","worldClocks"])");

    const SettingsBlob device = v.snapshot(SettingsScope::device);
    EXPECT_EQ(device.at("batteryMacNameText"), Value("Desk"));
    EXPECT_EQ(device.at("NSStatusItem Preferred Position orvelline.clock"), Value(310.0));
    EXPECT_FALSE(device.count("owned_keys"));
}

TEST_F(VaultTest, NoSecretOrLocalOnlyKeyEverTravels) {
    for (const auto& key : orv::orvellineDeclaredKeys()) defaults().set(key, "v");
    for (const char* key : {"zentrova.account.email", "weatherProxyKey", "layoutDeviceID", "layoutDeviceFingerprint",
                            "layoutProfile", "layoutAppliedAtByConfig", "personaID"})
        defaults().set(key, "secret-" + std::string(key));
    write("rules.json", "[]");
    auto& v = vault();
    for (const auto scope : {SettingsScope::account, SettingsScope::device}) {
        const auto text = SettingsVault::json(Value(v.snapshot(scope)));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("secret-"), std::string::npos) << *text;
    }
    EXPECT_EQ(v.snapshot(SettingsScope::account).size(), 59u + 2u); // keys, the rules file, owned_keys
}

TEST_F(VaultTest, FilesInTheSnapshot) {
    write("rules.json", "{not json");
    write("icon-plan.json", R"({"show":[],"hide":[],"alwaysHide":[],"source":"","importedAt":""})");
    auto& v = vault();
    SettingsBlob account = v.snapshot(SettingsScope::account);
    EXPECT_TRUE(account.empty()); // an unreadable file alone is no content, so no owned list
    defaults().set("clockFormat", "24h");
    account = v.snapshot(SettingsScope::account);
    EXPECT_FALSE(account.count("file:rules.json"));
    EXPECT_EQ(*SettingsVault::json(account.at("owned_keys")), R"(["clockFormat","file:rules.json"])");
    EXPECT_TRUE(v.snapshot(SettingsScope::device).count("file:icon-plan.json"));
}

// A backup taken while saves still wait behind carries what was saved.
TEST_F(VaultTest, FilesStillBehindAreInTheSnapshot) {
    const std::string plan = R"({"show":["a"],"hide":[],"alwaysHide":[],"source":"","importedAt":""})";
    write("icon-plan.json", R"({"show":[],"hide":[],"alwaysHide":[],"source":"","importedAt":""})");
    orvtest::WriteBehindGate gate;
    ASSERT_TRUE(orv::StoredFile::saveSoon(file("icon-plan.json"), plan));
    ASSERT_TRUE(orv::StoredFile::saveSoon(file("icon-plan-A.json"), plan));
    const SettingsBlob device = vault().snapshot(SettingsScope::device);
    ASSERT_TRUE(device.count("file:icon-plan.json") && device.count("file:icon-plan-A.json"));
    EXPECT_EQ(device.at("file:icon-plan.json"), json(plan));
    EXPECT_EQ(device.at("file:icon-plan-A.json"), json(plan));
}

TEST_F(VaultTest, TheDeviceBudgetKeepsTheNewestFilesThatFit) {
    const auto sized = [](size_t bytes) { return "[\"" + std::string(bytes - 4, 'x') + "\"]"; };
    write("icon-plan-A.json", sized(150000));
    write("icon-plan-B.json", sized(60000));
    write("icon-plan-C.json", sized(40000));
    ASSERT_TRUE(platform::fs::setModificationTime(file("icon-plan-A.json"), 3000));
    ASSERT_TRUE(platform::fs::setModificationTime(file("icon-plan-B.json"), 2000));
    ASSERT_TRUE(platform::fs::setModificationTime(file("icon-plan-C.json"), 1000));
    auto& v = vault();
    SettingsBlob device = v.snapshot(SettingsScope::device);
    EXPECT_TRUE(device.count("file:icon-plan-A.json"));
    EXPECT_FALSE(device.count("file:icon-plan-B.json"));
    EXPECT_TRUE(device.count("file:icon-plan-C.json"));
    EXPECT_EQ(SettingsVaultTestAccess::lastDeviceDrop(v), 1);
    // Once the space is free again the count goes back to 0.
    ASSERT_TRUE(platform::fs::removeFile(file("icon-plan-A.json")));
    device = v.snapshot(SettingsScope::device);
    EXPECT_TRUE(device.count("file:icon-plan-B.json"));
    EXPECT_EQ(SettingsVaultTestAccess::lastDeviceDrop(v), 0);
}

TEST(SettingsEncoding, ValuesSurviveTheTrip) {
    const Value bytes = Value::data(std::string("\x01\x02\xfe", 3));
    const auto encoded = SettingsVault::encodeValue(bytes);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(SettingsVault::decodeValue(*encoded), bytes);
    const auto date = SettingsVault::decodeValue(*SettingsVault::encodeValue(Value::date(1780000000.25)));
    ASSERT_TRUE(date && date->asDate());
    EXPECT_EQ(*date->asDate(), 1780000000.25);
    // Members that cannot be encoded are dropped; a value of another kind is none.
    const Value mixed(platform::ValueDict{{"a", Value(1)}, {"b", Value()}});
    EXPECT_EQ(*SettingsVault::json(*SettingsVault::encodeValue(mixed)), R"({"a":1})");
    EXPECT_FALSE(SettingsVault::encodeValue(Value()));

    const struct {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"__data":12})", false},       {R"({"__data":"not base64!"})", false},
        {R"({"__data":"AP8"})", false},    {R"({"__date":"1970"})", false},
        {R"({"__data":"AP8Q"})", true},    {R"({})", true},
        {R"([{"__date":"x"},1])", true},   {R"({"a":{"__data":5}})", true},
    };
    for (const auto& c : cases) {
        const auto v = Value::fromJsonText(c.json);
        ASSERT_TRUE(v) << c.json;
        EXPECT_EQ(SettingsVault::decodeValue(*v).has_value(), c.decodes) << c.json;
    }
    EXPECT_EQ(*SettingsVault::json(*SettingsVault::decodeValue(*Value::fromJsonText(R"([{"__date":"x"},1])"))), "[1]");
    EXPECT_EQ(*SettingsVault::json(*SettingsVault::decodeValue(*Value::fromJsonText(R"({"a":{"__data":5}})"))), "{}");
}

TEST(SettingsEncoding, OneWriterGivesEqualBytesForEqualContent) {
    const auto v = Value::fromJsonText(R"({"b":[true,1.5,2],"a":{"z":false,"y":"t"},"n":0.1})");
    ASSERT_TRUE(v);
    EXPECT_EQ(*SettingsVault::json(*v), R"({"a":{"y":"t","z":false},"b":[true,1.5,2],"n":0.1})");
    EXPECT_FALSE(SettingsVault::json(Value(std::nan(""))));
}

TEST(SettingsEncoding, BlobReaders) {
    const auto answer = [](const char* text) { return *Value::fromJsonText(text)->asDictionary(); };
    EXPECT_TRUE(SettingsVault::blob(answer(R"({"account":{"blob":"{\"a\":1}"}})"), "account"));
    EXPECT_FALSE(SettingsVault::blob(answer(R"({"account":{"blob":"[1]"}})"), "account"));
    EXPECT_FALSE(SettingsVault::blob(answer(R"({"account":{"blob":{"a":1}}})"), "account"));
    EXPECT_FALSE(SettingsVault::blob(answer(R"({"account":"x"})"), "account"));
    EXPECT_EQ(SettingsVault::blobString(answer(R"({"account":{"blob":"{broken"}})")), "{broken");
    EXPECT_EQ(SettingsVault::ownedKeys(SettingsVault::blobFromText(R"({"owned_keys":["b","a"]})")),
              (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(SettingsVault::ownedKeys(SettingsVault::blobFromText(R"({"owned_keys":["b",1]})")).empty());
    EXPECT_TRUE(SettingsVault::ownedKeys(std::nullopt).empty());
}

} // namespace
