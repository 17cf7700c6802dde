#include "Orvelline/settings/panes/AccountSyncStatus.hpp"

#include <vector>

#include "Orvelline/profiles/PersonaCopy.hpp"
#include "platform/intl/DateFormat.hpp"

namespace orv {
namespace {

constexpr std::pair<SyncHealth::State, const char*> stateNames[] = {
    {SyncHealth::State::signedOut, "signedOut"}, {SyncHealth::State::signedIn, "signedIn"},
    {SyncHealth::State::expired, "expired"},     {SyncHealth::State::offline, "offline"},
    {SyncHealth::State::unknown, "unknown"},
};

} // namespace

SyncHealth SyncHealth::signedOut() {
    SyncHealth h;
    h.state = State::signedOut;
    return h;
}

std::string SyncHealth::clock(double since1970) {
    const platform::intl::DateStyle style{"en_US_POSIX", ""};
    const bool onTheHour = platform::intl::formatDate(since1970, "m", style) == "0";
    std::string text = platform::intl::formatDate(since1970, onTheHour ? "ha" : "h:mma", style);
    if (text.size() >= 2) {
        const std::string tail = text.substr(text.size() - 2);
        if (tail == "AM") text.replace(text.size() - 2, 2, "am");
        if (tail == "PM") text.replace(text.size() - 2, 2, "pm");
    }
    return text;
}

std::string SyncHealth::headline() const {
    switch (state) {
    case State::signedOut: return "Signed out";
    case State::signedIn:
        if (!syncOn) return "Signed in, sync is off";
        if (firstSyncPending) return "First sync pending";
        if (!lastCheck) return "Syncing";
        return "Syncing, checked " + clock(*lastCheck);
    case State::expired: return "Sign-in expired: sign in again";
    case State::offline:
        if (changeRefused) return "The account refused this Mac's last change";
        return "Offline: changes wait on this Mac and send when it reconnects";
    case State::unknown:
        if (!syncOn) return "Signed in, sync is off";
        if (firstSyncPending) return "First sync pending";
        return "Signed in, checking the account";
    }
    return "";
}

std::optional<std::string> SyncHealth::detail() const {
    std::vector<std::string> parts;
    if (lastSent) parts.push_back("last sent " + clock(*lastSent));
    if (lastReceived) parts.push_back("last received " + clock(*lastReceived));
    if (error && state != State::signedIn) parts.push_back(*error);
    if (parts.empty()) return std::nullopt;
    std::string joined;
    for (const auto& p : parts) joined += (joined.empty() ? "" : " \u00B7 ") + p;
    return PersonaCopy::capitalized(joined);
}

bool SyncHealth::accepts(const std::optional<std::string>& resultFor, const std::optional<std::string>& current) const {
    if (state == State::signedOut) return false;
    return resultFor == current;
}

std::string SyncHealth::stateName(State s) {
    for (const auto& [state, name] : stateNames)
        if (state == s) return name;
    return "unknown";
}

std::optional<SyncHealth::State> SyncHealth::stateNamed(const std::string& name) {
    for (const auto& [state, text] : stateNames)
        if (name == text) return state;
    return std::nullopt;
}

} // namespace orv
