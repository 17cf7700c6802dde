#pragma once
// The persona this Mac follows and the per-setup records: the stamp of how a
// persona arranged one display setup, the way back to the person's own plan
// and order, and the questions answered from a stamp. Files are written only
// by the running app; nothing is cached. Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/profiles/Persona.hpp"

namespace orv::Personas {

// The standard-defaults key holding the chosen persona's id.
inline constexpr const char* choiceKey = "personaID";

// The stored id, or "own" when absent (not validated).
std::string chosenID();
// The built-in with the chosen id; Keep my own order for an unknown one.
const Persona& chosen();
// Whether a persona arranges this Mac's setups by itself.
bool isActive();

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

// The way back: the person's plan and Main Stage order before a persona first
// arranged the setup.
struct Before {
    IconPlan plan;
    std::optional<std::vector<std::string>> mainOrder; // absent when the bar could not be read
    double savedAt = 0;
    std::optional<bool> orderPending; // true while a put-back is under way

    friend bool operator==(const Before&, const Before&) = default;
};

// "persona-<id>.json" and "persona-before-<id>.json" in the support folder.
// Only a configuration id of the generated shape names a file: anything else
// has no path.
std::optional<std::string> stampPath(const std::string& configID);
std::optional<std::string> backupPath(const std::string& configID);

// Absent for an empty or malformed id, a missing file or one that does not decode.
std::optional<Stamp> stamp(const std::string& configID);
std::optional<Before> before(const std::string& configID);
// True only when the file was written: never for an empty or malformed id,
// nor while the account gate is shut, nor when the record does not encode.
// A save that reached the disk step asks for a settings backup, whether or
// not the write landed.
bool save(const Stamp& stamp, const std::string& configID);
bool write(const Before& before, const std::string& configID);

// The compact, sorted-key JSON of the files (none for a time that is not a
// finite number), and their strict reading.
std::optional<std::string> encode(const Stamp& stamp);
std::optional<Stamp> decodeStamp(const std::string& text);
std::optional<std::string> encode(const Before& before);
std::optional<Before> decodeBefore(const std::string& text);

// Whether the setup is to be arranged by `persona`; `laptop` is whether the
// notched built-in screen is now the only display.
bool needsArranging(const std::optional<Stamp>& stamp, const Persona& persona, bool laptop);
// A newer persona version waits while the person's hand-made order stays.
bool updateWaiting(const std::optional<Stamp>& stamp, const Persona& persona);
// Whether Row 1 is the person's own choice: no stamp, a persona that does not
// arrange, or a stamp the person has since edited by hand.
bool rowOneIsTheirs(const std::optional<Stamp>& stamp, bool personaArranges);

// What the personas ask of later subsystems; empty hooks do nothing.
struct Services {
    // The settings vault's backup after a stamp was saved.
    std::function<void()> scheduleSettingsBackup;
};
Services& services();

} // namespace orv::Personas
