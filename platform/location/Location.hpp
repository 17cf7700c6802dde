#pragma once
// The Mac's location on the simulated Mac ($ORV_SIMMAC/location.json): the
// system-wide Location Services switch, the app's authorization, the Mac's
// position, a location manager per caller and the geocoder.
//
// Authorization comes from the "Location" privacy record of the asking
// client (none: not determined; allowed: authorized; off: denied), unless
// the file marks the client restricted or "when in use". A request at
// "not determined" raises a prompt that the prompt rule answers; with the
// rule "none" the prompt stays open until a person grants or revokes, and
// with prompts made silent no prompt is raised at all.
//
// Every manager call is recorded in the file. Callbacks run on the main
// queue. A change made by another process (simmac) reaches the managers of
// every process through the change wire; each then tells its delegate what
// changed for it: its authorization, a new position (while it updates,
// monitors or asked for one location), a failure.
//
// The geocoder answers from the file's table: forward by name, reverse with
// the nearest entry within 25 km; answers come a moment later on the main
// loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/Placemark.hpp"

namespace platform::location {

// The raw values are the platform's.
enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, whenInUse = 4 };

inline constexpr const char* changedWire = "com.zentrova.simmac.location-changed";
inline constexpr double kilometerAccuracy = 1000;

struct Fix {
    double latitude = 0;
    double longitude = 0;
    double timestamp = 0; // wall seconds
};

bool servicesEnabled();
// This process's status (its effective client's). With Location Services off
// a client never asked reads denied, as the platform documents.
AuthorizationStatus authorizationStatus();
// A named client's status, as its grant reads to a process started now.
AuthorizationStatus authorizationStatusOf(const std::string& client);

class Manager {
public:
    struct Delegate {
        std::function<void()> authorizationChanged;
        std::function<void(const std::vector<Fix>&)> locationsUpdated;
        std::function<void(int code, const std::string& description)> failed;
    };

    Manager(); // main thread
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    void setDelegate(Delegate delegate);
    AuthorizationStatus authorizationStatus() const;
    void setDesiredAccuracy(double meters);
    void setDistanceFilter(double meters);
    void requestWhenInUseAuthorization();
    void requestAlwaysAuthorization();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();
    void requestLocation();

    bool updating() const;
    bool monitoring() const;

    struct State; // the implementation's

private:
    std::shared_ptr<State> state_;
};

// Geocoding. `done` runs later on the main queue with the placemarks, or
// none and an error sentence.
using GeocodeAnswer = std::function<void(std::vector<Placemark>, std::optional<std::string> error)>;
void geocodeAddress(const std::string& text, GeocodeAnswer done);
void reverseGeocode(Coordinate at, GeocodeAnswer done);
// The table's answers at once (simmac, tests).
std::vector<Placemark> forwardAnswer(const std::string& text);
std::optional<Placemark> reverseAnswer(Coordinate at);
// Geocodes started in this process (tests).
int geocodeCount();

// The person's view and changes (`simmac location`, tests).
struct Call {
    double time = 0;
    int pid = 0;
    std::string client;
    std::string call;
};
struct Overview {
    bool servicesEnabled = true;
    bool promptSilent = false;
    std::optional<Coordinate> position;
    std::vector<std::pair<std::string, std::string>> statusOverrides; // client, "restricted" or "when-in-use"
    std::vector<Call> calls;
};
Overview overview();
bool setServicesEnabled(bool on);
bool setPosition(Coordinate at); // delivered to the managers that update, monitor or asked
bool failWith(int code);         // delivered to the managers that update, monitor or asked
bool setPromptSilent(bool silent);
// "restricted", "when-in-use" or "normal" (the privacy record) for a client.
bool setStatusOverride(const std::string& client, const std::string& status);
// Tells every process that authorization may have changed (after a grant).
void announceChange();
// "notDetermined", "restricted", "denied", "authorizedAlways",
// "authorizedWhenInUse", else "unknown(N)".
std::string statusName(int raw);

std::string lastProblem();
void forgetCache();

} // namespace platform::location
