#pragma once
// What the battery item prints: an ordered list of bar elements, one list
// shared by every power state or one per state. Stored as a data value
// holding the UTF-8 bytes of {"perState": bool, "states": [state, list, …]}.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class BarElement { icon, percent, timeRemaining, pauseMark, label, spacer };
inline constexpr std::array<BarElement, 6> allBarElements = {BarElement::icon,      BarElement::percent,
                                                             BarElement::timeRemaining, BarElement::pauseMark,
                                                             BarElement::label,     BarElement::spacer};
std::string_view rawValue(BarElement e);
std::optional<BarElement> barElement(std::string_view raw);
std::string_view title(BarElement e);
std::string_view explanation(BarElement e);

enum class PowerState { charged, charging, draining, paused };
inline constexpr std::array<PowerState, 4> allPowerStates = {PowerState::charged, PowerState::charging,
                                                             PowerState::draining, PowerState::paused};
std::string_view rawValue(PowerState s);
std::optional<PowerState> powerState(std::string_view raw);
std::string_view title(PowerState s);
std::string_view explanation(PowerState s);

using BarElements = std::vector<BarElement>;

struct ItemComposition {
    bool perState = false;
    std::map<PowerState, BarElements> states; // a shared design lives under draining

    ItemComposition() = default;
    // One design shared by every state.
    explicit ItemComposition(BarElements shared);
    // One design per state.
    static ItemComposition eachState(BarElements charged, BarElements charging, BarElements draining,
                                     BarElements paused);

    bool operator==(const ItemComposition&) const = default;

    // The list printed in a state: its own (per state), else the draining
    // list, else icon and percent. An empty list stands; only a missing one
    // falls back.
    BarElements elements(PowerState state) const;
    // Stores under the state (per state) or as the shared design.
    void set(BarElements list, PowerState state);
    // On: every state starts from the shared design. Off: the kept state's
    // design becomes the shared one.
    void setPerState(bool on, PowerState keeping = PowerState::draining);

    // The stored JSON text; decode is strict (both members, an even
    // "states" list of known names) and gives none on any fault.
    std::string encode() const;
    static std::optional<ItemComposition> decode(std::string_view json);
};

} // namespace orv
