#pragma once
// The concealment's work off the main thread (the room probe, the passes'
// census walks): counted, so that a quit can wait for it before the
// process's shared state goes away underneath it.
#include <functional>

#include "platform/runloop/Queue.hpp"

namespace orv::Conceal27Work {

// Runs the block on a global queue, counted until it returns.
void dispatch(platform::QoS qos, std::function<void()> block);
// How many blocks are running or queued.
int inFlight();
// Waits at most `seconds` (real time) for every block to return; answers
// whether they all did.
bool waitForOwnThreads(double seconds);

} // namespace orv::Conceal27Work
