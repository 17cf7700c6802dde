#pragma once
// The Mac's situation as the rules see it on one tick: power, presenting,
// the frontmost app and the hour, plus two readers consulted only when a
// rule needs them.
#include <functional>
#include <optional>
#include <string>

namespace orv {

class SustainedTracker;

struct WorldState {
    bool onPower = false;
    bool presenting = false;
    std::string frontmost; // the frontmost app's name; empty when none
    int hour = 0;          // 0-23, local time
    // Whole seconds a metric has stayed strictly above a threshold.
    std::function<long long(const std::string& metric, double threshold)> sustainedAbove =
        [](const std::string&, double) { return 0LL; };
    // The joined Wi-Fi network's name.
    std::function<std::optional<std::string>()> network = [] { return std::optional<std::string>(); };

    // The world now; `sampler`'s clocks are read, at wall time, when asked.
    static WorldState live(const SustainedTracker& sampler);
    // A power source provides AC power. The providing source decides; a Mac
    // that lists no power source (a desktop) is on AC power.
    static bool powerConnected();
    // A display is mirrored, or a presentation or call app is in front.
    static bool isPresenting();
};

} // namespace orv
