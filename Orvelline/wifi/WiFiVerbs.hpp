#pragma once
// The Wi-Fi item's remote verb: its hero reading as JSON, and its bar image
// written where the asking run said. The channel answers only this user's
// endpoints and replies to the asker alone.
#include <optional>
#include <string>
#include <utility>

namespace orv::WiFiVerbs {

inline constexpr const char* notOnBar = R"({"error":"the Wi-Fi item is not on the bar on this Mac"})";
inline constexpr const char* notWritten = "not written";

// Answers "wifiHero" from now on, on the main thread.
void arm();
// The reply: the reading with sorted keys (and "png" when a path was
// asked), and whether it landed; the error object while the item is not on
// the bar.
std::pair<std::string, bool> hero(const std::optional<std::string>& png);

} // namespace orv::WiFiVerbs
