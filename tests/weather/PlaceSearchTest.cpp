// Place search: too short a text answers at once with nothing, a longer one
// asks the geocoder once and answers later; the answer's placemarks become
// at most eight places, one per spot, labelled and with the person's
// region rule.
#include <gtest/gtest.h>

#include "Orvelline/weather/PlaceSearch.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "platform/location/Location.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::location::Coordinate;
using platform::location::Placemark;

namespace {

Placemark mark(std::optional<std::string> locality, std::optional<Coordinate> at,
               std::optional<std::string> code = std::nullopt, std::optional<std::string> country = std::nullopt,
               std::optional<std::string> area = std::nullopt) {
    Placemark p;
    p.locality = std::move(locality);
    p.coordinate = at;
    p.isoCountryCode = std::move(code);
    p.country = std::move(country);
    p.administrativeArea = std::move(area);
    return p;
}

std::vector<std::string> labelsOf(const std::vector<WeatherPlace>& places) {
    std::vector<std::string> out;
    for (const auto& p : places) out.push_back(p.label);
    return out;
}

TEST(PlaceSearch, ShortTextsAnswerAtOnceLongerOnesAskTheGeocoderOnce) {
    orvtest::useScratchSupportDir();
    orvtest::VirtualTime time;
    timetest::PinnedDefaults locale("America/New_York", "en_US");
    platform::location::forgetCache();
    int answers = 0;
    std::vector<WeatherPlace> last;
    auto keep = [&](std::vector<WeatherPlace> found) {
        ++answers;
        last = std::move(found);
    };
    const int before = platform::location::geocodeCount();
    PlaceSearch::search("  p ", keep);
    PlaceSearch::search(" \n\t ", keep);
    EXPECT_EQ(answers, 2) << "inside the call";
    EXPECT_EQ(platform::location::geocodeCount(), before);

    PlaceSearch::search("pa", keep);
    PlaceSearch::search("  Paris\n", keep);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(platform::location::geocodeCount(), before + 2);
    platform::Clock::advance(1);
    EXPECT_EQ(answers, 4);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].display(), "Paris, France");
    EXPECT_EQ(last[0].tz, "Europe/Paris");

    // Each search makes fresh ids; the store keeps a new one or answers the saved one's.
    std::vector<WeatherPlace> again;
    PlaceSearch::search("Paris", [&](std::vector<WeatherPlace> found) { again = std::move(found); });
    platform::Clock::advance(1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].id, last[0].id);
    EXPECT_EQ(WeatherLocations::add(last[0]), last[0].id);
    EXPECT_EQ(WeatherLocations::add(again[0]), last[0].id);
}

TEST(PlaceSearch, OnePlacePerSpotAtMostEightLabelledAndInTheGeocodersOrder) {
    std::vector<Placemark> twelve;
    for (int k = 0; k < 12; ++k) twelve.push_back(mark("Town " + std::to_string(k), Coordinate{10.0 + k, 20.0}));
    EXPECT_EQ(labelsOf(PlaceSearch::places(twelve, "town")),
              (std::vector<std::string>{"Town 0", "Town 1", "Town 2", "Town 3", "Town 4", "Town 5", "Town 6", "Town 7"}));

    Placemark named = mark(std::nullopt, Coordinate{5, 5});
    named.name = "Harbour";
    Placemark area = mark(std::nullopt, Coordinate{6, 6}, std::nullopt, std::nullopt, "Ohio");
    const std::vector<Placemark> answer = {
        mark("First", Coordinate{1, 1}), mark("Twin", Coordinate{1.005, 1.005}), mark("Nowhere", std::nullopt),
        named, area, mark(std::nullopt, Coordinate{7, 7})};
    EXPECT_EQ(labelsOf(PlaceSearch::places(answer, "the text")),
              (std::vector<std::string>{"First", "Harbour", "Ohio", "the text"}));
}

TEST(PlaceSearch, RegionsFollowThePersonsOwnRegion) {
    const Coordinate at{48.85, 2.35};
    struct Case {
        const char* locale;
        Placemark placemark;
        std::string region;
    } cases[] = {
        {"en_US", mark("Paris", at, "FR", "France"), "France"},
        {"en_US", mark("Paris", at, "FR"), "FR"},
        {"en_US", mark("Columbus", at, "US", "United States", "Ohio"), "Ohio"},
        {"en_US", mark("Somewhere", at), ""},
        {"en", mark("Columbus", at, "US", "United States", "Ohio"), "Ohio"},
        {"fr_FR", mark("Columbus", at, "US", "United States", "Ohio"), "United States"},
    };
    for (const auto& c : cases) {
        timetest::PinnedDefaults locale("UTC", c.locale);
        const auto found = PlaceSearch::places({c.placemark}, "x");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].region, c.region) << c.locale << " " << found[0].label;
    }
}

} // namespace
