#pragma once
// Shared by the watchdog tests: recorders in place of starting the relaunch
// script and ending the process.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/foundation/HangRecovery.hpp"

namespace orvtest {

struct RecordingLauncher {
    orv::HangRecovery::Launcher saved = orv::HangRecovery::launcher();
    std::vector<std::vector<std::string>> started;
    std::vector<double> pauses;
    std::atomic<int> ended{0};
    std::optional<std::string> failWith;
    std::optional<std::string> reopenFails; // why the bundle cannot be opened again

    RecordingLauncher() {
        auto& l = orv::HangRecovery::launcher();
        l.startShell = [this](const std::vector<std::string>& args) -> std::optional<std::string> {
            if (failWith) return failWith;
            started.push_back(args);
            return std::nullopt;
        };
        l.cannotReopen = [this](const std::string&) { return reopenFails; };
        l.pause = [this](double s) { pauses.push_back(s); };
        l.endProcess = [this] { ++ended; };
    }
    ~RecordingLauncher() { orv::HangRecovery::launcher() = saved; }
};

} // namespace orvtest
