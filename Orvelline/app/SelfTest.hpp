#pragma once
// The shell's own regression battery ("--selftest"): the decisions that keep
// the app's cluster of status items visible and clickable, checked on
// fixtures taken from measured bars, plus the drawn mark and the services the
// shell leans on. Every check prints "PASS " or "FAIL " and its label; the run
// ends with the summary and exit code 0 when nothing failed, 1 otherwise.
//
// The checks come in groups, one function each, run in table order. The
// functions under test are reached through `Subjects`, so a test can break
// one of them and see exactly its group fail.
#include <functional>
#include <optional>
#include <atomic>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "platform/graphics/Image.hpp"

namespace orv {

// A counting semaphore that can be polled without spinning or waiting:
// signalled from a background queue, polled by the main thread.
class PollSemaphore {
public:
    void signal() { count_.fetch_add(1, std::memory_order_release); }
    [[gnu::always_inline]] bool tryWait() {
        int n = count_.load(std::memory_order_acquire);
        while (n > 0)
            if (count_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return true;
        return false;
    }

private:
    std::atomic<int> count_{0};
};

// Keeps the main thread busy for at most 3 s, until `semaphore` is signalled.
// Never inlined: the stall-watch check looks for this name among the frames
// it captures.
[[gnu::noinline]] void stackSelftestSpin(PollSemaphore& semaphore);

namespace SelfTest {

// The check printer: one line per check; failed labels are kept in order.
class Checks {
public:
    explicit Checks(CheckList::Output out = CheckList::standardOutput()) : list_(std::move(out)) {}
    bool check(const std::string& label, bool passed) {
        if (!passed) failed_.push_back(label);
        return list_.check(label, passed);
    }
    const std::vector<std::string>& failed() const { return failed_; }
    // Empty line, then "ALL CHECKS PASSED" or "<n> FAILURE(S)"; the exit code.
    int summary() { return list_.summary(); }

private:
    CheckList list_;
    std::vector<std::string> failed_;
};

// What the checks exercise; defaults() holds the real ones.
struct Subjects {
    std::function<OwnItems::PlacementVerdict(bool, std::optional<bool>, bool)> placementVerdict;
    std::function<bool(const std::vector<PlacedItem>&, const std::optional<OwnItems::NotchGap>&)> anyOwnItemInNotch;
    std::function<bool(bool, int)> isCollapseSpiral;
    std::function<bool(bool, double, bool)> isOffBarRepairOwed;
    std::function<bool(double, double, double, const OwnItems::NotchGap&)> inNotch;
    std::function<std::optional<double>(double, std::optional<double>)> notchShift;
    std::function<std::set<std::string>(const std::set<std::string>&)> withPartners;
    std::function<bool(double, double, std::optional<double>)> notchLandingIsGood; // absent tolerance: the default
    std::function<std::vector<OwnItems::SeatMove>(double, double, const std::vector<std::pair<std::string, double>>&,
                                                  double)>
        carriedReadouts;
    std::function<std::vector<std::string>(const std::vector<std::string>&)> uniqueSeatNames;
    std::function<bool(const std::string&)> statsKnows;
    std::function<std::optional<platform::Image>(double)> mark;
    std::function<std::string()> supportDir;
    // The held-charge bars against the digits: the centre offset in device
    // pixels (none when nothing could be measured) and the free pixels above
    // and below the bars.
    std::function<std::optional<double>()> markCentreDelta;
    std::function<std::pair<int, int>()> markCentreSplit;

    static Subjects defaults();
};

struct Group {
    std::string name;
    std::function<void(Checks&, const Subjects&)> run;
};

// The groups in the order they run.
const std::vector<Group>& groups();

// Every group, then the summary; the exit code.
int run(const Subjects& subjects, Checks& checks);
// What "--selftest" runs: the real subjects, lines to standard output.
int selftest();

} // namespace SelfTest
} // namespace orv
