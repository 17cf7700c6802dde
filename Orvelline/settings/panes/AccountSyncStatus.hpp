#pragma once
// What settings sync is doing, for the person: one headline and an optional
// detail, the plain value the Account pane shows. Settings sync, above this
// library, builds it from its vault's facts, hands it down and mirrors it
// into ".sync-status.json". Times are seconds since 1970.
#include <optional>
#include <string>

namespace orv {

struct SyncHealth {
    enum class State { signedOut, signedIn, expired, offline, unknown };

    State state = State::unknown;
    std::optional<std::string> personID;
    bool syncOn = false;
    std::optional<double> lastCheck;
    bool firstSyncPending = false;
    std::optional<double> lastSent;
    std::optional<double> lastReceived;
    // Why the state is not signed in (expired and offline only).
    std::optional<std::string> error;
    // The last answer was a PUT the account refused for good (a 4xx it will
    // not take again): the body waits for the next change, not a reconnect.
    // Not part of the JSON form.
    bool changeRefused = false;

    bool operator==(const SyncHealth&) const = default;

    static SyncHealth signedOut();
    static std::string stateName(State state);
    static std::optional<State> stateNamed(const std::string& name);

    std::string headline() const;
    // "Last sent 3:07pm · last received 2pm · …"; none when nothing to say.
    std::optional<std::string> detail() const;
    // False while signed out; else whether the two are equal (two empty
    // values count as equal).
    bool accepts(const std::optional<std::string>& resultFor, const std::optional<std::string>& current) const;
    // "3pm" on the hour, else "3:07pm", in the system's current zone.
    static std::string clock(double since1970);
};

} // namespace orv
