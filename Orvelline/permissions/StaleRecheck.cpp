#include "Orvelline/permissions/StaleRecheck.hpp"

#include <algorithm>
#include <vector>

#include "Orvelline/permissions/DecisionFile.hpp"
#include "Orvelline/permissions/LossNotice.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::QVPermissionWizard::StaleRecheck {

std::optional<double> lastAsk;
bool asking = false;

void tick(bool capable, double now, const Log& log) {
    std::vector<std::string> ids;
    for (const auto& p : permissions) ids.push_back(p.id);
    bool held = false;
    if (capable) {
        // A test Mac's forced window may still read one off.
        held = std::all_of(ids.begin(), ids.end(),
                           [](const std::string& id) { return QVForcedWindowSwitch::reading(true, id); });
        if (held) {
            RestartSurvival::forgive(ids);
            QVLossNotice::clear(ids);
        }
    }
    if (asking || held) return;
    if (lastAsk && now - *lastAsk < interval) return;
    if (!freshProcessGrants || !restartThisProcess) return;
    if (ids.empty()) return;
    asking = true;
    lastAsk = now;
    auto hook = freshProcessGrants;
    platform::dispatchGlobal(platform::QoS::Utility, [hook, ids, log] {
        auto answer = hook();
        platform::MainLoop::post([answer = std::move(answer), ids, log] {
            asking = false;
            const bool all = answer && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                                 const auto it = answer->find(id);
                                 return it != answer->end() && it->second;
                             });
            // The system log only: a line every 30 s would push the real
            // decisions out of the decision log.
            const std::string line = std::string("stale-recheck: capability off here; a fresh copy reads ") +
                                     (!answer ? "nothing (no answer)" : all ? "it held" : "it off too");
            platform::host::systemLog("QVPermissionWizard: " + line);
            if (log) log(line);
            if (all) (void)restartOrPresent(ids, answer, false);
        });
    });
}

bool due(bool capable, std::optional<double> lastAsk, double now) {
    return !capable && (!lastAsk || now - *lastAsk >= interval);
}

void selftest(const Check& check) {
    const double now = 1'000'000;
    check("recheck: capability off, never asked -> ask now (control)", due(false, std::nullopt, now));
    check("recheck: capability on -> never ask (decoy)", !due(true, std::nullopt, now) && !due(true, now - 31, now));
    check("recheck: asked 10 s ago -> wait (decoy)", !due(false, now - 10, now));
    check("recheck: asked 31 s ago -> ask again", due(false, now - 31, now));
}

void resetForTests() {
    lastAsk.reset();
    asking = false;
}

} // namespace orv::QVPermissionWizard::StaleRecheck
