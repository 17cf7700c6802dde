#pragma once
// The Wi-Fi item's remote verbs: its hero reading as JSON, and its bar image
// written where the asking run said; the name shown through a Location
// request; the move to another band. The channel answers only this user's
// endpoints and replies to the asker alone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orv::WiFiVerbs {

inline constexpr const char* notOnBar = R"({"error":"the Wi-Fi item is not on the bar on this Mac"})";
inline constexpr const char* notWritten = "not written";

// Answers "wifiHero", "wifiShowName" and "wifiSwitchBand" from now on, on
// the main thread.
void arm();
// The reply: the reading with sorted keys (and "png" when a path was
// asked), and whether it landed; the error object while the item is not on
// the bar.
std::pair<std::string, bool> hero(const std::optional<std::string>& png);
// The name request's reply: the reading with "asked", and whether it landed.
std::pair<std::string, bool> showName();
// The band switch's reply, once: the JSON, "landed" and "attempted".
using SwitchReply = std::function<void(const std::string& summary, bool landed, bool attempted)>;
void switchBand(std::optional<int64_t> band, SwitchReply reply);

} // namespace orv::WiFiVerbs
