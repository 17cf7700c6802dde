// The location service on the simulated Mac, on virtual time: its names and
// texts, access and explanations, accepting and naming fixes, the request
// throttle, the permission ladder, the entitlement check, the clock watch,
// and the zones' cities geocoded once.
#include <gtest/gtest.h>

#include <algorithm>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/TimeZonePlaces.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/location/Location.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/TimeFixtures.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace loc = platform::location;
using platform::privacy::Service;
using Access = CurrentLocation::Access;

namespace {

constexpr const char* kMe = "com.zentrova.orvelline";

// The details of the event lines with this id, oldest first.
std::vector<std::string> eventsOf(const std::string& id) {
    EventLog::q().sync([] {});
    std::vector<std::string> out;
    const std::string text = EventLog::dump(), marker = "  " + id + "  ";
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (const size_t at = line.find(marker); at != std::string::npos) out.push_back(line.substr(at + marker.size()));
        start = end + 1;
    }
    return out;
}

int callsNamed(const std::string& call) {
    const auto calls = loc::overview().calls;
    return int(std::count_if(calls.begin(), calls.end(), [&](const loc::Call& c) { return c.call == call; }));
}

class LocationService : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        platform::privacy::setIdentityForTests(kMe);
        platform::privacy::forgetCache();
        loc::forgetCache();
        WeatherLocations::resetCacheForSelfTest();
        CurrentLocation::resetForTests();
    }
    void TearDown() override {
        CurrentLocation::resetForTests();
        platform::host::setEntitlementsForTests(std::nullopt);
        platform::privacy::setPromptRule("none");
        platform::privacy::setIdentityForTests(std::nullopt);
    }
    static void settle(double seconds = 0) { platform::Clock::advance(seconds); }
    static CurrentLocation& allowedAndStarted() {
        EXPECT_TRUE(platform::privacy::grant(Service::Location, kMe));
        auto& cl = CurrentLocation::shared();
        settle(1); // the first authorization callback, the first fix and its name
        return cl;
    }

    timetest::PinnedDefaults zone_{"America/New_York", "en_US"};
    orvtest::VirtualTime time_;
};

TEST(LocationTexts, NamesLinesAndTheThrottle) {
    const char* names[] = {"not asked", "restricted", "denied", "allowed", "allowed while in use"};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(CurrentLocation::statusName(s), names[s]);
    EXPECT_EQ(CurrentLocation::statusName(7), "unknown (7)");

    const std::string on = "allowed, Location Services on", lapse = "denied, Location Services on";
    EXPECT_EQ(CurrentLocation::permissionLine(on, on, "30-minute check"), std::nullopt);
    EXPECT_EQ(CurrentLocation::permissionLine(lapse, on, "30-minute check"),
              "30-minute check: denied, Location Services on (was allowed, Location Services on)");
    EXPECT_EQ(CurrentLocation::permissionLine(on, std::nullopt, "macOS reported a change"),
              "macOS reported a change: allowed, Location Services on (first reading)");

    const std::pair<std::optional<std::string>, bool> memory[] = {
        {on, true}, {"allowed while in use, Location Services on", true}, {std::nullopt, false},
        {"not asked, Location Services on", false}, {"allowed, Location Services off", false}};
    for (const auto& [line, allowed] : memory) EXPECT_EQ(CurrentLocation::wasAllowed(line), allowed) << line.value_or("none");

    const double t = 1'790'000'000;
    const std::pair<double, bool> spacing[] = {{-1e300, true}, {t - 0.006, false}, {t - 60, true}, {t - 61, true}};
    for (const auto& [last, may] : spacing) EXPECT_EQ(CurrentLocation::mayRequest(last, t), may) << t - last;
}

TEST_F(LocationService, AccessAndItsSentenceFollowTheGrantAndTheSwitch) {
    auto& cl = CurrentLocation::shared();
    struct Case {
        const char* status; // "grant", "revoke", "none" or an override
        bool servicesOn;
        Access access;
    } cases[] = {
        {"none", true, Access::notAsked},       {"none", false, Access::systemOff},
        {"grant", true, Access::allowed},
        {"grant", false, Access::systemOff},    {"revoke", true, Access::denied},
        {"revoke", false, Access::systemOff},   {"restricted", true, Access::systemOff},
        {"when-in-use", true, Access::denied},
    };
    for (const auto& c : cases) {
        const std::string s = c.status;
        if (s == "grant") {
            ASSERT_TRUE(platform::privacy::grant(Service::Location, kMe));
        }
        if (s == "revoke") {
            ASSERT_TRUE(platform::privacy::revoke(Service::Location, kMe));
        }
        ASSERT_TRUE(loc::setStatusOverride(kMe, s == "restricted" || s == "when-in-use" ? s : "normal"));
        ASSERT_TRUE(loc::setServicesEnabled(c.servicesOn));
        EXPECT_EQ(cl.access(), c.access) << s << (c.servicesOn ? " on" : " off");
        const std::string sentence = cl.explanation();
        EXPECT_GT(sentence.size(), 15u);
        EXPECT_EQ(sentence.back(), '.') << sentence;
    }
}

TEST_F(LocationService, FollowingThisMacOnlyAfterAFixOfThisProcess) {
    CurrentLocation::fixStore().set(CurrentLocation::fixKey,
                                    platform::ValueData{WeatherPlace{"current", "Old", "", 1, 2, std::nullopt}.encode()});
    ASSERT_TRUE(platform::privacy::grant(Service::Location, kMe));
    ASSERT_TRUE(loc::setServicesEnabled(true));
    auto& cl = CurrentLocation::shared();
    EXPECT_EQ(cl.place()->label, "Old");
    EXPECT_EQ(cl.explanation(), "Allowed. Waiting for the first fix.");
    settle(1);
    EXPECT_EQ(cl.explanation(), "Following this Mac.");
    ASSERT_TRUE(cl.place());
    EXPECT_EQ(cl.place()->label, "Atlanta");
    EXPECT_EQ(cl.place()->region, "GA");
    EXPECT_EQ(cl.place()->tz, "America/New_York") << "the Mac's zone at the fix";
    EXPECT_EQ(CurrentLocation::lastKnown(), cl.place());
}

TEST_F(LocationService, ANearFixKeepsItsNameAFarOneIsNamedAgainAndALateNameIsDropped) {
    auto& cl = allowedAndStarted();
    ASSERT_EQ(cl.place()->label, "Atlanta");
    const int geocodes = loc::geocodeCount();

    ASSERT_TRUE(loc::setPosition({33.849, -84.388})); // 0.1 degree north
    settle(1);
    EXPECT_EQ(cl.place()->label, "Atlanta");
    EXPECT_EQ(loc::geocodeCount(), geocodes) << "a near fix costs no geocoding";

    ASSERT_TRUE(loc::setPosition({45.0, -30.0})); // far out at sea: no placemark
    settle();
    EXPECT_EQ(cl.place()->label, "") << "unnamed until the geocoder answers";
    EXPECT_EQ(CurrentLocation::lastKnown()->label, "");
    settle(1);
    EXPECT_EQ(cl.place()->label, "45.0, -30.0");
    EXPECT_EQ(cl.place()->region, "");

    // Lyon's name arrives after a fix a thousandth of a degree away replaced its fix.
    ASSERT_TRUE(loc::setPosition({45.7640, 4.8357}));
    settle();
    settle(0.1);
    ASSERT_TRUE(loc::setPosition({45.7650, 4.8357}));
    settle();
    settle(0.25); // the first answer is in, the second not yet
    EXPECT_EQ(cl.place()->label, "");
    EXPECT_EQ(CurrentLocation::lastKnown()->label, "");
    settle(1);
    EXPECT_EQ(cl.place()->label, "Lyon");
    EXPECT_DOUBLE_EQ(cl.place()->lat, 45.7650);
}

TEST_F(LocationService, AFixGoesToThePointedStoreAndThePermissionToTheStandardOne) {
    auto* suite = platform::Defaults::suite("app.zentrova.orvelline.test.fix");
    ASSERT_NE(suite, nullptr);
    {
        CurrentLocation::FixStoreOverride over(*suite);
        allowedAndStarted();
        EXPECT_TRUE(suite->getData(CurrentLocation::fixKey));
    }
    EXPECT_FALSE(platform::Defaults::standard().getData(CurrentLocation::fixKey));
    EXPECT_EQ(platform::Defaults::standard().getString(CurrentLocation::lastPermissionKey),
              "allowed, Location Services on");
    suite->remove(CurrentLocation::fixKey);
}

TEST_F(LocationService, RefreshesAreThrottledToOneAMinuteAndTheRefusalLoggedOnce) {
    auto& cl = allowedAndStarted();
    const int before = callsNamed("requestLocation");
    cl.refresh();
    EXPECT_EQ(callsNamed("requestLocation"), before + 1);
    settle(10);
    cl.refresh();
    settle(20);
    cl.refresh();
    EXPECT_EQ(callsNamed("requestLocation"), before + 1);
    EXPECT_EQ(eventsOf("weather.location.throttled"),
              std::vector<std::string>{"a fix was asked for again within 60s; refused"});
    settle(30);
    cl.refresh();
    EXPECT_EQ(callsNamed("requestLocation"), before + 2);

    // Without access nothing is asked for.
    ASSERT_TRUE(platform::privacy::revoke(Service::Location, kMe));
    settle(120);
    cl.refresh();
    EXPECT_EQ(callsNamed("requestLocation"), before + 2);
}

TEST_F(LocationService, TheLadderStopsAtTheAnswerOrGivesUpAfter25SecondsStoppingTheUpdates) {
    struct Case {
        const char* rule;
        bool silent;
        std::vector<std::string> rungs;
    } cases[] = {
        {"allow", false, {"rung1 whenInUse; status 0; entitlement unknown"}},
        {"none", true,
         {"rung1 whenInUse; status 0; entitlement unknown", "rung2 always (rung1 changed nothing)",
          "rung3 startUpdatingLocation (rung2 changed nothing)", "no rung produced a prompt in 25s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        platform::privacy::reset(Service::Location, std::nullopt);
        platform::privacy::setPromptRule(c.rule);
        ASSERT_TRUE(loc::setPromptSilent(c.silent));
        CurrentLocation::resetForTests();
        const size_t before = eventsOf("weather.location.request").size();
        auto& cl = CurrentLocation::shared();
        settle();
        cl.request();
        settle(30);
        auto rungs = eventsOf("weather.location.request");
        rungs.erase(rungs.begin(), rungs.begin() + long(before));
        EXPECT_EQ(rungs, c.rungs);
        EXPECT_EQ(callsNamed("startUpdatingLocation"), callsNamed("stopUpdatingLocation"))
            << "the ladder's updates never outlive it";
    }

    // A person answers the open prompt while the third rung's updates run.
    platform::privacy::reset(Service::Location, std::nullopt);
    platform::privacy::setPromptRule("none");
    ASSERT_TRUE(loc::setPromptSilent(false));
    CurrentLocation::resetForTests();
    auto& cl = CurrentLocation::shared();
    settle();
    cl.request();
    settle(6);
    const int started = callsNamed("startUpdatingLocation");
    ASSERT_EQ(started, callsNamed("stopUpdatingLocation") + 1);
    ASSERT_TRUE(platform::privacy::grant(Service::Location, kMe));
    loc::announceChange();
    settle();
    EXPECT_EQ(callsNamed("stopUpdatingLocation"), started) << "stopped at the answer";
    settle(30);
    EXPECT_EQ(eventsOf("weather.location.request").back(), "rung3 startUpdatingLocation (rung2 changed nothing)");
}

// A person's press asks once: while the system's prompt is up no further
// way of asking follows, a second press asks nothing, and the wait ends at
// the answer or after its bound.
TEST_F(LocationService, APressAsksOnceAndWaitsForTheAnswer) {
    platform::privacy::reset(Service::Location, std::nullopt);
    platform::privacy::setPromptRule("none");
    ASSERT_TRUE(loc::setPromptSilent(false));
    CurrentLocation::resetForTests();
    auto& cl = CurrentLocation::shared();
    settle();
    int told = 0;
    cl.observe("test", [&told] { ++told; });
    const int asked = callsNamed("requestWhenInUseAuthorization"), always = callsNamed("requestAlwaysAuthorization"),
              updates = callsNamed("startUpdatingLocation");
    cl.requestOnce();
    EXPECT_TRUE(cl.awaitingAnswer());
    EXPECT_GE(told, 1) << "the observers show the wait at once";
    settle(30);
    cl.requestOnce();
    settle(10);
    EXPECT_EQ(callsNamed("requestWhenInUseAuthorization"), asked + 1);
    EXPECT_EQ(callsNamed("requestAlwaysAuthorization"), always);
    EXPECT_EQ(callsNamed("startUpdatingLocation"), updates);
    EXPECT_TRUE(cl.awaitingAnswer());
    ASSERT_TRUE(platform::privacy::grant(Service::Location, kMe));
    loc::announceChange();
    settle();
    EXPECT_FALSE(cl.awaitingAnswer()) << "answered";

    // Unanswered, the wait ends after its bound and the observers are told.
    platform::privacy::reset(Service::Location, std::nullopt);
    CurrentLocation::resetForTests();
    auto& again = CurrentLocation::shared();
    settle();
    told = 0;
    again.observe("test", [&told] { ++told; });
    again.requestOnce();
    settle(CurrentLocation::answerWait - 1);
    EXPECT_TRUE(again.awaitingAnswer());
    const int before = told;
    settle(2);
    EXPECT_FALSE(again.awaitingAnswer());
    EXPECT_GT(told, before);
    again.stopObserving("test");
}

TEST_F(LocationService, TheEntitlementIsCheckedOnce) {
    platform::host::setEntitlementsForTests(R"({"com.apple.security.personal-information.location": true})");
    CurrentLocation::assessGatekeeper();
    CurrentLocation::assessGatekeeper();
    EXPECT_EQ(CurrentLocation::gatekeeper(), CurrentLocation::Gatekeeper::accepted);
    EXPECT_EQ(eventsOf("weather.location.entitlement"), std::vector<std::string>{"present"});

    CurrentLocation::resetForTests();
    platform::host::setEntitlementsForTests(R"({"com.apple.security.personal-information.location": "yes"})");
    CurrentLocation::assessGatekeeper();
    EXPECT_EQ(CurrentLocation::gatekeeper(), CurrentLocation::Gatekeeper::rejected);
    EXPECT_NE(CurrentLocation::shared().explanation().find("signed without the Location entitlement"),
              std::string::npos);
}

TEST_F(LocationService, PermissionChangesAreLoggedOnceEvenAcrossRestarts) {
    auto& cl = CurrentLocation::shared();
    cl.notePermission("30-minute check");
    EXPECT_TRUE(eventsOf("weather.location.permission").empty()) << "nothing before the first callback";
    platform::defaults::DomainFile file(platform::Defaults::standard().filePath()); // another process's view
    {
        // The reading reads back at once; the disk has it after the preferences' writer.
        orvtest::WriteBehindGate gate;
        settle();
        EXPECT_EQ(eventsOf("weather.location.permission"),
                  std::vector<std::string>{"macOS reported a change: not asked, Location Services on (first reading)"});
        EXPECT_EQ(platform::Defaults::standard().getString(CurrentLocation::lastPermissionKey),
                  "not asked, Location Services on");
        EXPECT_EQ(file.value(CurrentLocation::lastPermissionKey), std::nullopt) << "the notice did not wait for the disk";
        gate.releaseAndDrain();
    }
    EXPECT_EQ(file.value(CurrentLocation::lastPermissionKey), platform::Value(std::string("not asked, Location Services on")));
    CurrentLocation::resetForTests(); // a later launch
    CurrentLocation::shared();
    settle();
    CurrentLocation::shared().refresh();
    EXPECT_EQ(eventsOf("weather.location.permission").size(), 1u);
}

TEST_F(LocationService, AWakeWithAFixFromAnotherZoneSaysItIsStale) {
    CurrentLocation::fixStore().set(
        CurrentLocation::fixKey,
        platform::ValueData{WeatherPlace{"current", "Kavala", "Greece", 40.94, 24.41, "Europe/Athens"}.encode()});
    CurrentLocation::shared();
    settle();
    platform::Clock::sleepMachine(3600);
    settle();
    const auto lines = eventsOf("weather.location.clock");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "wake; zone America/New_York; fix stale");
}

TEST_F(LocationService, AZoneCityIsGeocodedOnceAndKeptForItsZoneOnly) {
    std::vector<bool> answers;
    const int before = loc::geocodeCount();
    TimeZonePlace::resolve("UTC", [&](bool stored) { answers.push_back(stored); });
    EXPECT_EQ(answers, std::vector<bool>{false}) << "inside the call";
    TimeZonePlace::resolve("Asia/Tokyo", [&](bool stored) { answers.push_back(stored); });
    EXPECT_EQ(answers.size(), 1u);
    settle(1);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(eventsOf("weather.location.tzplace"), std::vector<std::string>{"Asia/Tokyo -> Tokyo"});
    const auto kept = TimeZonePlace::cached("Asia/Tokyo");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id, "tz:Asia/Tokyo");
    EXPECT_EQ(kept->tz, "Asia/Tokyo");
    EXPECT_EQ(kept->region, "Japan");
    EXPECT_FALSE(TimeZonePlace::cached("America/New_York"));

    TimeZonePlace::resolve("Asia/Tokyo", [&](bool stored) { answers.push_back(stored); });
    EXPECT_EQ(answers.back(), false);
    EXPECT_EQ(loc::geocodeCount() - before, 1);
}

} // namespace
