#include "Orvelline/settings/panes/RememberedPositions.hpp"

#include <set>
#include <string>

#include "Orvelline/restore/BarPositions.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::RememberedPositions {

namespace {

struct Kept {
    std::optional<Count> last;
    bool counting = false;
    uint64_t round = 0; // a count begun before a reset lands nowhere
    std::function<void()> changed;
};

Kept& kept() {
    static Kept k;
    return k;
}

} // namespace

std::optional<Count> last(std::function<void()> changed) {
    platform::assertMain("RememberedPositions::last");
    auto& k = kept();
    k.changed = std::move(changed);
    if (!k.counting) {
        k.counting = true;
        platform::dispatchGlobal(platform::QoS::UserInitiated, [round = k.round] {
            const auto positions = BarPositions::readAll();
            std::set<std::string> domains;
            for (const auto& p : positions) domains.insert(p.domain);
            const Count counted{int(positions.size()), int(domains.size())};
            platform::MainLoop::post([round, counted] {
                auto& k = kept();
                if (round != k.round) return;
                k.counting = false;
                const bool differs = k.last != counted;
                k.last = counted;
                if (differs && k.changed) k.changed();
            });
        });
    }
    return k.last;
}

void countNow() {
    platform::assertMain("RememberedPositions::countNow");
    const auto positions = BarPositions::readAll();
    std::set<std::string> domains;
    for (const auto& p : positions) domains.insert(p.domain);
    kept().last = Count{int(positions.size()), int(domains.size())};
}

void resetForTests() {
    auto& k = kept();
    k.last.reset();
    k.counting = false;
    k.changed = nullptr;
    ++k.round;
}

} // namespace orv::RememberedPositions
