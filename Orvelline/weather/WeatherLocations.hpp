#pragma once
// The person's weather places ("weather-locations.json" in the support
// folder) and the one answer to which place the weather is for.
//
// Every accessor reads the file through a cache keyed by the file's stamp,
// so an unchanged file costs one attribute query; every change rewrites the
// whole file. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/weather/WeatherPlace.hpp"

namespace orv::WeatherLocations {

struct Store {
    std::vector<WeatherPlace> places;          // in the person's order
    std::optional<std::string> selectedPlaceID; // absent: the current location
    bool currentEnabled = true;                 // the current-location row is in the list
    bool operator==(const Store&) const = default;
};

struct Selection {
    enum class Kind { place, current };
    Kind kind = Kind::current;
    std::string id; // for `place`

    static Selection current() { return {}; }
    static Selection place(std::string id) { return {Kind::place, std::move(id)}; }
    bool operator==(const Selection& o) const { return kind == o.kind && (kind == Kind::current || id == o.id); }
};

// One row of the places list: the current location (the service's live
// place, absent before any fix) or a saved place.
struct Row {
    enum class Kind { current, saved };
    Kind kind = Kind::current;
    std::optional<WeatherPlace> place;
    bool operator==(const Row&) const = default;
};

inline constexpr const char* fileName = "weather-locations.json";

std::string path();
std::vector<WeatherPlace> places();
bool currentEnabled();
// The selected place when it names a saved one; else the current location
// while its row is on, else the first saved place.
Selection selection();

// The place the weather is for at `at` on a clock set to `zone`: the
// selected saved place, or for the current location the stored fix that
// fits the zone, else a saved place that fits, the zone's kept city, the
// first saved place, the fix anyway, and the built-in place. Never fails.
WeatherPlace activePlace(const std::string& zone, double at);
WeatherPlace activePlace(); // the system's zone, now
WeatherLocation active();
// While the current location is selected: a fix is stored and does not fit.
bool currentFixIsStale(const std::string& zone, double at);

void select(const Selection& selection);
// Appends the place unless a saved one is the same place; the id of the
// place in the list.
std::string add(const WeatherPlace& place);
// Removes every place with the id (callers ask canRemove first).
void remove(const std::string& id);
// Refuses to switch the current row off while no place is saved.
bool setCurrentEnabled(bool on);
bool canRemove(const std::string& id);
// Moves one place to the gap before index `to` (n: after the last).
void move(long from, long to);
void rename(const std::string& id, const std::string& label);
// Saved places at that spot stored without a zone take the one its weather
// answer named; true when the list was written.
bool adoptZone(const WeatherLocation& spot, const std::string& zone);
void resetCacheForSelfTest();
// The list's rows: the current row first while it is on, then the saved
// places in order.
std::vector<Row> rows();

// The whole store, read (seeded and saved when there is no usable file) and
// written; a failed write is logged and kept in memory for the run.
Store read();
bool write(const Store& store);

// The file's text: pretty-printed, sorted keys; none when a coordinate is
// not a finite number. Decoding refuses a file without "places" or
// "currentEnabled", or with one bad place.
std::optional<std::string> encode(const Store& store);
std::optional<Store> decode(const std::string& text);

// Points the store at `folder` for the object's life (the self test's
// scratch folder), with a cache of its own; the previous folder and cache
// come back when it ends.
class FolderOverride {
public:
    explicit FolderOverride(const std::string& folder);
    ~FolderOverride();
    FolderOverride(const FolderOverride&) = delete;
    FolderOverride& operator=(const FolderOverride&) = delete;

private:
    std::optional<std::string> previousFolder_;
    struct Saved;
    Saved* saved_;
};

} // namespace orv::WeatherLocations
