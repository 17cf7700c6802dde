#pragma once
// The persona this Mac follows and the per-setup records: the stamp of how a
// persona arranged one display setup, and the questions answered from it.
#include <optional>
#include <string>
#include <vector>

namespace orv::Personas {

struct Stamp {
    std::string persona;                // id of the persona that arranged the setup
    std::string personaName;            // its name at the time, for log lines and labels
    int version = 0;                    // Persona::version at the time
    bool laptop = false;                // arranged while the notched screen was the only display
    std::vector<std::string> mainOrder; // item keys, left to right
    double appliedAt = 0;               // seconds since 1970; kept when the order is amended
    std::optional<bool> handEdited;     // absent until the person's drags changed the order

    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Whether Row 1 is the person's own choice: no stamp, a persona that does not
// arrange, or a stamp the person has since edited by hand.
bool rowOneIsTheirs(const std::optional<Stamp>& stamp, bool personaArranges);

} // namespace orv::Personas
