#pragma once
// The system-wide spacing of menu-bar items: two global preferences of the
// current user and host, "NSStatusItemSpacing" (the gap between items) and
// "NSStatusItemSelectionPadding" (the padding inside each highlight), set
// from a short ladder of named rungs, and chosen per display setup: one rung
// for the laptop screen alone, one for any setup with a monitor attached.
// Items take the values current when they are created, so a change is
// followed by recreating the app's own items and restarting Control Center.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/foundation/CheckList.hpp"

namespace orv {

struct MenuBarSpacing {
    std::string id;
    std::string name;
    std::optional<int> spacing; // none removes the preference
    std::optional<int> padding;
    std::string detail;

    static constexpr const char* spacingKey = "NSStatusItemSpacing";
    static constexpr const char* paddingKey = "NSStatusItemSelectionPadding";
    // Tightest to widest; the system's own rung last.
    static const std::vector<MenuBarSpacing>& all();
    static const MenuBarSpacing& tightest();
    static const MenuBarSpacing& system();
    static std::optional<MenuBarSpacing> rung(const std::string& id);
    // The rung with exactly this pair; a missing value matches only a missing one.
    static std::optional<MenuBarSpacing> matching(std::optional<int> spacing, std::optional<int> padding);

    friend bool operator==(const MenuBarSpacing&, const MenuBarSpacing&) = default;
};

namespace MenuBarSpacingStore {
// The global domain of the current user on the current host; a self test
// points it at a scratch domain so the person's spacing is never touched.
void useDomain(const std::optional<std::string>& appId);
std::optional<int> read(const std::string& key);
void write(const std::string& key, std::optional<int> value);
void synchronize();
std::optional<MenuBarSpacing> current();
std::pair<std::optional<int>, std::optional<int>> currentRaw();
void apply(const MenuBarSpacing& rung);
} // namespace MenuBarSpacingStore

namespace AutoSpacing {
inline constexpr const char* enabledKey = "spacingFollowsSetup";
inline constexpr const char* portableRungKey = "spacingPortableRung";
inline constexpr const char* dockedRungKey = "spacingDockedRung";
// The pair an earlier Tightest rung wrote; no rung has it now.
inline constexpr std::pair<int, int> retiredTightest{0, 0};

// Missing or not a Boolean means on.
bool enabled();
std::optional<MenuBarSpacing> desired(bool portable, const std::optional<std::string>& storedPortable,
                                      const std::optional<std::string>& storedDocked);
void remember(const MenuBarSpacing& rung);
// Applies a rung, then puts the app's own seats back as they were and
// rebuilds the own items.
// `rebuild` false: no own item exists yet (the launch), so none is made anew.
void applyPreservingSeats(const MenuBarSpacing& rung, bool rebuild = true);
void reconcile(bool rebuild = true);
void migrateRetiredTightest();
bool isRetiredTightest(std::optional<int> spacing, std::optional<int> padding);
void selfTest(CheckList& checks);
} // namespace AutoSpacing

namespace SpacingSelfTest {
// "--spacing-selftest"; works on a scratch domain and never writes the two real keys.
int run();
int run(const CheckList::Output& out);
} // namespace SpacingSelfTest

} // namespace orv
