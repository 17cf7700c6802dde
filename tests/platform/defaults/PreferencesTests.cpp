// The preferences interface for other apps' domains and the global domain,
// and the cloud key-value store.
#include <gtest/gtest.h>

#include "platform/defaults/CloudStore.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"

using platform::Defaults;
using platform::Value;
using platform::ValueDict;
namespace Prefs = platform::Preferences;
namespace fs = platform::fs;
using std::nullopt;

TEST(DefaultsPreferences, OtherAppsPositionsReadAndWrittenByName) {
    const std::string app = "com.example.weather";
    const std::string key = "NSStatusItem Preferred Position Item-0";
    EXPECT_EQ(Prefs::keyList(app), nullopt);
    EXPECT_EQ(Prefs::copyValue(key, app), nullopt);

    ASSERT_TRUE(Prefs::setValue(key, Value(412.0), app));
    ASSERT_TRUE(Prefs::setValue("Other", Value("x"), app));
    EXPECT_TRUE(Prefs::synchronize(app));
    EXPECT_EQ(Prefs::copyValue(key, app)->asInteger(), 412);
    EXPECT_EQ(Prefs::keyList(app), (std::vector<std::string>{"NSStatusItem Preferred Position Item-0", "Other"}));

    // The same domain opened as a suite reads the same file.
    Defaults* suite = Defaults::suite(app);
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->getDouble(key), 412.0);
    ASSERT_TRUE(suite->set(key, 100));
    EXPECT_EQ(Prefs::copyValue(key, app), Value(100));

    // A null value removes the key.
    ASSERT_TRUE(Prefs::setValue("Other", Value(), app));
    ASSERT_TRUE(Prefs::setValue(key, nullopt, app));
    EXPECT_EQ(Prefs::keyList(app), std::vector<std::string>{});
}

TEST(DefaultsPreferences, CurrentHostGlobalDomainIsItsOwnByHostFile) {
    ASSERT_TRUE(Prefs::setValue("NSStatusItemSpacing", Value(6), Prefs::kGlobalDomain, Prefs::Host::Current));
    EXPECT_EQ(Prefs::copyValue("NSStatusItemSpacing", Prefs::kGlobalDomain, Prefs::Host::Any), nullopt);
    EXPECT_EQ(Prefs::copyValue("NSStatusItemSpacing", "NSGlobalDomain", Prefs::Host::Current), Value(6));
    const std::string byHost = fs::home() + "/Library/Preferences/ByHost/.GlobalPreferences." +
                               platform::defaults::platformUUID() + ".plist";
    EXPECT_TRUE(fs::isRegularFile(byHost));

    // The global domain is not in a store's search list.
    EXPECT_EQ(Defaults::standard().get("NSStatusItemSpacing"), nullopt);
}

TEST(DefaultsPreferences, AppsOwnDomainsAreNeverWrittenHere) {
    Prefs::setNeverWritten({"app.zentrova.trovanel", "app.zentrova.trovanel2"});
    for (const char* own : {"com.zentrova.orvelline", "app.zentrova.trovanel", "app.zentrova.trovanel2"}) {
        EXPECT_TRUE(Prefs::isNeverWritten(own));
        EXPECT_FALSE(Prefs::setValue("NSStatusItem Preferred Position Item-0", Value(5), own)) << own;
        EXPECT_NE(Prefs::lastError().find(own), std::string::npos);
        EXPECT_EQ(Prefs::copyValue("NSStatusItem Preferred Position Item-0", own), nullopt) << own;
    }
    // Reading them is fine (the former product's domain is read for migration).
    ASSERT_TRUE(Defaults::standard().set("k", 1));
    EXPECT_EQ(Prefs::copyValue("k", "com.zentrova.orvelline"), Value(1));
    EXPECT_FALSE(Prefs::setValue("k", Value(1), "../escape"));
}

TEST(DefaultsPreferences, WritesPostTheChangeNotice) {
    int notices = 0;
    Defaults* object = &Defaults::standard();
    auto token = Defaults::addChangeObserver([&](Defaults* store) {
        ++notices;
        object = store;
    });
    ASSERT_TRUE(Prefs::setValue("Bluetooth", Value(8), "com.apple.controlcenter", Prefs::Host::Current));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(object, nullptr);
    Defaults::removeChangeObserver(token);
}

TEST(DefaultsCloud, ValuesPersistInTheMachinesJsonFile) {
    auto& cloud = platform::CloudStore::shared();
    EXPECT_EQ(cloud.getString("feedback.contact.email"), nullopt);
    ASSERT_TRUE(cloud.set("feedback.contact.email", Value("me@example.com")));
    EXPECT_TRUE(cloud.synchronize());
    EXPECT_EQ(cloud.getString("feedback.contact.email"), "me@example.com");
    auto text = fs::readFile(platform::CloudStore::filePath());
    ASSERT_TRUE(text);
    EXPECT_EQ(Value::fromJsonText(*text), Value(ValueDict{{"feedback.contact.email", "me@example.com"}}));

    // A damaged file is moved aside, never overwritten.
    ASSERT_TRUE(fs::writeAtomic(platform::CloudStore::filePath(), "{ not json"));
    EXPECT_EQ(cloud.getString("feedback.contact.email"), nullopt);
    EXPECT_NE(cloud.lastError().find("damaged"), std::string::npos);
    ASSERT_TRUE(cloud.set("feedback.contact.email", Value()));
    EXPECT_EQ(cloud.get("feedback.contact.email"), nullopt);
}
