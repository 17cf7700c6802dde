// The weather places file: its first read, adding, moving, selecting and
// removing, what it refuses, how a damaged or unwritable file is handled,
// and which place the weather is for as the fix and the clock's zone move.
#include <gtest/gtest.h>

#include <map>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/TimeZonePlaces.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/runloop/Queue.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace WL = orv::WeatherLocations;

namespace {

constexpr double kSeptember = 1'790'280'000; // 2026-09-24 20:00 UTC

WeatherPlace placeNamed(const std::string& label, double lat, double lon,
                        std::optional<std::string> tz = std::nullopt) {
    return WeatherPlace::make(label, "", lat, lon, std::move(tz));
}

std::vector<std::string> placeLabels() {
    std::vector<std::string> out;
    for (const auto& p : WL::places()) out.push_back(p.label);
    return out;
}

// What the disk holds once every write handed behind has landed.
std::string placesFileText() {
    platform::fs::WriteBehind::drain();
    return platform::fs::readFile(WL::path()).value_or("<none>");
}

// Including what a write behind said once it was tried.
std::string eventLines() {
    platform::fs::WriteBehind::drain();
    EventLog::q().sync([] {});
    return EventLog::dump();
}

class WeatherPlacesStore : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        WL::resetCacheForSelfTest();
    }
    void TearDown() override { WL::resetCacheForSelfTest(); }

    // A, B and C saved after the seeded row, which is removed.
    void threePlaces() {
        const std::string seeded = WL::places().at(0).id;
        WL::add(placeNamed("A", 10, 10));
        WL::add(placeNamed("B", 20, 20));
        WL::add(placeNamed("C", 30, 30));
        WL::remove(seeded);
    }
};

TEST_F(WeatherPlacesStore, TheFirstReadSeedsTheLegacyPlaceAndWritesIt) {
    struct Case {
        bool legacy;
        std::string label;
        std::optional<std::string> tz;
    } cases[] = {{false, WeatherLocation::homeDefault.label, "America/New_York"}, {true, "Lyon", std::nullopt}};
    for (const auto& c : cases) {
        platform::fs::WriteBehind::drain(); // the last case's writes land before the file goes
        platform::fs::removeFile(WL::path());
        WL::resetCacheForSelfTest();
        if (c.legacy) WeatherLocation{"Lyon", 45.76, 4.84}.save();
        const WL::Store s = WL::read();
        ASSERT_EQ(s.places.size(), 1u);
        EXPECT_EQ(s.places[0].label, c.label);
        EXPECT_EQ(s.places[0].tz, c.tz) << "the built-in place's sun times are Eastern";
        EXPECT_FALSE(s.selectedPlaceID);
        EXPECT_TRUE(s.currentEnabled);
        EXPECT_EQ(placesFileText(), WL::encode(s).value());
        EXPECT_EQ(WL::selection(), WL::Selection::current());
    }
    // Sorted keys, pretty-printed.
    const std::string text = placesFileText();
    EXPECT_LT(text.find("\"currentEnabled\""), text.find("\"places\""));
    EXPECT_NE(text.find('\n'), std::string::npos);
}

TEST_F(WeatherPlacesStore, AddingKeepsOneRowPerPlaceAndMovesFollowTheDropGaps) {
    const std::string first = WL::add(placeNamed("Denver", 39.7392, -104.9903));
    EXPECT_EQ(WL::add(placeNamed("Denver again", 39.7392 + 0.005, -104.9903)), first);
    EXPECT_EQ(WL::places().size(), 2u);

    struct Case {
        long from, to;
        std::vector<std::string> after;
    } cases[] = {
        {2, 0, {"C", "A", "B"}}, {0, 3, {"B", "C", "A"}}, {0, 4, {"A", "B", "C"}},
        {1, 1, {"A", "B", "C"}}, {-1, 0, {"A", "B", "C"}}, {0, 1, {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        platform::fs::WriteBehind::drain(); // the last case's writes land before the file goes
        platform::fs::removeFile(WL::path());
        WL::resetCacheForSelfTest();
        threePlaces();
        WL::move(c.from, c.to);
        EXPECT_EQ(placeLabels(), c.after) << c.from << " -> " << c.to;
    }
}

TEST_F(WeatherPlacesStore, APlaceStoredWithoutAZoneTakesTheOneItsAnswerNamed) {
    WeatherPlace tokyo = placeNamed("Tokyo", 35.68, 139.69);
    tokyo.tz = "Asia/Tokyo";
    WL::add(placeNamed("Denver", 39.7392, -104.9903));
    WL::add(tokyo);
    EXPECT_TRUE(WL::adoptZone({"Denver", 39.7392 + 0.005, -104.9903}, "America/Denver"));
    EXPECT_FALSE(WL::adoptZone({"Tokyo", 35.68, 139.69}, "Asia/Seoul")) << "a stored zone stays";
    EXPECT_FALSE(WL::adoptZone({"Nowhere", 0, 0}, "Etc/UTC"));
    WL::resetCacheForSelfTest(); // read back what was written
    std::map<std::string, std::optional<std::string>> zones;
    for (const auto& p : WL::places()) zones[p.label] = p.tz;
    EXPECT_EQ(zones["Denver"], "America/Denver");
    EXPECT_EQ(zones["Tokyo"], "Asia/Tokyo");
}

TEST_F(WeatherPlacesStore, TheSelectionNeverDanglesAndTheListNeverEmpties) {
    threePlaces();
    const auto ids = WL::places();
    WL::select(WL::Selection::place(ids[1].id));
    EXPECT_EQ(WL::selection(), WL::Selection::place(ids[1].id));
    WL::remove(ids[1].id);
    EXPECT_EQ(WL::selection(), WL::Selection::current()) << "the current row is on";
    EXPECT_EQ(placeLabels(), (std::vector<std::string>{"A", "C"}));

    const auto rows = WL::rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kind, WL::Row::Kind::current);
    EXPECT_EQ(rows[2].place, ids[2]);

    WL::select(WL::Selection::place("a-row-that-never-existed"));
    EXPECT_EQ(WL::selection(), WL::Selection::current());
    EXPECT_TRUE(WL::setCurrentEnabled(false));
    EXPECT_EQ(WL::selection(), WL::Selection::place(ids[0].id)) << "the first saved place";
    EXPECT_EQ(WL::rows().front().place, ids[0]) << "no current row while it is off";
    EXPECT_TRUE(WL::canRemove(ids[0].id));

    WL::rename(ids[0].id, "");
    WL::rename(ids[0].id, "Home");
    EXPECT_EQ(WL::places()[0].label, "Home");

    WL::remove(ids[0].id);
    EXPECT_FALSE(WL::canRemove(ids[2].id)) << "the last row with the current row off";
    WL::remove(ids[2].id);
    const std::string before = placesFileText();
    EXPECT_FALSE(WL::setCurrentEnabled(false));
    EXPECT_EQ(placesFileText(), before);
    EXPECT_TRUE(WL::places().empty());
    const WeatherPlace active = WL::activePlace();
    EXPECT_EQ(active.id, "home") << "never 0, 0";
    EXPECT_NE(active.lat, 0);
}

TEST_F(WeatherPlacesStore, DecodingRefusesAFileMissingWhatItNeeds) {
    const std::string place = R"({"id":"x","label":"Paris","region":"France","lat":48.85,"lon":2.35})";
    struct Case {
        std::string text;
        bool decodes;
    } cases[] = {
        {R"({"places":[)" + place + R"(],"currentEnabled":true})", true},
        {R"({"places":[],"currentEnabled":false,"selectedPlaceID":null,"extra":1})", true},
        {R"({"places":[)" + place + R"(]})", false},
        {R"({"currentEnabled":true})", false},
        {R"({"places":[{"id":"x","label":"Paris"}],"currentEnabled":true})", false},
        {R"({"places":[],"currentEnabled":"yes"})", false},
        {"not json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WL::decode(c.text).has_value(), c.decodes) << c.text;
}

TEST_F(WeatherPlacesStore, ChangesByAnotherProcessAreSeenAndEveryRemoveRewrites) {
    threePlaces();
    const auto stampBefore = platform::fs::stampOf(WL::path());
    const std::string before = placesFileText();
    WL::remove("no-such-id");
    EXPECT_EQ(placesFileText(), before);
    EXPECT_NE(platform::fs::stampOf(WL::path()), stampBefore) << "written again";

    ASSERT_TRUE(static_cast<bool>(platform::fs::writeAtomic(WL::path(), R"({"places":[],"currentEnabled":true})")));
    EXPECT_TRUE(WL::places().empty());
}

TEST_F(WeatherPlacesStore, ADamagedFileIsKeptAsideBeforeTheStoreStartsAgain) {
    const std::string folder = platform::fs::home() + "/scratch-places";
    ASSERT_TRUE(platform::fs::makeDirs(folder));
    WL::FolderOverride over(folder);
    ASSERT_TRUE(static_cast<bool>(platform::fs::writeAtomic(WL::path(), "{\"places\": [oops")));
    EXPECT_EQ(WL::places().size(), 1u);
    bool keptAside = false;
    for (const auto& name : platform::fs::listNames(folder))
        keptAside = keptAside || name.rfind(std::string(WL::fileName) + ".damaged-", 0) == 0;
    EXPECT_TRUE(keptAside);
    EXPECT_NE(eventLines().find("weather.locations.damaged"), std::string::npos);
    EXPECT_TRUE(WL::decode(placesFileText()));
}

TEST_F(WeatherPlacesStore, ADamagedFileIsLeftAloneByARunThatIsNotTheApp) {
    ASSERT_TRUE(static_cast<bool>(platform::fs::writeAtomic(WL::path(), "garbage")));
    const auto seeded = WL::places();
    ASSERT_EQ(seeded.size(), 1u);
    EXPECT_EQ(WL::places(), seeded) << "one store for the run, not a new seed per read";
    EXPECT_EQ(placesFileText(), "garbage");
}

TEST_F(WeatherPlacesStore, AnUnwritableFolderKeepsTheStoreForTheRunAndSaysSo) {
    const std::string blocker = platform::fs::home() + "/not-a-folder";
    ASSERT_TRUE(static_cast<bool>(platform::fs::writeAtomic(blocker, "x")));
    WL::FolderOverride over(blocker + "/inside");
    const std::string seeded = WL::places().at(0).id;
    const std::string added = WL::add(placeNamed("Paris", 48.85, 2.35));
    WL::select(WL::Selection::place(added));
    EXPECT_EQ(WL::selection(), WL::Selection::place(added)) << "the selection sticks";
    EXPECT_EQ(WL::places().at(0).id, seeded) << "no new seed at every read";
    EXPECT_NE(eventLines().find("weather.locations.unsaved"), std::string::npos);
}

TEST_F(WeatherPlacesStore, ASelectionReadsBackAtOnceAndReachesTheFileBehindTheQueue) {
    threePlaces();
    const auto ids = WL::places();
    const std::string before = placesFileText();
    {
        orvtest::WriteBehindGate gate;
        WL::select(WL::Selection::place(ids[2].id));
        EXPECT_EQ(WL::selection(), WL::Selection::place(ids[2].id)) << "read back at once";
        EXPECT_EQ(platform::fs::readFile(WL::path()), before) << "the click did not wait for the disk";
        WL::select(WL::Selection::current());
        WL::select(WL::Selection::place(ids[1].id));
        EXPECT_EQ(WL::selection(), WL::Selection::place(ids[1].id));
        gate.releaseAndDrain();
    }
    const auto onDisk = WL::decode(placesFileText());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->selectedPlaceID, ids[1].id) << "the last click lands";
    WL::resetCacheForSelfTest();
    EXPECT_EQ(WL::selection(), WL::Selection::place(ids[1].id)) << "read again from the file";
}

TEST_F(WeatherPlacesStore, ASelectionWrittenBehindThatCannotLandSaysSo) {
    const std::string folder = platform::fs::home() + "/places-folder";
    ASSERT_TRUE(platform::fs::makeDirs(folder));
    WL::FolderOverride over(folder);
    const std::string seeded = WL::places().at(0).id;
    {
        orvtest::WriteBehindGate gate;
        WL::select(WL::Selection::place(seeded));
        // The folder turns into a file before the queue reaches the write.
        ASSERT_TRUE(platform::fs::removeTree(folder));
        ASSERT_TRUE(static_cast<bool>(platform::fs::writeAtomic(folder, "x")));
        gate.releaseAndDrain();
    }
    EXPECT_NE(eventLines().find("weather.locations.unsaved"), std::string::npos);
}

class ActiveWeatherPlace : public WeatherPlacesStore {
protected:
    static void storeFix(const WeatherPlace& fix) {
        CurrentLocation::fixStore().set(CurrentLocation::fixKey, platform::ValueData{fix.encode()});
    }
};

TEST_F(ActiveWeatherPlace, TheFixIsReadOnlyWhereItFitsTheClock) {
    const WeatherPlace kavala{"current", "Kavala", "Greece", 40.9396, 24.4069, std::nullopt};
    WeatherPlace stampedAthens = kavala, stampedEastern = kavala;
    stampedAthens.tz = "Europe/Athens";
    stampedEastern.tz = "America/New_York";
    const WeatherPlace tokyo{"tz:Asia/Tokyo", "Tokyo", "Japan", 35.6762, 139.6503, "Asia/Tokyo"};
    const std::string atlanta = WL::places().at(0).label;

    struct Case {
        std::optional<WeatherPlace> fix;
        const char* zone;
        bool tokyoKept;
        std::string label;
        bool stale;
    } cases[] = {
        {kavala, "America/New_York", false, atlanta, true},
        {kavala, "Europe/Athens", false, "Kavala", false},
        {stampedAthens, "America/New_York", false, atlanta, true},
        {stampedEastern, "America/New_York", false, "Kavala", false},
        {kavala, "Asia/Tokyo", false, atlanta, true},
        {kavala, "Asia/Tokyo", true, "Tokyo", true},
        {std::nullopt, "Asia/Tokyo", true, "Tokyo", false},
        {std::nullopt, "America/New_York", true, atlanta, false},
    };
    for (const auto& c : cases) {
        if (c.fix) storeFix(*c.fix);
        else CurrentLocation::fixStore().remove(CurrentLocation::fixKey);
        if (c.tokyoKept) TimeZonePlace::store().set(TimeZonePlace::key, platform::ValueData{"{\"Asia/Tokyo\":" + tokyo.encode() + "}"});
        else TimeZonePlace::store().remove(TimeZonePlace::key);
        const std::string what = (c.fix ? c.fix->tz.value_or("unstamped") : "no fix") + " on " + c.zone;
        EXPECT_EQ(WL::activePlace(c.zone, kSeptember).label, c.label) << what;
        EXPECT_EQ(WL::currentFixIsStale(c.zone, kSeptember), c.stale) << what;
    }

    // A pinned place wins over a fitting fix; no place saved falls to the old fix.
    storeFix(kavala);
    WL::select(WL::Selection::place(WL::places().at(0).id));
    EXPECT_EQ(WL::activePlace("Europe/Athens", kSeptember).label, atlanta);
    EXPECT_FALSE(WL::currentFixIsStale("America/New_York", kSeptember));
    WL::remove(WL::places().at(0).id);
    TimeZonePlace::store().remove(TimeZonePlace::key);
    EXPECT_EQ(WL::activePlace("Asia/Tokyo", kSeptember).label, "Kavala");
}

} // namespace
