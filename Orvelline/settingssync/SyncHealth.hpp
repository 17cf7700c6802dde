#pragma once
// What settings sync is doing, for the person: one headline, an optional
// detail, and the JSON form mirrored into ".sync-status.json" for outside
// observers. A plain value; the vault builds it from the facts it records.
#include <optional>
#include <string>

namespace orv {

struct SyncHealth {
    enum class State { signedOut, signedIn, expired, offline, unknown };

    State state = State::unknown;
    std::optional<std::string> personID;
    bool syncOn = false;
    std::optional<double> lastCheck; // seconds since 1970
    bool firstSyncPending = false;
    std::optional<double> lastSent;
    std::optional<double> lastReceived;
    std::optional<std::string> error;
    // The last answer was a PUT the account refused for good (a 4xx it will
    // not take again): the body waits for the next change, not a reconnect.
    // Not part of the JSON form.
    bool changeRefused = false;

    bool operator==(const SyncHealth&) const = default;

    static SyncHealth signedOut();
    std::string headline() const;
    std::optional<std::string> detail() const;
    // False when signed out; otherwise whether the two texts are equal (two
    // empty ones count as equal).
    bool accepts(const std::optional<std::string>& resultFor, const std::optional<std::string>& current) const;

    static std::string stateName(State s);
    static std::optional<State> stateNamed(const std::string& name);
    // Keys exactly the field names; no nulls; dates as seconds since
    // 1 January 2001 UTC.
    std::optional<std::string> json() const;
    static std::optional<SyncHealth> fromJSON(const std::string& text);

    // The time of day as the status shows it: "3pm", "3:07pm", in the
    // system's current zone.
    static std::string clock(double since1970);
};

} // namespace orv
