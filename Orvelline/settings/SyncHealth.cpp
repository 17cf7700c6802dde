#include "Orvelline/settings/SyncHealth.hpp"

#include <cctype>
#include <vector>

#include "platform/intl/DateFormat.hpp"

namespace orv {

namespace {

constexpr const char* kRaw[] = {"signedOut", "signedIn", "expired", "offline", "unknown"};

} // namespace

const char* SyncHealth::rawValue(State state) { return kRaw[int(state)]; }

std::optional<SyncHealth::State> SyncHealth::stateNamed(const std::string& raw) {
    for (int i = 0; i < int(std::size(kRaw)); ++i)
        if (raw == kRaw[i]) return State(i);
    return std::nullopt;
}

std::string SyncHealth::clock(double wallSeconds) {
    // A fixed locale with lower-case marks, whatever the person's locale.
    const auto style = platform::intl::fixedStyle();
    const bool onTheHour = platform::intl::formatDate(wallSeconds, "m", style) == "0";
    const std::string hour24 = platform::intl::formatDate(wallSeconds, "H", style);
    const bool morning = !hour24.empty() && std::stoi(hour24) < 12;
    return platform::intl::formatDate(wallSeconds, onTheHour ? "h" : "h:mm", style) + (morning ? "am" : "pm");
}

std::string SyncHealth::headline() const {
    switch (state) {
    case State::signedOut: return "Signed out";
    case State::signedIn:
        if (!syncOn) return "Signed in, sync is off";
        if (firstSyncPending) return "First sync pending";
        return lastCheck ? "Syncing, checked " + clock(*lastCheck) : "Syncing";
    case State::expired: return "Sign-in expired: sign in again";
    case State::offline: return "Offline: changes wait on this Mac and send when it reconnects";
    case State::unknown:
        if (!syncOn) return "Signed in, sync is off";
        if (firstSyncPending) return "First sync pending";
        return "Signed in, checking the account";
    }
    return "Signed out";
}

std::optional<std::string> SyncHealth::detail() const {
    std::vector<std::string> parts;
    if (lastSent) parts.push_back("last sent " + clock(*lastSent));
    if (lastReceived) parts.push_back("last received " + clock(*lastReceived));
    if (error && state != State::signedIn) parts.push_back(*error);
    if (parts.empty()) return std::nullopt;
    std::string joined;
    for (const auto& part : parts) joined += (joined.empty() ? "" : " \u00B7 ") + part;
    joined[0] = char(std::toupper(static_cast<unsigned char>(joined[0])));
    return joined;
}

bool SyncHealth::accepts(const std::optional<std::string>& resultFor, const std::optional<std::string>& current) const {
    return state != State::signedOut && resultFor == current;
}

} // namespace orv
