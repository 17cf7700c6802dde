#pragma once
// The keeper of other applications' stored item positions: the restart of
// Control Center, which re-creates its items and so takes up the current
// item spacing.
namespace orv {

class ArrangementKeeper {
public:
    // SIGTERM to every running Control Center process, which the system
    // starts again; whether one was signalled.
    static bool restartControlCenter();
};

} // namespace orv
