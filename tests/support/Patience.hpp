#pragma once
// The bound on a wait for work on real threads or in another process: it
// only ends a wait that would never end, so it is generous (a loaded machine
// under the sanitizers is slow) and in real time, as that work is.
#include <chrono>

namespace orvtest {

class Patience {
public:
    explicit Patience(double seconds = 60)
        : end_(std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))) {}
    bool left() const { return std::chrono::steady_clock::now() < end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

} // namespace orvtest
