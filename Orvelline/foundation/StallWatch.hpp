#pragma once
// The watchdog that acts: every half second (while the stall ledger
// watches, each time the ledger found the main thread late) it asks the
// main thread to answer; when no answer comes within 0.25 s it photographs the main
// thread's stack while it waits, starts the sampling tool at most once a
// minute, writes what it found to the event log, and when the main thread
// stays frozen past the freeze limit asks the hang relaunch to restart the app.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/OneShot.hpp"

namespace orv {

// The main thread's answer to one probe: signalled once, waited for by the watch.
using MainAnswer = platform::OneShot;

class StallWatch {
public:
    struct Stall {
        double at = 0; // wall-clock seconds
        double ms = 0;
    };
    // How long a probe waits for the main thread's answer.
    static constexpr double threshold = 0.25;

    // What a probe reads of and does to the world; the defaults are the live process.
    struct Hooks {
        std::function<double()> uptime;
        std::function<double()> wallNow;
        std::function<void(platform::Block)> postMain;
        std::function<bool(MainAnswer&, double)> wait;
        std::function<int(uint64_t*, int)> capture;
        std::function<bool(const std::string& path)> startSampler;
        std::function<void()> relaunch;
        std::function<void(const std::string& id, const std::string& detail)> record;
    };

    explicit StallWatch(Hooks hooks = {});
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    static StallWatch& shared();

    // Schedules the probe loop on the watch's queue; a second call does nothing.
    void start();
    // Ends the probe loop; a probe under way records, samples and relaunches
    // nothing more (the process is quitting). start() begins again.
    void stop();
    // The last 50 stalls, oldest first.
    std::vector<Stall> stalls() const;
    // One-line summary of the photographs (each a list of own offsets), or none.
    static std::optional<std::string> where_(const std::vector<std::vector<uint64_t>>& stacks);

    // One probe, on the calling thread (the loop runs it on its queue).
    void probe();
    // Starts the sampling tool when the last start is more than a minute ago;
    // the sample file's path when it started.
    std::optional<std::string> sampleIfDue();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace orv
