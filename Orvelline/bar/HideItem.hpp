#pragma once
// The curtain: its collapsed state lives in a settable defaults store.
#include "Orvelline/bar/HideRoom.hpp"

namespace platform {
class Defaults;
}

namespace orv {

class HideItem : public HideRoom {
public:
    static constexpr const char* collapsedKey = "hideCollapsed";
    static constexpr const char* twoDividersKey = "hideTwoDividers";
    static constexpr const char* enabledKey = "hideEnabled";

    // Divider lengths: the one that pushes everything left of it off the
    // bar, and the one that shows.
    static constexpr double collapsedLength = 10000;
    static constexpr double expandedLength = 8;

    // Accessibility labels of the curtain's own items and of the logo.
    static constexpr const char* dividerLabel = "Orvelline divider";
    static constexpr const char* alwaysHiddenDividerLabel = "Orvelline always-hidden divider";
    static constexpr const char* alwaysHiddenLineLabel = "Orvelline always-hidden line";
    static constexpr const char* toggleLabel = "Orvelline hide toggle";
    static constexpr const char* logoLabel = "Orvelline";

    // The store of the collapsed flag: the standard defaults unless the
    // entry point swapped in a scratch suite for a command-line run.
    static platform::Defaults& store();
    static void setStore(platform::Defaults& store);

    // The stored state; missing or not a Boolean reads as collapsed.
    static bool collapsed();
    // Hiding is on: missing or not a Boolean reads as true.
    static bool isEnabled();
    // Whether the always-hidden pair is in use (the registered default when
    // nothing is stored).
    static bool twoDividers();
};

} // namespace orv
