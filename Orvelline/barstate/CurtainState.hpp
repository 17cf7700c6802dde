#pragma once
// The curtain's state and settings, which every part of the bar reads:
// whether hiding is on, whether the curtain is collapsed, the always-hidden
// pair, the peek and always-hidden flags, the curtain's lengths and the
// accessibility labels of the app's own controls. The curtain (Curtain)
// owns the status items and derives from this, so `Curtain::collapsed()`
// and `CurtainState::collapsed()` are one function; libraries below the
// curtain read the state here. Main thread only.
// Its two hooks are filled by the shell: `driftCheck` in `app/Shell.cpp`,
// `onCollapseApplied` in `app/ShellInvariant.cpp`.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/barstate/RevealLevel27.hpp"

namespace platform {
class Defaults;
}

namespace orv {

// Who moved the curtain, named by the caller (the stage-change log and the
// drift check after a collapse name it). `collapse` is a caller that says
// nothing more about itself.
enum class StageCause {
    collapse,
    glyphCapture,
    layoutRestore,
    rebuild,
    tileDrag,
    toggle,      // a click on the toggle item
    logo,        // a click on the logo
    menu,        // an entry of the toggle or divider menu
    strip,       // a click on the always-hidden marker or divider
    gesture,     // a click or scroll on empty bar space
    peekEnd,     // a gesture's peek closing by itself
    autoClose,   // the pointer left the bar long enough
    remoteVerb,  // a remote collapse or expand
    tidy,        // the button-side tidy on macOS 27
    dividerPlacement, // the divider applier
    rowMove,     // a row move opening the curtain for its drag
    board,       // the board panel's "Show as many as fit"
    rule,        // a rule that holds the icons hidden or shown
    rowPress,    // a press in the Row 1 panel on an item the curtain hides
};
const char* causeText(StageCause cause);

class CurtainState {
public:
    static constexpr const char* enabledKey = "hideEnabled";
    static constexpr const char* collapsedKey = "hideCollapsed";
    static constexpr const char* twoDividersKey = "hideTwoDividers";
    static constexpr const char* autoCollapseKey = "hideAutoCollapseSeconds";
    static constexpr const char* logoOwnsCollapseKey = "logoOwnsCollapse";
    static constexpr const char* seatBeforeCollapseKey = "orvellineSeparatorSeatBeforeCollapse";
    static constexpr const char* separatorSeatKey = "NSStatusItem Preferred Position orvelline.hide.separator";

    // Divider lengths: the one that pushes everything left of it off the
    // bar, and the one that shows.
    static constexpr double collapsedLength = 10000;
    static constexpr double expandedLength = 8;
    static constexpr double defaultAutoCollapseSeconds = 12;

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

    static bool isEnabled();
    // The stored state; missing or not a Boolean reads as collapsed.
    static bool collapsed();
    // Stores the state (also when unchanged), written soon: it reads back at
    // once and other processes read it a disk write later. A change in the
    // live store is logged with its cause and, for a collapse, asks for a
    // drift check.
    static void setCollapsed(bool collapsed, StageCause cause = StageCause::collapse);
    // The cause the setter was last called with in this process, and
    // whether a cause is a person's own act (a click, a gesture, a menu, a
    // drag, a remote verb) rather than something the app did by itself.
    static StageCause lastCause();
    static bool byPerson(StageCause cause);
    // A rule holds the curtain open: the app does not close it by itself
    // (auto close). Set by the rules.
    static inline bool heldOpenByRule = false;
    // Counts calls of the setter in this process. A caller that set the
    // state and later wants to put it back compares the count it saw after
    // its own call: a different count means someone else has set it since.
    static std::uint64_t changeCount();
    // Whether the always-hidden pair is in use (the registered default when
    // nothing is stored).
    static bool twoDividers();
    static double autoCollapseSeconds();
    static bool logoOwnsCollapse();
    static void setLogoOwnsCollapse(bool on);

    // The next expansion applied was a reveal gesture's: it closes by itself.
    static inline bool nextExpandIsPeek = false;
    // The always-hidden section is shown too; never stored.
    static inline bool alwaysHiddenExpanded = false;
    static RevealLevel27 revealLevel27();
    // Called each time an apply finds the applied state changed.
    static inline std::function<void(bool collapsed)> onCollapseApplied;
    // Asks the drift watch for a check of the bar against the plan; set by
    // the shell once the drift watch exists.
    static inline std::function<void(const std::string& reason, double after)> driftCheck;

    static double separator2Length(bool collapsed, bool alwaysHiddenExpanded);

protected:
    static inline std::uint64_t changes_ = 0;
    static inline StageCause lastCause_ = StageCause::collapse;
    static void noteStageChange(bool nowCollapsed, StageCause cause);
};

} // namespace orv
