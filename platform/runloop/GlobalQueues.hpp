#pragma once
// Waiting on the global concurrent queues (tests): virtual time waits for
// serial queues by itself, never for these.

namespace platform {

// Waits until no block of the global queues is queued or running, at most
// `seconds` of real time; answers whether they went idle.
bool waitGlobalQueuesIdle(double seconds);

} // namespace platform
