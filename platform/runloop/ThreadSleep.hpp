#pragma once
// A blocking pause of the calling thread on the process clock. Nothing of
// the run loop is served meanwhile (unlike MainLoop::runFor). In virtual
// time the clock moves on at once and nothing fires until the loop turns,
// as when a real thread sleeps through due timers.
namespace platform {

void sleepThread(double seconds);

} // namespace platform
