#pragma once
// Places the curtain's divider where the saved plan wants it, without a drag:
// works the target x out from the live bar, stores it as the divider's
// preferred position, lets the curtain rebuild its items so the system seats
// the divider there, waits for the bar to settle and reads it back.
#include <functional>
#include <optional>
#include <string>

namespace orv::DividerApplier {

struct Outcome {
    bool attempted = false; // a new position was stored and the curtain rebuilt
    bool landed = false;    // the divider was seen where it should be
    std::string summary;    // one sentence for a person

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The time the bar takes to seat a rebuilt divider before it is read back.
inline constexpr double settleSeconds = 1.5;
// Closer than this to the target counts as landed.
inline constexpr double landingTolerance = 30;

inline constexpr const char* noGrantSentence = "Turn on accessibility first: the divider is placed from the live bar.";
inline constexpr const char* macOS27Sentence =
    "On macOS 27 your rows are kept by hiding, so there is no divider to place.";
inline constexpr const char* busySentence =
    "Several divider placements are already waiting; nothing changed. Try again when they have finished.";
inline constexpr const char* noRebuildSentence =
    "The divider cannot be placed in this build of Orvelline: nothing rebuilds the curtain's items yet; nothing "
    "changed.";

// Main thread. `done` runs once, on the main thread: at once on a refusal,
// else after the settle wait and the read-back. One placement runs at a time;
// a request during one waits its turn (refused when several already wait). A
// divider already within the landing tolerance is answered landed with
// nothing stored. The curtain and the seat are put back only while nobody
// else set them since the applier did.
void apply(std::function<void(Outcome)> done);

// For a change nobody at the Mac asked for (a display change, a layout from
// another Mac): the curtain is never opened for it. Behind a closed curtain
// the hidden items cannot be read, so the placement waits for the curtain's
// next opening; an open curtain places it at once.
void applyUnasked();
// The curtain was opened: a placement waiting for it runs now.
void curtainOpened();
// A placement waits for the curtain to open.
bool waitsForOpen();
// The placement waiting for the curtain's opening is no longer wanted.
void forgetWaiting();
// Runs `then` on the main thread once no placement is under way or waiting
// (at once when none is).
void whenIdle(std::function<void()> then);

// Said when no stored place reaches the target: the divider is the person's to drag.
std::string unreachableSentence(double targetX, size_t misplacedNow);
// The verdict from the reading after the change (no divider read: not measured).
Outcome verdict(std::optional<double> dividerXAfter, double targetX, size_t misplaced);

// Registers the place-divider remote verb's handler.
void armVerb();

} // namespace orv::DividerApplier
