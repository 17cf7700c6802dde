#pragma once
// Local feature-usage counters in "usage-stats.json": a closed vocabulary of
// feature ids, two step funnels, launches and recent days of use. Nothing is
// ever sent anywhere.
//
// Safe from any thread: counting hands its work to the counters' own serial
// queue, and reports wait on that queue (never call them from it).
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/runloop/Clock.hpp"

namespace orv {

struct FeatureStat {
    std::string id;
    int count = 0;
    double first = 0;
    double last = 0;
    int daysSinceLast() const { return int((platform::Clock::wall() - last) / 86400.0); }
};

namespace Stats {

inline constexpr double flushInterval = 5.0;
inline constexpr int activeDayWindow = 60;
inline constexpr const char* appKey = "trovanel";

struct FunnelStep {
    std::string step;
    int count = 0;
    int pct = 0;
};

struct Activity {
    int launches = 0;
    int activeDays = 0;
};

const std::set<std::string>& known();
const std::vector<std::pair<std::string, std::vector<std::string>>>& knownFlows();

std::string home();
std::string path();
// Points the counters at another folder, starting from what is stored
// there (self tests keep away from the real file this way).
void setHome(const std::string& home);

void record(const std::string& id, double now = platform::Clock::wall());
void funnel(const std::string& flow, const std::string& step, double now = platform::Clock::wall());
void noteSession(double now = platform::Clock::wall());
void flushNow();

std::vector<FeatureStat> snapshot();
std::vector<std::string> unusedSince(int days, double now = platform::Clock::wall());
Activity activity(int days = 30, double now = platform::Clock::wall());
std::vector<FunnelStep> funnelReport(const std::string& flow);
std::string report(double now = platform::Clock::wall());
std::string dayKey(double time);

// An empty home: the support folder, read at the next use.
void _resetForTests(const std::string& home);
void carryUsageFile(const std::string& from, const std::string& to);

} // namespace Stats
} // namespace orv
