// Another menu-bar manager's arrangement: where it is read from, how it
// becomes the plan, the first-run adoption and how its entries are named.
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

const std::string kSetapp = "com.surteesstudios.Bartender-setapp";
const std::string kPlain = "com.surteesstudios.Bartender";

Value ids(std::initializer_list<const char*> list) {
    ValueArray out;
    for (const char* id : list) out.emplace_back(id);
    return Value(out);
}

// The domain's preferences as the other manager keeps them.
ValueDict settingsWith(const ValueDict& active) {
    return {{"ProfileSettings", Value(ValueDict{{"activeProfile", Value(active)}})}};
}

class ArrangementImport : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        IconPlan::pathOverride.reset();
        publishWas_ = IconPlan::onPublish;
        IconPlan::onPublish = [this](const IconPlan&, const IconPlan&) { ++published_; };
    }
    void TearDown() override {
        IconPlan::onPublish = publishWas_;
        platform::intl::setDefaultLocale(localeWas_);
        platform::intl::setDefaultTimeZone(zoneWas_);
    }
    // Written as another process writes: through the domain's file.
    static void store(const std::string& domain, const ValueDict& active) {
        platform::defaults::DomainFile file(platform::defaults::domainPath(domain));
        ASSERT_TRUE(file.write({{"ProfileSettings", Value(ValueDict{{"activeProfile", Value(active)}})}}));
    }
    static std::string plainFile(const std::string& domain) {
        return platform::fs::home() + "/Library/Preferences/" + domain + ".plist";
    }

    int published_ = 0;

private:
    std::function<void(const IconPlan&, const IconPlan&)> publishWas_;
    std::string localeWas_ = platform::intl::defaultLocale();
    std::string zoneWas_ = platform::intl::defaultTimeZone();
};

TEST_F(ArrangementImport, NoProfileAnywhereImportsNothing) {
    EXPECT_FALSE(ProfileImport::profile());
    EXPECT_FALSE(ProfileImport::read());
    EXPECT_FALSE(ProfileImport::adoptIfFirstRun());
    EXPECT_FALSE(platform::fs::exists(IconPlan::path()));
    // Three empty lists are no arrangement either.
    store(kPlain, {{"Show", ids({})}, {"Hide", ids({})}});
    EXPECT_TRUE(ProfileImport::profile());
    EXPECT_FALSE(ProfileImport::read());
}

TEST_F(ArrangementImport, TheSetappBuildWinsAndListsAreReversedToReadLeftToRight) {
    store(kPlain, {{"Show", ids({"plain.app"})}});
    store(kSetapp, {{"Show", ids({"x", "y", "z"})}, {"Hide", ids({"h2", "h1"})}, {"AlwaysHide", ids({"a"})}});
    const auto plan = ProfileImport::read();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->show, (std::vector<std::string>{"z", "y", "x"}));
    EXPECT_EQ(plan->hide, (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(plan->alwaysHide, std::vector<std::string>{"a"});
    EXPECT_EQ(plan->source, "the incumbent");
}

// A value of the wrong type is missing: the other lists still come in.
TEST_F(ArrangementImport, AListOfTheWrongTypeCountsAsEmpty) {
    store(kPlain, {{"Show", Value(int64_t(3))}, {"Hide", ids({"h"})}, {"AlwaysHide", Value(ValueArray{Value(1)})}});
    const auto plan = ProfileImport::read();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->show.empty());
    EXPECT_EQ(plan->hide, std::vector<std::string>{"h"});
    EXPECT_TRUE(plan->alwaysHide.empty());
    // A profile that is not a dictionary is no profile.
    platform::defaults::DomainFile file(platform::defaults::domainPath(kPlain));
    ASSERT_TRUE(file.write({{"ProfileSettings", Value(ValueDict{{"activeProfile", Value("text")}})}}));
    EXPECT_FALSE(ProfileImport::profile());
}

// A sandboxed build's defaults live in its container; the file in the
// person's own preferences folder is read directly, but never through a link.
TEST_F(ArrangementImport, ThePreferenceFileIsReadWhenTheSuiteHasNoProfileButNeverThroughALink) {
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::home() + "/Library/Containers/" + kPlain + "/Data"));
    const std::string bytes =
        platform::plist::encodeBinary(Value(settingsWith({{"Show", ids({"b", "a"})}})));
    const std::string elsewhere = platform::fs::home() + "/elsewhere.plist";
    ASSERT_TRUE(platform::fs::writeAtomic(elsewhere, bytes));
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::dirName(plainFile(kPlain))));
    ASSERT_EQ(::symlink(elsewhere.c_str(), plainFile(kPlain).c_str()), 0);
    EXPECT_FALSE(ProfileImport::read()) << "the link is not followed";

    platform::fs::removeFile(plainFile(kPlain));
    ASSERT_TRUE(platform::fs::writeAtomic(plainFile(kPlain), bytes));
    const auto plan = ProfileImport::read();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->show, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(platform::fs::readFile(elsewhere), bytes);
}

// The stamp is the Gregorian minute in the local zone, whatever calendar or
// clock style the person's locale has.
TEST_F(ArrangementImport, TheImportIsStampedWithTheGregorianMinute) {
    orvtest::VirtualTime virtualTime; // 2026-05-28 20:26:40 UTC
    store(kPlain, {{"Show", ids({"a"})}});
    platform::intl::setDefaultTimeZone("Asia/Tokyo");
    for (const char* locale : {"en_US", "th_TH@calendar=buddhist", "ja_JP@calendar=japanese", "en_US@hours=h12"}) {
        platform::intl::setDefaultLocale(locale);
        const auto plan = ProfileImport::read();
        ASSERT_TRUE(plan) << locale;
        EXPECT_EQ(plan->importedAt, "2026-05-29 05:26") << locale;
    }
}

TEST_F(ArrangementImport, TheFirstRunAdoptsWithoutPublishingAndOnlyOverAnEmptyPlan) {
    store(kPlain, {{"Show", ids({"s2", "s1"})}, {"AlwaysHide", ids({"a"})}});
    ASSERT_TRUE(ProfileImport::adoptIfFirstRun());
    const IconPlan adopted = IconPlan::load();
    EXPECT_EQ(adopted.show, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(adopted.source, "the incumbent");
    EXPECT_EQ(published_, 0) << "a first-run adoption is not the person's edit";

    // Once the plan holds anything, nothing is adopted again.
    IconPlan mine;
    mine.hide = {"mine.app"};
    ASSERT_TRUE(mine.save(false));
    const auto before = platform::fs::readFile(IconPlan::path());
    EXPECT_FALSE(ProfileImport::adoptIfFirstRun());
    EXPECT_EQ(platform::fs::readFile(IconPlan::path()), before);
}

TEST_F(ArrangementImport, EntriesAreNamedByTheirInstalledApplication) {
    struct Case {
        std::string id, name, detail;
        bool icon;
    };
    const Case cases[] = {
        {"special.AllOtherItems", "Everything else", "any icon not named above", false},
        {"com.getdropbox.dropbox-Item-0", "Dropbox", "com.getdropbox.dropbox", true},
        {"com.getdropbox.dropbox", "Dropbox", "com.getdropbox.dropbox", true},
        {"com.getdropbox.dropbox--Sync", "Dropbox", "Sync", true}, // empty parts dropped
        {"com.nosuchvendor.app-Item-12", "com.nosuchvendor.app", "app not installed", false},
        {"com.nosuchvendor.app-Helper", "com.nosuchvendor.app-Helper", "app not installed", false},
        {"0a1b2c3d-aaaa-bbbb-cccc-ddddddd", "Unidentified item", "0a1b2c3d-aaaa-bbbb-cccc-ddddddd", false}, // 31
        {"0a1b2c3d-aaaa-bbbb-cccc-dddddd", "0a1b2c3d-aaaa-bbbb-cccc-dddddd", "app not installed", false}, // 30
        {"0a1b2c3g-aaaa-bbbb-cccc-ddddddd", "0a1b2c3g-aaaa-bbbb-cccc-ddddddd", "app not installed", false},
        // Stage keys, as the former product's carried plan holds them.
        {"com.getdropbox.dropbox#sync", "Dropbox", "sync", true},
        {"com.getdropbox.dropbox#dropboxsync#2", "Dropbox", "sync", true}, // the app's name and repeat dropped
        {"com.getdropbox.dropbox#item-0", "Dropbox", "com.getdropbox.dropbox", true},
        {"com.nosuchvendor.app#clock", "com.nosuchvendor.app", "app not installed", false},
    };
    for (const auto& c : cases) {
        const auto d = ProfileImport::describe(c.id);
        EXPECT_EQ(d.name, c.name) << c.id;
        EXPECT_EQ(d.detail, c.detail) << c.id;
        EXPECT_EQ(d.icon.has_value(), c.icon) << c.id;
    }
}

// A carried plan names its source by key and stamps itself in ISO 8601
// UTC: shown by the product's name and as an import's local minute.
TEST_F(ArrangementImport, ACarriedPlansSourceAndStampReadAsAnImportsDo) {
    platform::intl::setDefaultTimeZone("Asia/Tokyo");
    EXPECT_EQ(ProfileImport::sourceName("trovanel"), "Trovanel");
    EXPECT_EQ(ProfileImport::sourceName("the incumbent"), "the incumbent");
    const std::pair<std::string, std::string> stamps[] = {
        {"2026-11-03T09:14:00Z", "2026-11-03 18:14"},
        {"2026-12-31T20:30:59Z", "2027-01-01 05:30"},
        {"2026-12-01 09:30", "2026-12-01 09:30"}, // an import's own stamp stays
        {"2026-13-03T09:14:00Z", "2026-13-03T09:14:00Z"},
        {"2026-11-03T09:14:00Z trailing", "2026-11-03T09:14:00Z trailing"},
        {"", ""},
    };
    for (const auto& [stamp, shown] : stamps) EXPECT_EQ(ProfileImport::importedWhen(stamp), shown) << stamp;
}

} // namespace
