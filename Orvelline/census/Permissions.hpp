#pragma once
// Whether the app may read other applications' menu bars right now. The gate
// does not trust the Accessibility switch alone: it asks one other
// application for the items of its extras menu bar and answers true only
// when items come back. An answer stays good for 2 seconds. Safe to ask from
// any thread.
#include <functional>
#include <optional>
#include <string>

namespace orv::Permissions {

// The diagnostic record written to "permissions.json" in the support folder.
struct State {
    std::string bundleID;
    bool checkbox = false;        // trusted for Accessibility (no prompt)
    bool capability = false;      // the live probe's answer, fresh
    int itemsVisible = 0;
    bool screenCheckbox = false;  // Screen Recording preflight
    bool screenCapability = false; // the last capture of this run was real
    int glyphsCached = 0;
    std::string updatedAt;        // ISO 8601, UTC, whole seconds
    std::string note;
    friend bool operator==(const State&, const State&) = default;
};

inline constexpr double cacheSeconds = 2.0;
// Applications that may answer without items before the probe gives up.
inline constexpr int probeLimit = 40;

// The gate: the cached answer while it is under 2 s old, else a new probe.
bool canListIcons();
// The probe itself, uncached.
bool canReadOtherMenuBars();
// Forgets the cached answer; the next question probes again.
void invalidate();
// Re-probes, writes permissions.json (the running application only) and
// returns the record.
State refresh(std::optional<int> itemsVisible = std::nullopt);
// Asks for Accessibility (the system prompt); the running app also opens the
// Accessibility privacy pane while the grant is missing. Then refreshes the
// record.
inline constexpr const char* accessibilityPaneURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
void request();
// The number of item photographs held (0 until a photograph store answers).
int glyphCount();
std::string path();

// The record's JSON text (compact, keys in field order) and its decoding,
// which needs all nine keys and ignores others.
std::string encode(const State& state);
std::optional<State> decode(const std::string& text);

// Filled by the photograph store (its count, read on the main thread) and by
// the row panel's drag tap (re-armed on the main thread after each refresh).
extern std::function<int()> glyphCountSource;
extern std::function<void()> rearmDragTap;

// The process whose extras menu bar last answered with items (asked first).
int lastAnswered();
// Tests: forget the cache and the last answering process.
void resetForTests();

} // namespace orv::Permissions
