#pragma once
// World clocks: a city, an IANA zone and a flag, the time of day there and
// how far it is ahead of or behind a reference zone; the stored list
// ("worldClocks") with its built-in fallback.
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct WorldClock {
    std::string city;
    std::string timezone;
    std::string flag;

    friend bool operator==(const WorldClock&, const WorldClock&) = default;

    // Whether the system knows the zone.
    bool hasKnownZone() const;
    // "h:mm a" in the current locale, in the clock's zone (the Mac's own
    // when the zone is unknown).
    std::string timeText(double t) const;
    // "Same time", "1 hour ahead", "5:30 hours behind"...; empty when the
    // clock's zone is unknown. The reference zone empty: the Mac's own.
    std::string offsetText(double t, const std::string& referenceZone = {}) const;
    // The text for two offsets from GMT, in seconds.
    static std::string offsetText(int clockOffset, int referenceOffset);
};

namespace WorldClocks {
inline constexpr const char* defaultsKey = "worldClocks";
const std::vector<WorldClock>& recoveredDefault();
std::vector<WorldClock> load();
void save(const std::vector<WorldClock>& clocks);
} // namespace WorldClocks

// The cities offered for world clocks, in display order: the built-in six,
// then fourteen more. Stored clocks match a row by city name only.
namespace WorldClockCatalog {
const std::vector<WorldClock>& all();
const WorldClock* find(const std::string& city);
} // namespace WorldClockCatalog

} // namespace orv
