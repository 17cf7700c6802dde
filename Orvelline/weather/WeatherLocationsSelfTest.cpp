#include "Orvelline/weather/WeatherLocationsSelfTest.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/TimeZonePlaces.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherLocationsSelfTest {
namespace {

namespace WL = WeatherLocations;

constexpr double kSeptember = 1'790'280'000; // 2026-09-24 20:00 UTC
constexpr double kJanuary = 1'799'971'200;   // 2027-01-15 00:00 UTC
constexpr const char* kEastern = "America/New_York";
constexpr const char* kAthens = "Europe/Athens";
constexpr const char* kTokyo = "Asia/Tokyo";

class Lines {
public:
    void check(const std::string& text, bool passed) {
        std::printf("%s%s\n", passed ? "  ok   " : "  FAIL ", text.c_str());
        if (!passed) ++failures_;
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

std::string labels(const std::vector<WeatherPlace>& places) {
    std::string out = "[";
    for (size_t i = 0; i < places.size(); ++i) out += (i ? ", \"" : "\"") + places[i].label + "\"";
    return out + "]";
}

// The built-in place's city and state: "Atlanta, GA" gives Atlanta and GA.
std::pair<std::string, std::string> homeCity() {
    const std::string& label = WeatherLocation::homeDefault.label;
    const size_t comma = label.find(", ");
    if (comma == std::string::npos) return {label, ""};
    return {label.substr(0, comma), label.substr(comma + 2)};
}

void storeFix(const std::optional<WeatherPlace>& fix) {
    auto& store = CurrentLocation::fixStore();
    if (fix && std::isfinite(fix->lat) && std::isfinite(fix->lon))
        store.set(CurrentLocation::fixKey, platform::ValueData{fix->encode()});
    else
        store.remove(CurrentLocation::fixKey);
}

bool spelledInWords(const std::string& s) {
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

void sameness(Lines& t, const WeatherPlace& a, const WeatherPlace& b, const WeatherPlace& d, const WeatherPlace& x,
              const std::string& city, const std::string& state) {
    t.check("a place a few hundred metres away is the SAME place", a.isSamePlace(b));
    t.check("negative control: a different city is not", !a.isSamePlace(d));
    t.check("sameness ignores the label, because geocoders disagree about names", a.isSamePlace(x));
    t.check("the display string disambiguates", a.display() == city + ", " + state);
    t.check("a place with no region still displays", WeatherPlace{"n", city, "", 0, 0, std::nullopt}.display() == city);
}

void storeOperations(Lines& t, const WeatherPlace& d, const WeatherPlace& d2) {
    t.check("first read seeds from the legacy single location rather than starting empty", WL::places().size() == 1);
    const std::string id = WL::add(d);
    t.check("adding a place appends it", WL::places().size() == 2);
    const std::string again = WL::add(d2);
    t.check("adding the SAME place again is not a second row, and returns the first one's id",
            again == id && WL::places().size() == 2);
    const std::string before = labels(WL::places());
    WL::move(1, 0);
    const auto up = WL::places();
    t.check("moving a row up reorders the list (" + before + " -> " + labels(up) + ")",
            !up.empty() && up.front().label == "Denver");
    WL::move(0, 2);
    t.check("moving a row down past the end lands it last", WL::places().back().label == "Denver");
    const size_t count = WL::places().size();
    WL::move(5, 0);
    t.check("negative control: an out-of-range move changes nothing",
            WL::places().size() == count && WL::places().back().label == "Denver");
    WL::move(1, 1);
    t.check("negative control: a move to its own index changes nothing", WL::places().back().label == "Denver");

    WL::Store s = WL::read();
    s.selectedPlaceID = id;
    WL::write(s);
    t.check("a selected place is the selection", WL::selection() == WL::Selection::place(id));
    WL::remove(id);
    t.check("removing the selected row falls back to Current rather than dangling",
            WL::selection() == WL::Selection::current());
    bool gone = true;
    for (const auto& p : WL::places()) gone = gone && p.id != id;
    t.check("the removed row is gone", gone);
    s = WL::read();
    s.selectedPlaceID = "a-row-that-never-existed";
    WL::write(s);
    t.check("a selection pointing at nothing resolves to Current, never to a blank bar",
            WL::selection() == WL::Selection::current());

    WL::add(d);
    t.check("the current row can be switched off while saved places remain", WL::setCurrentEnabled(false));
    t.check("with the current row off, selection falls to the first saved place",
            WL::selection().kind == WL::Selection::Kind::place);
    auto places = WL::places();
    for (size_t i = 1; i < places.size(); ++i) WL::remove(places[i].id);
    for (const auto& p : WL::places()) WL::remove(p.id);
    const bool refused = !WL::setCurrentEnabled(false);
    t.check("negative control: the current row cannot be switched off when nothing is saved",
            WL::places().empty() && refused);
    WL::setCurrentEnabled(true);
    const WeatherPlace active = WL::activePlace();
    t.check("active() always returns a location, even with an empty list and no fix",
            active.lat != 0 || active.lon != 0);
}

void fixChecks(Lines& t, const WeatherPlace& a, const WeatherPlace& denverFix, const std::string& city) {
    WL::add(a);
    WL::Store s = WL::read();
    s.selectedPlaceID.reset();
    WL::write(s);

    storeFix(denverFix);
    const WeatherPlace live = WL::activePlace("America/Denver", platform::Clock::wall());
    t.check("with Current selected, a live fix is what the menu bar reads (" + live.label + ")",
            live.label == "Denver" && std::fabs(live.lat - 39.7392) < 0.001);

    const WeatherPlace* pinned = nullptr;
    const auto places = WL::places();
    for (const auto& p : places)
        if (p.label == city) pinned = &p;
    if (!pinned) {
        t.check("negative control fixture exists", false);
    } else {
        WL::select(WL::Selection::place(pinned->id));
        t.check("negative control: with a city pinned, the fix is ignored", WL::activePlace().label == city);
    }
    WL::select(WL::Selection::current());
    storeFix(std::nullopt);
    t.check("with Current selected and no fix at all, it falls back to a saved city",
            WL::activePlace(kEastern, platform::Clock::wall()).label == city);
}

void zoneChecks(Lines& t, const WeatherPlace& a, const WeatherPlace& g1, const WeatherPlace& g2,
                const WeatherPlace& g3, const WeatherPlace& tokyo, const std::string& city) {
    auto& zones = TimeZonePlace::store();
    zones.remove(TimeZonePlace::key);
    storeFix(g1);
    WL::select(WL::Selection::current());

    const WeatherPlace abroad = WL::activePlace(kEastern, kSeptember);
    t.check("THE DEFECT: an unstamped Greek fix on an Eastern clock is NOT read (got " + abroad.display() + ")",
            abroad.label == city);
    t.check("and it is reported stale, so Settings can say so", WL::currentFixIsStale(kEastern, kSeptember));
    t.check("positive control: the same fix on an Athens clock IS read",
            WL::activePlace(kAthens, kSeptember).label == g1.label && !WL::currentFixIsStale(kAthens, kSeptember));
    storeFix(g2);
    t.check("a fix stamped on an Athens clock is stale once the clock reads Eastern",
            WL::activePlace(kEastern, kSeptember).label == city);
    storeFix(g3);
    t.check("negative control: a traveler who KEPT an Eastern clock abroad keeps the live fix",
            WL::activePlace(kEastern, kSeptember).label == g1.label);
    t.check(city + " (unstamped) fits Eastern in September", TimeZoneFit::matches(a, kEastern, kSeptember));
    t.check(city + " (unstamped) fits Eastern in January", TimeZoneFit::matches(a, kEastern, kJanuary));
    t.check("negative control: " + city + " does not fit Tokyo", !TimeZoneFit::matches(a, kTokyo, kSeptember));
    storeFix(g1);
    t.check("nothing fits Tokyo and no zone city yet: a saved place, never the stale Greek fix",
            WL::activePlace(kTokyo, kSeptember).label != g1.label);
    zones.set(TimeZonePlace::key, platform::ValueData{"{\"" + std::string(kTokyo) + "\":" + tokyo.encode() + "}"});
    t.check("with the zone's city cached, a Mac on a Tokyo clock reads Tokyo",
            WL::activePlace(kTokyo, kSeptember).label == "Tokyo");
    t.check("negative control: the Tokyo entry does not answer for an Eastern clock",
            WL::activePlace(kEastern, kSeptember).label == city);
    zones.remove(TimeZonePlace::key);
}

void namesAndTexts(Lines& t, const WeatherPlace& a, const WeatherPlace& d, const WeatherPlace& x2) {
    t.check("zone city: America/New_York -> New York", TimeZonePlace::cityName(kEastern) == "New York");
    t.check("zone city: nested zones take the last part",
            TimeZonePlace::cityName("America/Argentina/Buenos_Aires") == "Buenos Aires");
    t.check("negative control: UTC and Etc zones name no city",
            !TimeZonePlace::cityName("UTC") && !TimeZonePlace::cityName("Etc/GMT+5"));
    CurrentLocation::fixStore().set(
        CurrentLocation::fixKey,
        platform::ValueData{R"({"label":"Kavala","region":"Greece","id":"current","lat":40.9396,"lon":24.4069})"});
    const auto old = CurrentLocation::lastKnown();
    t.check("a fix written before the zone stamp existed still decodes", old && old->id == "current" && !old->tz);
    storeFix(std::nullopt);
    t.check("two different places produce two different grid cache keys",
            WeatherService::gridCacheKey(a.asLocation()) != WeatherService::gridCacheKey(d.asLocation()));
    t.check("the same place produces a stable key across a metre of drift",
            WeatherService::gridCacheKey(a.asLocation()) == WeatherService::gridCacheKey(x2.asLocation()));
    // The run only reads the service: no clock watch, no geocode.
    CurrentLocation::readOnly = true;
    t.check("the permission explanation is a sentence, not a status word",
            CurrentLocation::shared().explanation().size() > 30);
    t.check("the Location Services deep link is the app-list pane",
            std::string(CurrentLocation::settingsURL).find("Privacy_LocationServices") != std::string::npos);
    const std::string on = "allowed, Location Services on";
    t.check("an unchanged permission logs nothing", !CurrentLocation::permissionLine(on, on, "30-minute check"));
    t.check("negative control: a lapse logs a line naming what it was before",
            CurrentLocation::permissionLine("denied, Location Services on", on, "30-minute check") ==
                "30-minute check: denied, Location Services on (was allowed, Location Services on)");
    const auto first = CurrentLocation::permissionLine(on, std::nullopt, "macOS reported a change");
    const std::string tail = "(first reading)";
    t.check("the very first reading says so, rather than inventing a before state",
            first && first->size() >= tail.size() && first->compare(first->size() - tail.size(), tail.size(), tail) == 0);
    bool words = true;
    for (int s = 0; s <= 4; ++s) words = words && spelledInWords(CurrentLocation::statusName(s));
    t.check("statuses read as words, not raw numbers", words);
}

} // namespace

int run() {
    platform::assertMain("WeatherLocationsSelfTest::run");
    std::printf("weather locations selftest\n");
    Lines t;
    const auto [city, state] = homeCity();
    const auto& home = WeatherLocation::homeDefault;
    auto place = [](std::string label, std::string region, double lat, double lon) {
        return WeatherPlace::make(std::move(label), std::move(region), lat, lon);
    };
    const WeatherPlace a = place(city, state, home.lat, home.lon);
    const WeatherPlace b = place(city + " Downtown", state, home.lat + 0.0008, home.lon + 0.0005);
    const WeatherPlace d = place("Denver", "CO", 39.7392, -104.9903);
    const WeatherPlace d2 = place("Denver again", "", d.lat, d.lon);
    const WeatherPlace x = place("totally different", "", home.lat, home.lon);
    const WeatherPlace x2 = place("x", "", home.lat + 0.0001, home.lon + 0.0001);
    const WeatherPlace tokyo{"tz:Asia/Tokyo", "Tokyo", "Japan", 35.6762, 139.6503, std::string(kTokyo)};
    const WeatherPlace denverFix{"current", "Denver", "CO", d.lat, d.lon, std::nullopt};
    // A town in northern Greece: its longitude fits an Athens clock only.
    const WeatherPlace g1{"current", "Kavala", "Greece", 40.93959, 24.40687, std::nullopt};
    const WeatherPlace g2{"current", "Kavala", "Greece", 40.9396, 24.4069, std::string(kAthens)};
    const WeatherPlace g3{"current", "Kavala", "Greece", 40.9396, 24.4069, std::string(kEastern)};

    sameness(t, a, b, d, x, city, state);

    std::string why;
    const auto folder = platform::fs::makeScratchDir("orvelline-weather-places-", &why);
    ScratchSuite scratch("app.zentrova.orvelline.selftest.fix");
    if (!folder || !scratch.defaults()) {
        t.check("scratch state for the run (" + (folder ? std::string("no scratch defaults suite") : why) + ")", false);
    } else {
        WL::FolderOverride places(*folder);
        CurrentLocation::FixStoreOverride fixes(*scratch.defaults());
        TimeZonePlace::StoreOverride zones(*scratch.defaults());
        storeOperations(t, d, d2);
        fixChecks(t, a, denverFix, city);
        zoneChecks(t, a, g1, g2, g3, tokyo, city);
        namesAndTexts(t, a, d, x2);
    }
    // A save still on its way would land in the folder as it goes.
    platform::fs::WriteBehind::drain();
    if (folder) platform::fs::removeTree(*folder);

    if (t.failures()) std::printf("\n%d FAILURE(S)\n", t.failures());
    else std::printf("\nALL CHECKS PASSED\n");
    std::fflush(stdout);
    return t.failures() ? 1 : 0;
}

} // namespace orv::WeatherLocationsSelfTest
