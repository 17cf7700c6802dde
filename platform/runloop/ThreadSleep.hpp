#pragma once
// A blocking pause of the calling thread on the process clock. Nothing of
// the run loop is served meanwhile (unlike MainLoop::runFor). In virtual
// time the clock moves on at once and nothing fires until the loop turns,
// as when a real thread sleeps through due timers. A real pause is cut short
// once the process's end was asked for (false then), so no thread holds the
// end up; a virtual one always runs whole.
namespace platform {

bool sleepThread(double seconds);

} // namespace platform
