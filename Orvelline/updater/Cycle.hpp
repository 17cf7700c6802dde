#pragma once
// The check cycle: the automatic checks from launch on, and a check a
// person asks for (Cycle.cpp).

namespace orv::QVUpdate {

// Once at launch, on the main thread, after the launch values and hooks:
// settles the previous swap, observes the check request from other
// processes and schedules the automatic checks (20 s, then every
// `checkInterval`). Leaves the updater off without an app key, with
// QV_UPDATE_OFF=1 or for a copy that is not at an installable location.
void start();
// Starts a check on the check queue unless one is refused; true when it
// was admitted. `interactive`: a person asked (notices answer them).
bool checkNow(bool interactive);
// An automatic check when the last one is at least that old.
void checkIfStale(double olderThan = 600);
bool isChecking();

namespace testing {
// The whole updater back to a fresh process's: hooks, live-work
// declaration, settings and the state of every part.
void reset();
// Whether the repeating automatic check is scheduled.
bool cycleScheduled();
} // namespace testing

} // namespace orv::QVUpdate
