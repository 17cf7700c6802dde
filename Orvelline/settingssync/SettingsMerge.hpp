#pragma once
// Merging and applying: what the organisation's layer of the record did.
// The vault's members that merge the account's half against the base and
// apply it are declared in SettingsVault.hpp ("Merging and applying").
#include <string>

namespace orv {

struct OrgOutcome {
    enum class Kind { none, applied, needsNewerApp };
    Kind kind = Kind::none;
    std::string reason;     // none
    int keys = 0;           // applied
    long long revision = 0; // applied
    long long profileSchema = 0; // needsNewerApp
    bool operator==(const OrgOutcome&) const = default;
    // The system log's wording: "none(reason: \"…\")", "applied(keys: 2,
    // revision: 3)", "needsNewerApp(profileSchema: 2)".
    std::string description() const;
};

} // namespace orv
