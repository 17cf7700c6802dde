#include "tests/support/TestEnv.hpp"

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orvtest {

extern std::string gScratch;

std::string scratchRoot() { return gScratch; }

std::string sourceDir() {
#ifdef ORV_SOURCE_DIR
    return ORV_SOURCE_DIR;
#else
    return ".";
#endif
}

VirtualTime::VirtualTime() {
    platform::MainLoop::resetForTests();
    platform::Clock::useVirtual();
}

VirtualTime::~VirtualTime() {
    platform::MainLoop::resetForTests();
    platform::Clock::useLive();
}

} // namespace orvtest
