// The Mac's location on the simulated Mac: the status from the Location
// grant and the file's overrides, the prompt and its rule, fixes and
// failures for the managers that asked, every call recorded, and the
// geocoder's table answered later on the main loop.
#include "platform/location/Location.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
namespace loc = platform::location;
using loc::AuthorizationStatus;
using privacy::Service;

namespace {

class LocationFacility : public simtest::SimMacTest {
protected:
    void SetUp() override {
        SimMacTest::SetUp();
        loc::forgetCache();
        privacy::setPromptRule("none");
    }
    void TearDown() override {
        privacy::setPromptRule("none");
        SimMacTest::TearDown();
    }
    static void settle() { Clock::advance(0); }

    // A manager whose delegate counts what it is told.
    struct Watched {
        loc::Manager manager;
        int authorizations = 0;
        std::vector<loc::Fix> fixes;
        std::vector<int> failures;
        Watched() {
            manager.setDelegate({[this] { ++authorizations; },
                                 [this](const std::vector<loc::Fix>& f) { fixes.insert(fixes.end(), f.begin(), f.end()); },
                                 [this](int code, const std::string&) { failures.push_back(code); }});
            settle();
        }
    };
};

TEST_F(LocationFacility, StatusComesFromTheGrantUnlessTheFileOverridesIt) {
    const std::string me = "com.zentrova.orvelline";
    EXPECT_TRUE(loc::servicesEnabled());
    EXPECT_EQ(loc::authorizationStatus(), AuthorizationStatus::notDetermined);
    ASSERT_TRUE(loc::setServicesEnabled(false));
    EXPECT_EQ(loc::authorizationStatus(), AuthorizationStatus::denied) << "never asked, Location Services off";
    EXPECT_EQ(loc::authorizationStatusOf(me), AuthorizationStatus::denied);
    ASSERT_TRUE(privacy::grant(Service::Location, me));
    EXPECT_EQ(loc::authorizationStatus(), AuthorizationStatus::authorized) << "the grant stays; the switch is apart";
    ASSERT_TRUE(loc::setServicesEnabled(true));
    EXPECT_EQ(loc::authorizationStatus(), AuthorizationStatus::authorized);
    ASSERT_TRUE(privacy::revoke(Service::Location, me));
    EXPECT_EQ(loc::authorizationStatus(), AuthorizationStatus::denied);
    const std::pair<const char*, AuthorizationStatus> overrides[] = {{"restricted", AuthorizationStatus::restricted},
                                                                     {"when-in-use", AuthorizationStatus::whenInUse},
                                                                     {"normal", AuthorizationStatus::denied}};
    for (const auto& [name, status] : overrides) {
        ASSERT_TRUE(loc::setStatusOverride(me, name));
        EXPECT_EQ(loc::authorizationStatus(), status) << name;
    }
    EXPECT_FALSE(loc::setStatusOverride(me, "sometimes"));
}

TEST_F(LocationFacility, APromptIsAnsweredByTheRuleStaysOpenWithoutOneAndIsNeverRaisedWhenSilent) {
    auto locationPrompts = [] {
        int n = 0;
        for (const auto& p : privacy::prompts()) n += p.service == Service::Location;
        return n;
    };
    Watched w;
    EXPECT_EQ(w.authorizations, 1) << "a new delegate is told the status once";

    w.manager.requestWhenInUseAuthorization();
    settle();
    EXPECT_EQ(locationPrompts(), 1);
    EXPECT_EQ(w.manager.authorizationStatus(), AuthorizationStatus::notDetermined) << "the prompt stays open";
    EXPECT_EQ(w.authorizations, 1);

    ASSERT_TRUE(loc::setPromptSilent(true));
    w.manager.requestAlwaysAuthorization();
    w.manager.startUpdatingLocation();
    settle();
    EXPECT_EQ(locationPrompts(), 1);

    ASSERT_TRUE(loc::setPromptSilent(false));
    privacy::setPromptRule("allow");
    w.manager.requestWhenInUseAuthorization();
    settle();
    EXPECT_EQ(w.manager.authorizationStatus(), AuthorizationStatus::authorized);
    EXPECT_EQ(w.authorizations, 2);
    EXPECT_EQ(w.fixes.size(), 1u) << "the updates asked for earlier now deliver the position";

    // A person's revocation reaches the manager once announced.
    ASSERT_TRUE(privacy::revoke(Service::Location, "com.zentrova.orvelline"));
    loc::announceChange();
    settle();
    EXPECT_EQ(w.authorizations, 3);
}

TEST_F(LocationFacility, FixesAndFailuresReachOnlyTheManagersThatAsked) {
    ASSERT_TRUE(privacy::grant(Service::Location, "com.zentrova.orvelline"));
    Watched idle, monitoring, asking;
    monitoring.manager.startMonitoringSignificantLocationChanges();
    asking.manager.requestLocation();
    settle();
    ASSERT_EQ(asking.fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(asking.fixes[0].latitude, 33.749);
    EXPECT_EQ(monitoring.fixes.size(), 1u);

    ASSERT_TRUE(loc::setPosition({48.8566, 2.3522}));
    settle();
    EXPECT_TRUE(idle.fixes.empty());
    EXPECT_EQ(asking.fixes.size(), 1u) << "a one-location request is answered once";
    ASSERT_EQ(monitoring.fixes.size(), 2u);
    EXPECT_DOUBLE_EQ(monitoring.fixes[1].longitude, 2.3522);

    ASSERT_TRUE(loc::failWith(2));
    settle();
    EXPECT_EQ(monitoring.failures, std::vector<int>{2});
    EXPECT_TRUE(idle.failures.empty());

    ASSERT_TRUE(loc::setServicesEnabled(false));
    idle.manager.requestLocation();
    settle();
    EXPECT_EQ(idle.failures, std::vector<int>{1}) << "no position while Location Services are off";

    std::vector<std::string> calls;
    for (const auto& c : loc::overview().calls) calls.push_back(c.call);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "startMonitoringSignificantLocationChanges"), calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "requestLocation"), 2);
}

TEST_F(LocationFacility, TheGeocoderAnswersFromItsTableLater) {
    const int before = loc::geocodeCount();
    std::vector<std::string> answers;
    auto keep = [&](std::vector<loc::Placemark> found, std::optional<std::string> error) {
        answers.push_back(found.empty() ? "error: " + error.value_or("") : found.front().locality.value_or("?"));
    };
    loc::geocodeAddress("paris, France", keep);
    loc::geocodeAddress("Atlantis", keep);
    loc::reverseGeocode({45.70, 4.90}, keep);  // a few km from Lyon
    loc::reverseGeocode({45.0, -30.0}, keep);  // mid-ocean
    settle();
    EXPECT_TRUE(answers.empty()) << "answers come later on the main loop";
    Clock::advance(1);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], "Paris");
    EXPECT_EQ(answers[1].rfind("error: ", 0), 0u);
    EXPECT_EQ(answers[2], "Lyon");
    EXPECT_EQ(answers[3].rfind("error: ", 0), 0u);
    EXPECT_EQ(loc::geocodeCount() - before, 4);
    const auto tokyo = loc::forwardAnswer("Tokyo");
    ASSERT_EQ(tokyo.size(), 1u);
    EXPECT_EQ(tokyo[0].timeZone, "Asia/Tokyo");
}

TEST(LocationStatusNames, AsTheProbePrintsThem) {
    const char* names[] = {"notDetermined", "restricted", "denied", "authorizedAlways", "authorizedWhenInUse"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loc::statusName(i), names[i]);
    EXPECT_EQ(loc::statusName(9), "unknown(9)");
}

} // namespace
