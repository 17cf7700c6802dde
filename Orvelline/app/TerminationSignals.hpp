#pragma once
// SIGTERM, SIGINT and SIGHUP are held from the first moment of the process
// and taken by one watcher thread once a handler is given, so a termination
// that arrives during start-up waits for the application instead of killing
// it with nothing written.
#include <functional>

namespace orv::TerminationSignals {

// First thing in the process, before any thread starts: the signals stay
// pending until handled. Children get a clean mask (see ChildProcess).
void block();

// Runs `handler(signal)` on the watcher thread for each termination signal
// from now on, replacing the previous handler.
void handleWith(std::function<void(int)> handler);

} // namespace orv::TerminationSignals
