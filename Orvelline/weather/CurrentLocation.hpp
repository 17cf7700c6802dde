#pragma once
// The app's one location client: the Mac's coarse position as the weather
// place "current", kept in the defaults ("weatherCurrentFix") for the next
// launch; the permission ladder and the sentence that explains the state;
// every permission change and request in the event log; and the clock
// watch that re-checks the stored fix when the zone, the clock or the Mac's
// sleep moves it. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/location/Location.hpp"
#include "platform/location/Placemark.hpp"
#include "platform/notify/NotificationCenter.hpp"

namespace platform {
class Defaults;
}

namespace orv {

class CheckList;

class CurrentLocation {
public:
    static constexpr const char* fixKey = "weatherCurrentFix";
    static constexpr const char* lastPermissionKey = "weatherLocationLastPermission";
    static constexpr const char* settingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";
    static constexpr const char* entitlementKey = "com.apple.security.personal-information.location";
    static constexpr double minRequestSpacing = 60;

    enum class Access { notAsked, allowed, denied, systemOff };
    enum class Gatekeeper { unknown, accepted, rejected };
    static const char* rawValue(Gatekeeper g);
    static std::optional<Gatekeeper> gatekeeperNamed(const std::string& raw);

    // Made on first use, on the main thread.
    static CurrentLocation& shared();
    // Set before first use by a run that only reads (the permission check):
    // the instance then does not watch the clock.
    static bool readOnly;
    static Gatekeeper gatekeeper();

    // The region shown after a place's name: its state or province when it
    // lies in the person's own region (the locale's, "US" when it names
    // none), else its country (or country code); empty without a placemark.
    static std::string regionSuffix(const std::optional<platform::location::Placemark>& placemark);

    // The defaults that hold the stored fix: the standard ones, unless test
    // code points them elsewhere for a while.
    static platform::Defaults& fixStore();
    // The stored fix; none when missing or unreadable.
    static std::optional<WeatherPlace> loadCachedFix();
    static std::optional<WeatherPlace> lastKnown() { return loadCachedFix(); }

    // Self-test and test code only: points the fix store at `store` for the
    // object's life and puts the previous one back when it ends.
    class FixStoreOverride {
    public:
        explicit FixStoreOverride(platform::Defaults& store);
        ~FixStoreOverride();
        FixStoreOverride(const FixStoreOverride&) = delete;
        FixStoreOverride& operator=(const FixStoreOverride&) = delete;

    private:
        platform::Defaults* previous_;
    };

    // 0 "not asked" ... 4 "allowed while in use", else "unknown (N)".
    static std::string statusName(int status);
    // None when unchanged; else "<why>: <now>" and " (was <was>)" or
    // " (first reading)".
    static std::optional<std::string> permissionLine(const std::string& now, const std::optional<std::string>& was,
                                                     const std::string& why);
    // A logged state that was a grant with Location Services on.
    static bool wasAllowed(const std::optional<std::string>& line);
    // 60 s or more since the last request that went through.
    static bool mayRequest(double last, double now);
    // Whether this copy carries the location entitlement; logged once.
    static void assessGatekeeper();
    // The board self test's checks of the two rules above.
    static void locationMemoryChecks(CheckList& checks);

    // Named observers, one per name; told on every change.
    void observe(const std::string& name, std::function<void()> callback);
    void stopObserving(const std::string& name);
    void notify();

    Access access() const;
    std::string explanation() const;
    bool authorizationKnown() const;
    bool lastDeliveredAllowed() const;
    const std::optional<WeatherPlace>& place() const { return place_; }
    bool hasLiveFix() const { return hasLiveFix_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    bool started() const { return started_; }

    void openSettings();
    // Follows the Mac while access is granted and Location Services are on.
    void start();
    void stop();
    // The permission ladder: when-in-use, then (no prompt) authorization,
    // then continuous updates, each a few seconds apart while nothing is
    // decided; the updates are stopped at the end whatever happened.
    void request();
    // One when-in-use request for a person's press (the Wi-Fi name): no
    // further rungs while the system's prompt waits for the answer. Asks
    // nothing while an earlier one is still waiting.
    void requestOnce();
    // How long a press's request counts as waiting for the answer.
    static constexpr double answerWait = 60;
    // A press's request was made and nothing is decided yet, within answerWait.
    bool awaitingAnswer() const;
    // A fix request, at most one a minute.
    void refresh();
    // Logs the permission state when it changed (the app's bundle only).
    void notePermission(const std::string& why);

    // Tests: a fresh instance at the next shared(), and the type-level
    // state (gatekeeper, readOnly) back to a fresh process's.
    static void resetForTests();

    ~CurrentLocation();
    CurrentLocation(const CurrentLocation&) = delete;
    CurrentLocation& operator=(const CurrentLocation&) = delete;

private:
    CurrentLocation();

    void didChangeAuthorization();
    void didUpdateLocations(const std::vector<platform::location::Fix>& fixes);
    void didFail(int code, const std::string& description);
    void accept(const platform::location::Fix& fix);
    void storeFix(const WeatherPlace& place);
    void reverseGeocode(const platform::location::Fix& fix,
                        std::function<void(std::string label, std::string region)> done);
    void watchTheClock();
    void clockMoved(const std::string& why);
    void ladderStep(int rung);
    int status() const;

    platform::location::Manager manager_;
    bool started_ = false;
    std::map<std::string, std::function<void()>> observers_;
    std::optional<WeatherPlace> place_;
    bool hasLiveFix_ = false;
    std::optional<std::string> lastError_;
    std::vector<std::pair<platform::NotificationCenter*, platform::ObserverToken>> clockObservers_;
    double lastRequestAt_ = -1e300; // the distant past
    bool refusalLogged_ = false;
    bool authorizationDelivered_ = false;
    bool ladderUpdating_ = false; // the ladder's continuous updates run
    std::optional<double> askedAt_; // uptime of a press's request
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // delayed work holds it weakly
};

} // namespace orv
