#pragma once
// How many times MainLoop::resetForTests dropped the queued work: a caller
// that keeps one block queued at a time knows to queue it again.
#include <cstdint>

namespace platform {

uint64_t mainLoopResets();

} // namespace platform
