#pragma once
// Pulls and restores: whether a pull may go, and what a restore at sign-in
// did. The vault's members that pull and restore are declared in
// SettingsVault.hpp ("Pulls and restores").

namespace orv {

// A pull goes, waits behind an upload or a transaction, or is refused
// while another is out.
enum class PullGate { go, wait, busy };

struct RestoreOutcome {
    enum class Kind { restored, notSignedIn, unanswered, empty };
    Kind kind = Kind::empty;
    int values = 0; // restored
    bool operator==(const RestoreOutcome&) const = default;
};

} // namespace orv
