#pragma once
// What settings sync is doing, as one headline and an optional detail: the
// plain value the Account pane shows. Settings sync, above this library,
// builds it from its vault's facts and hands it down. Times are seconds
// since 1970.
#include <optional>
#include <string>

namespace orv {

struct SyncHealth {
    enum class State { signedOut, signedIn, expired, offline, unknown };

    State state = State::signedOut;
    std::optional<std::string> personID;
    bool syncOn = false;
    std::optional<double> lastCheck;
    bool firstSyncPending = false;
    std::optional<double> lastSent;
    std::optional<double> lastReceived;
    // Why the state is not signed in (expired and offline only).
    std::optional<std::string> error;

    bool operator==(const SyncHealth&) const = default;

    static SyncHealth signedOut() { return {}; }
    static const char* rawValue(State state);
    static std::optional<State> stateNamed(const std::string& raw);

    std::string headline() const;
    // "Last sent 3:07pm · last received 2pm · …"; none when nothing to say.
    std::optional<std::string> detail() const;
    // False while signed out; else whether the two are equal (two empty
    // values count as equal).
    bool accepts(const std::optional<std::string>& resultFor, const std::optional<std::string>& current) const;
    // "3pm" on the hour, else "3:07pm", in the local time zone.
    static std::string clock(double wallSeconds);
};

} // namespace orv
