#include "platform/windowserver/ServerCore.hpp"

// macOS 27: the menu-bar agent's assertions, as its clients make them.
#include <cstdlib>

namespace platform::ws {

// ---------------------------------------------------------------------------
// macOS 27: the agent's assertions.

uint64_t WindowServer::addAssertion(int pid, std::vector<int> systemItems, std::vector<std::string> bundleIds,
                                    std::string* outcome, double* delay) {
    uint64_t id = 0;
    impl_->change([&](State& s, double, Notes&) {
        std::string o = s.knobs.agentOutcome;
        double d = s.knobs.agentDelay;
        if (!s.knobs.agentOutcomes.empty()) {
            o = s.knobs.agentOutcomes.front();
            s.knobs.agentOutcomes.erase(s.knobs.agentOutcomes.begin());
            if (o.rfind("success:", 0) == 0) {
                char* end = nullptr;
                double v = std::strtod(o.c_str() + 8, &end);
                if (*end == 0 && v >= 0 && v < 3600) d = v;
                o = "success";
            }
        }
        if (outcome) *outcome = o;
        if (delay) *delay = d;
        Assertion a;
        a.id = id = s.nextAssertion++;
        a.pid = pid;
        a.systemItems = std::move(systemItems);
        a.bundleIds = std::move(bundleIds);
        s.assertions.push_back(a);
        return true;
    });
    return id;
}

Outcome WindowServer::resolveAssertion(uint64_t id, bool success) {
    bool found = false;
    impl_->change([&](State& s, double now, Notes&) {
        for (auto& a : s.assertions)
            if (a.id == id && a.state == "pending") {
                found = true;
                a.state = success ? "active" : "failed";
                a.activatedAt = now;
                return true;
            }
        return false;
    });
    return found ? Outcome::success() : Outcome::failure("no pending assertion " + std::to_string(id));
}

Outcome WindowServer::invalidateAssertion(uint64_t id) {
    impl_->change([&](State& s, double, Notes&) {
        for (auto& a : s.assertions)
            if (a.id == id && a.state != "invalid") {
                a.state = "invalid";
                return true;
            }
        return false;
    });
    return Outcome::success();
}


} // namespace platform::ws
