#pragma once
// When each application with a menu-bar item was first seen, which ones
// arrived within the last seven days, and the sentence that explains where
// their icons went. The first sighting adopts the whole bar silently.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

// The remembered record, "seen-apps.json" in the support folder.
struct SeenBar {
    std::map<std::string, double> firstSeen; // item key -> wall seconds since 1970
    bool adopted = false;
    friend bool operator==(const SeenBar&, const SeenBar&) = default;
};

namespace NewItems {

inline constexpr double noticeWindow = 604800; // seven days
// The first-seen date of keys adopted with the first sighting.
inline constexpr double distantPast = -62135769600.0;

// The bundle id when not empty, else "app:" and the application's name.
std::string key(const std::string& bundle, const std::string& app);
std::string key(const PlacedItem& item);

// Records first sightings; returns the keys that count as new, sorted.
std::vector<std::string> record(SeenBar& seen, const std::vector<std::string>& keys, double now);
bool arrivedRecently(const SeenBar& seen, const std::string& key, double now);

std::string path();
// A missing file is a fresh, unadopted record; a damaged one is moved aside
// and reported (event "seen.damaged") before it reads as fresh.
SeenBar load();
void save(const SeenBar& seen);

// Records the current census (other applications only; the record is saved
// by the running application alone) and returns the keys of those that
// arrived recently.
std::set<std::string> note(const std::vector<PlacedItem>& items, double now = platform::Clock::wall());

// The explanation shown for arrivals; `apps` are display names.
std::string sentence(const std::vector<std::string>& apps, bool hidden, bool twoDividers);

// The file's text and its decoding (both members required).
std::string encode(const SeenBar& seen);
std::optional<SeenBar> decode(const std::string& text, std::string* why = nullptr);

} // namespace NewItems
} // namespace orv
