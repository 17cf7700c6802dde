// Reading macOS's login records: the app records of a keyed archive with
// typed references, the recorded paths, the fault among them, and the
// database read through the simulated Mac (only with Full Disk Access).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/privacy/Privacy.hpp"

using namespace orv;
using platform::Value;
using platform::ValueDict;

namespace {

using K = LoginItem::RecordVerdict::Kind;

TEST(LoginRecordArchive, RecordsFollowReferencesAndKeepOutOfRangeOnesAsReferences) {
    const std::vector<Value> objects = {
        Value("$null"),
        Value::numberInt(2),                                            // 1
        Value("com.zentrova.orvelline"),                                // 2
        Value("file:///Applications/Orvelline.app/"),                   // 3
        Value(ValueDict{{"NS.relative", Value::uid(3)}}),               // 4
        Value::numberInt(3),                                            // 5: enabled and more bits
        // A "url" as a dictionary, every value referenced.
        Value(ValueDict{{"type", Value::uid(1)}, {"bundleIdentifier", Value::uid(2)}, {"url", Value::uid(4)},
                        {"disposition", Value::uid(5)}}),
        // A "url" as text, values in place, escapes decoded.
        Value(ValueDict{{"type", Value::numberInt(2)},
                        {"bundleIdentifier", Value("app.zentrova.trovanel2")},
                        {"url", Value("file:///Users/x/My%20Apps/Orvelline.app/")},
                        {"disposition", Value::numberInt(2)}}),
        // Out-of-range references: in "url" and "disposition" the record stays, empty and off.
        Value(ValueDict{{"type", Value::uid(1)}, {"bundleIdentifier", Value::uid(2)}, {"url", Value::uid(99)},
                        {"disposition", Value::uid(99)}}),
        // In "type" or "bundleIdentifier" the object is skipped; so is a type other than 2.
        Value(ValueDict{{"type", Value::uid(99)}, {"bundleIdentifier", Value::uid(2)}}),
        Value(ValueDict{{"type", Value::uid(1)}, {"bundleIdentifier", Value::uid(12)}}),
        Value(ValueDict{{"type", Value::numberInt(1)}, {"bundleIdentifier", Value("com.apple.x")}}),
        // A "type" that names a text is no 2.
        Value(ValueDict{{"type", Value::uid(2)}, {"bundleIdentifier", Value("x")}}),
    };
    const std::vector<LoginItem::BTMRecord> want = {
        {"com.zentrova.orvelline", "/Applications/Orvelline.app", true},
        {"app.zentrova.trovanel2", "/Users/x/My Apps/Orvelline.app", false},
        {"com.zentrova.orvelline", "", false},
    };
    EXPECT_EQ(LoginItem::btmRecords(objects), want);
    EXPECT_EQ(LoginItem::recordedPaths(objects), (std::vector<std::string>{"/Applications/Orvelline.app"}))
        << "only text objects count as recorded urls";
    EXPECT_EQ(LoginItem::recordedPaths({Value("file:////Users/x/A%2/Orvelline.app//"), Value("file:///x/Other.app/"),
                                        Value(std::string("file:///Applications/Orvelline.app/"))}),
              (std::vector<std::string>{"/", "/Applications/Orvelline.app"}))
        << "a malformed escape gives the empty path";
}

TEST(LoginRecordArchive, ForeignOutranksAnEarlierDanglingAndTheFirstDanglingWins) {
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::home() + "/Developer/build.noindex/Orvelline.app"));
    const std::string build = platform::fs::home() + "/Developer/build.noindex/Orvelline.app";
    const std::string goneA = "/Users/x/gone-a/Orvelline.app", goneB = "/Users/x/gone-b/Orvelline.app";
    EXPECT_EQ(LoginItem::registrationFault({goneA, build}), (LoginItem::RecordVerdict{K::foreign, build}));
    EXPECT_EQ(LoginItem::registrationFault({goneA, goneB}), (LoginItem::RecordVerdict{K::dangling, goneA}));
    EXPECT_EQ(LoginItem::registrationFault({"/Applications/Orvelline.app"}),
              (LoginItem::RecordVerdict{K::dangling, "/Applications/Orvelline.app"}))
        << "a missing installed copy is dangling too";
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::systemPath("/Applications/Orvelline.app")));
    EXPECT_EQ(LoginItem::registrationFault({"/Applications/Orvelline.app"}), std::nullopt)
        << "the installed copy, found through the system root, is healthy";
}

class LoginRecordsOnTheMac : public ::testing::Test {
protected:
    void SetUp() override { platform::privacy::setIdentityForTests(LoginItem::canonicalBundleID); }
    void TearDown() override {
        platform::privacy::setIdentityForTests(std::nullopt);
        platform::privacy::forgetCache();
        LoginItemGate::testPath.reset();
        LoginItemGate::forgetNotedForTests();
    }
};

TEST_F(LoginRecordsOnTheMac, OnlyAProcessWithFullDiskAccessReadsTheRecords) {
    const std::string build = platform::fs::home() + "/Developer/build.noindex/Orvelline.app";
    ASSERT_TRUE(platform::login::addRecord(LoginItem::canonicalBundleID, build, true));
    EXPECT_TRUE(LoginItem::btmObjects().empty());
    EXPECT_EQ(LoginItem::danglingRegistration(), std::nullopt) << "unreadable records show no fault";

    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::FullDiskAccess, LoginItem::canonicalBundleID));
    platform::privacy::forgetCache();
    EXPECT_EQ(LoginItem::userUUID(), platform::host::accountUUID());
    EXPECT_EQ(LoginItem::btmRecords(LoginItem::btmObjects()),
              (std::vector<LoginItem::BTMRecord>{{LoginItem::canonicalBundleID, build, true}}));
    EXPECT_EQ(LoginItem::recordedPaths(), (std::vector<std::string>{build}));
    EXPECT_EQ(LoginItem::danglingRegistration(), build);
}

TEST_F(LoginRecordsOnTheMac, AnInstalledCopyReachesTheServiceThroughTheGate) {
    LoginItemGate::testPath = "/Applications/Orvelline.app";
    EXPECT_EQ(LoginItemGate::status(), 0);
    EXPECT_TRUE(LoginItemGate::registerItem());
    EXPECT_EQ(LoginItemGate::status(), 1);
    EXPECT_EQ(LoginItemGate::readAtLaunch(), "mainApp=enabled");
    ASSERT_TRUE(platform::login::setServiceScript({platform::login::Mode::refuse, "Operation not permitted"}));
    EXPECT_THROW(LoginItemGate::unregisterItem(), std::runtime_error);
    ASSERT_TRUE(platform::login::setServiceScript({platform::login::Mode::none, ""}));
    EXPECT_EQ(LoginItemGate::status(), std::nullopt);
    EXPECT_FALSE(LoginItemGate::unregisterItem()) << "no service object: false, no error";
}

} // namespace
