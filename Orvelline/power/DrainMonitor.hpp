#pragma once
// Keeps the latest drain reading up to date while the Mac runs on battery:
// once a minute (and when the battery dropdown opens) it asks the energy app
// Quenlow for its local report, else measures with two samples of every
// process's CPU time (the kernel's task records; no `ps` is started), and
// reads who holds the screen awake and the microphone. On the charger it
// holds an empty reading. Its fields live on the main thread; a sample runs
// in the background at utility priority.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/DrainReading.hpp"
#include "Orvelline/power/DrainExplain.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

class DrainMonitor {
public:
    static DrainMonitor& shared();

    DrainReading latest;

    void start();
    void stop();
    void tick(bool fromClick = false);
    bool running() const { return timer_.has_value(); }

    // "Last minute" under two minutes, else "Last N minutes".
    static std::string windowText(double seconds);
    // Quenlow's report, or none; blocks (off the main thread) up to 3 s.
    static std::optional<DrainReading> readQuenlow();
    // Quenlow answered 200 at least once in this process.
    static std::atomic<bool> quenlowAnswered;

    // One sample of every process's CPU time, from the kernel's task
    // records; none when they cannot be read. Any thread.
    static std::optional<std::vector<DrainExplain::PsRow>> sampleProcesses();
    // Tests: what a tick samples instead (empty: sampleProcesses), and a
    // monitor as a fresh process has it.
    static std::function<std::optional<std::vector<DrainExplain::PsRow>>()>& samplerForTests();
    void resetForTests();

private:
    void reset();
    void landed(int64_t generation, bool recent, std::optional<DrainReading> quenlow,
                std::optional<std::vector<DrainExplain::PsRow>> sample,
                std::optional<std::vector<DrainExplain::PsRow>> before, std::optional<double> beforeAt,
                DrainExplain::Holds holds, double at);

    std::optional<platform::TimerId> timer_;
    std::optional<std::vector<DrainExplain::PsRow>> lastPs_;
    std::optional<double> lastPsAt_;
    bool busy_ = false;
    int64_t generation_ = 0;
};

namespace DrainVerb {
// `--drain-now`: what Quenlow reports and who holds the screen and the
// microphone, one line each; always 0.
int run();
} // namespace DrainVerb

} // namespace orv
