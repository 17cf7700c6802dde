#include "Orvelline/settingssync/SyncHealth.hpp"

#include <cmath>
#include <vector>

#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/intl/DateFormat.hpp"

namespace orv {
namespace {

constexpr double since2001 = 978307200; // 1 January 2001 in seconds since 1970

constexpr std::pair<SyncHealth::State, const char*> stateNames[] = {
    {SyncHealth::State::signedOut, "signedOut"}, {SyncHealth::State::signedIn, "signedIn"},
    {SyncHealth::State::expired, "expired"},     {SyncHealth::State::offline, "offline"},
    {SyncHealth::State::unknown, "unknown"},
};

// The first character upper-cased; the detail's parts are ASCII.
std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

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
    return capitalized(joined);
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

std::optional<std::string> SyncHealth::json() const {
    platform::ValueDict d;
    d["state"] = stateName(state);
    if (personID) d["personID"] = *personID;
    d["syncOn"] = syncOn;
    if (lastCheck) d["lastCheck"] = *lastCheck - since2001;
    d["firstSyncPending"] = firstSyncPending;
    if (lastSent) d["lastSent"] = *lastSent - since2001;
    if (lastReceived) d["lastReceived"] = *lastReceived - since2001;
    if (error) d["error"] = *error;
    return SettingsVault::json(platform::Value(std::move(d)));
}

std::optional<SyncHealth> SyncHealth::fromJSON(const std::string& text) {
    const auto value = platform::Value::fromJsonText(text);
    const platform::ValueDict* d = value ? value->asDictionary() : nullptr;
    if (!d) return std::nullopt;
    const auto get = [&](const char* key) -> const platform::Value* {
        const auto it = d->find(key);
        return it == d->end() ? nullptr : &it->second;
    };
    const platform::Value* state = get("state");
    const platform::Value* syncOn = get("syncOn");
    const platform::Value* pending = get("firstSyncPending");
    if (!state || !syncOn || !pending) return std::nullopt;
    const auto named = state->asString() ? stateNamed(*state->asString()) : std::nullopt;
    if (!named || !syncOn->asBool() || !pending->asBool()) return std::nullopt;
    SyncHealth h;
    h.state = *named;
    h.syncOn = *syncOn->asBool();
    h.firstSyncPending = *pending->asBool();
    const auto text_ = [&](const char* key) -> std::optional<std::optional<std::string>> {
        const platform::Value* v = get(key);
        if (!v) return std::optional<std::string>();
        if (!v->asString()) return std::nullopt;
        return v->asString();
    };
    const auto date = [&](const char* key) -> std::optional<std::optional<double>> {
        const platform::Value* v = get(key);
        if (!v) return std::optional<double>();
        const auto n = v->asDouble();
        if (!n || !std::isfinite(*n)) return std::nullopt;
        return std::optional<double>(*n + since2001);
    };
    const auto person = text_("personID"), error = text_("error");
    const auto check = date("lastCheck"), sent = date("lastSent"), received = date("lastReceived");
    if (!person || !error || !check || !sent || !received) return std::nullopt;
    h.personID = *person;
    h.error = *error;
    h.lastCheck = *check;
    h.lastSent = *sent;
    h.lastReceived = *received;
    return h;
}

} // namespace orv
