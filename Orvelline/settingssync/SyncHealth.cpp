#include "Orvelline/settingssync/SyncHealth.hpp"

#include <cmath>

#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/defaults/Value.hpp"

namespace orv {
namespace {

constexpr double since2001 = 978307200; // 1 January 2001 in seconds since 1970

} // namespace

std::optional<std::string> syncHealthJSON(const SyncHealth& h) {
    platform::ValueDict d;
    d["state"] = SyncHealth::stateName(h.state);
    if (h.personID) d["personID"] = *h.personID;
    d["syncOn"] = h.syncOn;
    if (h.lastCheck) d["lastCheck"] = *h.lastCheck - since2001;
    d["firstSyncPending"] = h.firstSyncPending;
    if (h.lastSent) d["lastSent"] = *h.lastSent - since2001;
    if (h.lastReceived) d["lastReceived"] = *h.lastReceived - since2001;
    if (h.error) d["error"] = *h.error;
    return SettingsVault::json(platform::Value(std::move(d)));
}

std::optional<SyncHealth> syncHealthFromJSON(const std::string& text) {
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
    const auto named = state->asString() ? SyncHealth::stateNamed(*state->asString()) : std::nullopt;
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
