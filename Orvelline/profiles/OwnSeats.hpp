#pragma once
// The seats of the app's own status items, kept per display setup in
// "seats-<id>.json" and written back when the person returns to that setup,
// so the button and the dividers sit where they sat on it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Defaults;
}

namespace orv::OwnSeats {

using Seats = std::map<std::string, double>;

struct File {
    double savedAt = 0; // seconds since 1970
    Seats seats;
    // Sorted keys, no indentation; none for a name that is not UTF-8.
    std::optional<std::string> encode() const;
    // Both members required; every seat a number.
    static std::optional<File> decode(const std::string& text);
};

// Empty for anything but a configuration id.
std::string path(const std::string& id);
// The own items' stored seats (the app's own defaults when none given).
Seats capture(platform::Defaults& store);
Seats capture();
// The running app alone; nothing for an empty id or no seats.
void save(const Seats& seats, const std::string& id, double now);
std::optional<Seats> stored(const std::string& id);
// The stored seats that differ from the live ones by at least half a point,
// owned names only.
Seats changes(const Seats& live, const Seats& stored, const std::vector<std::string>& owned);
// Writes the setup's seats back and rebuilds the own items; the number written.
int restore(const std::string& id);

using Check = std::function<void(const std::string& label, bool ok)>;
// `scratch`: a private folder for the round trip through disk.
void selfTest(const Check& check, const std::string& scratch);

} // namespace orv::OwnSeats
