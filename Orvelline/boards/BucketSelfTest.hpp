#pragma once
// "--bucket-selftest": the rules the board and the row panel rest on (tiles
// in zones, captions, drop slots, plan edits, drift and hand moves, arrivals,
// tooltips, the pushed-off strip) and a few neighbours' rules, checked on
// fixed fixtures. It writes nothing and moves nothing on the bar.
#include <functional>
#include <string>
#include <vector>

namespace orv {
class CheckList;
}

namespace orv::BucketSelfTest {

// Subjects that live in libraries above the boards; the app fills them with
// the real functions at start. A subject left empty fails its checks.
struct Higher {
    // LayoutRestore::driftArmAllowed(previous:now:)
    std::function<bool(const std::vector<double>& previous, double now)> driftArmAllowed;
    // The launch arguments that would reach the application unhandled.
    std::function<std::vector<std::string>(const std::vector<std::string>& args)> unhandledFlags;
};
Higher& higher();

// Groups whose subjects live in libraries above the boards ("location
// memory"), registered by name at wiring and run in their place; a group
// nobody registered prints its LEFT OUT line.
void registerGroup(const std::string& name, std::function<void(CheckList&)> group);
void unregisterGroup(const std::string& name);

// Every group on the real subjects, on the main thread; 0 when every check passed.
int run();

} // namespace orv::BucketSelfTest
