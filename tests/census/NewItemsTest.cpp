// First sightings of other applications' items and the sentence about them.
#include <gtest/gtest.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/support/RunningAppRole.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;

namespace {

class NewItemsTest : public ::testing::Test {
protected:
    void SetUp() override { orvtest::useScratchSupportDir(); }
};

TEST_F(NewItemsTest, TheFirstSightingAdoptsEverythingSilently) {
    SeenBar seen;
    EXPECT_TRUE(NewItems::record(seen, {"com.a", "com.b"}, 1000).empty());
    EXPECT_TRUE(seen.adopted);
    EXPECT_EQ(seen.firstSeen.size(), 2u);
    EXPECT_FALSE(NewItems::arrivedRecently(seen, "com.a", 1000)) << "adopted keys are never recent";

    // A later arrival is new once and recent for seven days.
    EXPECT_EQ(NewItems::record(seen, {"com.c", "com.a", "com.c", "app:Z"}, 2000),
              (std::vector<std::string>{"app:Z", "com.c"}));
    EXPECT_TRUE(NewItems::record(seen, {"com.c"}, 3000).empty());
    EXPECT_EQ(seen.firstSeen.at("com.c"), 2000) << "a known key keeps its date";
    EXPECT_TRUE(NewItems::arrivedRecently(seen, "com.c", 2000 + NewItems::noticeWindow - 1));
    EXPECT_FALSE(NewItems::arrivedRecently(seen, "com.c", 2000 + NewItems::noticeWindow + 60));
    EXPECT_FALSE(NewItems::arrivedRecently(seen, "com.c", 1999)) << "a first sighting in the future is not recent";
    EXPECT_FALSE(NewItems::arrivedRecently(seen, "com.unknown", 2000));
}

TEST_F(NewItemsTest, KeysUseTheBundleOrTheAppName) {
    EXPECT_EQ(NewItems::key("", "Helper"), "app:Helper");
    EXPECT_EQ(NewItems::key("com.x", "X"), "com.x");
    EXPECT_EQ(NewItems::key(PlacedItem("com.k", "Kestrelo", "Kestrelo")),
              NewItems::key(PlacedItem("com.k", "Kestrelo", "Other")));
}

TEST_F(NewItemsTest, NoteRemembersTheBarInTheFileAndIgnoresOwnItems) {
    orvtest::RunningAppRole app;
    std::vector<PlacedItem> bar = {PlacedItem("com.a", "A", "A"), PlacedItem("", "Helper", ""),
                                   PlacedItem(ORVELLINE_BUNDLE(), "Orvelline", "Orvelline", "", 0, 0, 0, true)};
    EXPECT_TRUE(NewItems::note(bar, 5000).empty());
    SeenBar stored = NewItems::load();
    EXPECT_TRUE(stored.adopted);
    EXPECT_EQ(stored.firstSeen.size(), 2u);
    EXPECT_EQ(stored.firstSeen.count("app:Helper"), 1u);

    bar.push_back(PlacedItem("com.new", "New", "New"));
    bar.push_back(PlacedItem("com.new", "New", "New 2"));
    EXPECT_EQ(NewItems::note(bar, 6000), (std::set<std::string>{"com.new"}));
    EXPECT_EQ(NewItems::note(bar, 7000), (std::set<std::string>{"com.new"})) << "still recent on the next look";
    EXPECT_DOUBLE_EQ(NewItems::load().firstSeen.at("com.new"), 6000);
}

TEST_F(NewItemsTest, ACommandLineRunAnswersFromTheRecordWithoutWritingIt) {
    std::vector<PlacedItem> bar = {PlacedItem("com.a", "A", "A")};
    {
        orvtest::RunningAppRole app;
        EXPECT_TRUE(NewItems::note(bar, 5000).empty());
    }
    platform::fs::WriteBehind::drain(); // a save on the main thread lands behind
    const auto before = platform::fs::readFile(NewItems::path());
    ASSERT_TRUE(before);
    bar.push_back(PlacedItem("com.new", "New", "New"));
    EXPECT_EQ(NewItems::note(bar, 6000), (std::set<std::string>{"com.new"})) << "the answer is the same";
    EXPECT_EQ(platform::fs::readFile(NewItems::path()), before) << "the record is the running app's alone";

    platform::fs::removeFile(NewItems::path());
    EXPECT_TRUE(NewItems::note(bar, 7000).empty());
    EXPECT_FALSE(platform::fs::exists(NewItems::path())) << "not even a first adoption is written";
}

TEST_F(NewItemsTest, TheFileKeepsReferenceDateSecondsWithSortedKeys) {
    SeenBar seen;
    seen.adopted = true;
    seen.firstSeen = {{"b", 978307200 + 10}, {"a", NewItems::distantPast}};
    EXPECT_EQ(NewItems::encode(seen), R"({"adopted":true,"firstSeen":{"a":-63114076800.0,"b":10.0}})");
    EXPECT_EQ(NewItems::decode(NewItems::encode(seen)), seen);
}

TEST_F(NewItemsTest, ADamagedFileIsMovedAsideAndReportedNotReplacedSilently) {
    const std::string text = R"({"firstSeen":{"com.a":1.0}})"; // "adopted" is missing
    ASSERT_TRUE(platform::fs::writeAtomic(NewItems::path(), text));
    SeenBar seen = NewItems::load();
    EXPECT_EQ(seen, SeenBar());
    EXPECT_FALSE(platform::fs::exists(NewItems::path()));
    bool keptAside = false;
    for (const auto& name : platform::fs::listNames(platform::fs::dirName(NewItems::path())))
        if (name.rfind("seen-apps.json.damaged-", 0) == 0)
            keptAside = platform::fs::readFile(platform::fs::dirName(NewItems::path()) + "/" + name) == text;
    EXPECT_TRUE(keptAside);
    EventLog::q().sync([] {});
    EXPECT_NE(EventLog::dump().find("seen.damaged"), std::string::npos);
}

TEST_F(NewItemsTest, Sentences) {
    EXPECT_EQ(NewItems::sentence({}, true, false), "");
    EXPECT_EQ(NewItems::sentence({"Notes"}, true, false),
              "Notes has just added an icon, and macOS put it at the far left of the bar, behind Orvelline's divider, "
              "which is why you cannot see it. It is listed under Shown items above: Command-drag it to the RIGHT of "
              "the divider to keep it.");
    EXPECT_EQ(NewItems::sentence({"A", "B"}, false, false),
              "A, B have just added an icon to your menu bar. Orvelline is keeping them in the bar until you say "
              "otherwise.");
    const std::string five = NewItems::sentence({"A", "B", "C", "D", "E"}, true, true);
    EXPECT_EQ(five.rfind("A, B, C and 2 more have just added an icon", 0), 0u);
    EXPECT_NE(five.find("behind Orvelline's dividers, "), std::string::npos);
    EXPECT_NE(five.find("Command-drag each one to the RIGHT"), std::string::npos);
}

} // namespace

TEST_F(NewItemsTest, DatesOutOfRangeMakeTheFileDamaged) {
    for (const char* text : {R"({"adopted":true,"firstSeen":{"a":1e300}})", R"({"adopted":true,"firstSeen":{"a":-1e12}})"}) {
        std::string why;
        EXPECT_FALSE(NewItems::decode(text, &why)) << text;
        EXPECT_EQ(why, "a first-seen date is out of range");
    }
}
