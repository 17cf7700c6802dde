#pragma once
// The persona this Mac follows and the per-setup records: the stamp of how a
// persona arranged one display setup, the way back to the person's own plan
// and order, and the questions answered from a stamp. Files are written only
// by the running app; nothing is cached. Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <map>
#include <set>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/profiles/Persona.hpp"
#include "Orvelline/profiles/PersonaPlanner.hpp"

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

// Arranging a setup -------------------------------------------------------

// The bar as the planner sees it.
struct Inventory {
    std::vector<BarEntry> entries;             // left to right
    std::map<std::string, PlacedItem> placed; // the census item behind each key
    std::set<std::string> keptHidden;          // left always hidden
    std::set<std::string> keptBehind;          // left behind the curtain
    double pinnedWidth = 0;                    // points taken by items macOS pins
};

// The setting that remembers the room right of the notch, for a closed lid.
inline constexpr const char* laptopRoomKey = "personaLaptopRoom";
// Layout sync's setting naming the followed named layout.
inline constexpr const char* layoutProfileKey = "layoutProfile";

// Absent when the bar cannot be read as a whole.
std::optional<Inventory> inventory();
// The same from a walk already landed (an empty or cut-short one gives none),
// for callers that walk off the main thread.
std::optional<Inventory> inventory(const std::vector<BarItem>& items);
std::string displayName(const PlacedItem& item, int appIcons);
// A one-item app whose plan id (bundle, "-", more) is always hidden.
bool keptByID(const std::string& bundle, int appIcons, const std::vector<std::string>& alwaysHide);
// One of the app's own items, also from a copy running under another id.
bool isOrvelline(const PlacedItem& item);
// The notched built-in screen is the only display.
bool onLaptopScreen();
// The width right of the notch; remembered in the running app for a closed lid.
std::optional<double> rightOfNotch();
BarVariant variant(bool laptop, double pinnedWidth);
// The plan the persona would make now; no `laptop` means the screen kind now.
std::optional<PersonaPlan> preview(const Persona& persona, std::optional<bool> laptop = std::nullopt);

struct RowChanges {
    IconPlan plan;
    int changed = 0;
    std::vector<std::string> left; // names of icons whose app shares one plan entry
};
RowChanges rowChanges(const PersonaPlan& planned, const Inventory& inventory, const IconPlan& plan);
// Arranges the live setup: the way back first, then the plan of sides and the
// stamp; true only when all of it was written and realization was asked for.
// The bar is read off the main thread and the setup arranged on the main
// thread when the reading lands; `done` hears the outcome then (at once when
// there is nothing to arrange).
void arrange(const Persona& persona, const std::string& reason, std::function<void(bool)> done = {});
// The same on a reading of the bar already made (none: it could not be read).
bool arrange(const Persona& persona, const std::string& reason, const std::optional<std::vector<BarItem>>& items);

// Upkeep --------------------------------------------------------------------

// The person picks a persona by id; an unknown id changes nothing.
// `done` is called once the choice has been carried out (an arrangement
// waits for its reading of the bar).
void choose(const std::string& id, std::function<void()> done = {});
// A display change settled: arrange the live setup or bring its order back;
// nothing while the screens on show are not the plan's owner (a newer change).
void settled();
void putBack(const std::string& configID, const std::string& reason);
// The persona gives way to a named layout: every persona file goes.
void standAside(const std::string& reason);
// Icons that arrived after the arrangement join the stamped order.
void absorbNewIcons(const std::vector<std::string>& live);
// The person's drags of the apps in `domains` stay in the stamped order.
void noteHandOrder(const std::vector<std::string>& live, const std::set<std::string>& domains);

// What the personas ask of later subsystems; empty hooks do nothing and
// answer "nothing pending, no named layout".
struct Services {
    // The settings vault's backup after a stamp was saved.
    std::function<void()> scheduleSettingsBackup;
    // The Main Stage of a reading of the bar as item keys, or none.
    std::function<std::optional<std::vector<std::string>>(const std::vector<BarItem>& items)> liveMainKeys;
    // Layout sync: drop the pending local order (its completion hears whether
    // it landed), follow an order once for a setup, arm realization, and the
    // named layout followed ("" for none).
    std::function<void()> dropPendingLocal;
    std::function<void(const std::vector<std::string>& order, const std::string& label, const std::string& setup,
                       std::function<void(bool landed)> done)>
        followOnce;
    std::function<void()> armRealize;
    std::function<std::string()> activeProfile;
};
Services& services();

} // namespace orv::Personas
