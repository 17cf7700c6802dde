#include "Orvelline/power/ChargeNow.hpp"

#include <mutex>
#include <string>

#include "Orvelline/power/PowerTool.hpp"
#include "platform/notify/DarwinNotify.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::ChargeNow {
namespace {
std::mutex gSignalMu;
Signal::State gSignal;
} // namespace

Signal::State Signal::get() {
    std::lock_guard hold(gSignalMu);
    return gSignal;
}

void Signal::set(const State& state) {
    std::lock_guard hold(gSignalMu);
    gSignal = state;
}

namespace {
void remember(const Limit& limit) {
    if (limit == Limit::unknown()) return;
    std::lock_guard hold(gSignalMu);
    gSignal.known = limit;
}
} // namespace

std::optional<int32_t> watch(std::function<void()> callback) {
    auto token = platform::darwinnotify::registerDispatch(systemSignal, [callback = std::move(callback)] {
        {
            std::lock_guard hold(gSignalMu);
            gSignal.at = platform::Clock::wall();
            gSignal.settled = false;
            gSignal.before = gSignal.known;
        }
        if (callback) callback();
    });
    if (token)
        platform::dispatchGlobal(platform::QoS::Utility, [] {
            const Limit limit = limitNow();
            std::lock_guard hold(gSignalMu);
            if (!gSignal.known && !(limit == Limit::unknown())) gSignal.known = limit;
        });
    return token;
}

void stop(std::optional<int32_t> token) {
    if (token) platform::darwinnotify::cancel(*token);
}

namespace {
std::optional<double> pendingIn(const Signal::State& s, double now) {
    if (s.settled || !s.at) return std::nullopt;
    if (now - *s.at < holdSeconds) return s.at;
    return std::nullopt;
}
} // namespace

std::optional<double> pendingSignal(double now) { return pendingIn(Signal::get(), now); }

bool charging(bool reported, bool plugged, int percent, std::optional<Limit> before, Limit after, bool signalPending) {
    if (!signalPending) return reported;
    if (!plugged) return false;
    // A pause or a resume under the same limit: the reading is not behind.
    if (!before || *before == Limit::unknown() || *before == after) return reported;
    switch (after.kind) {
    case Limit::Kind::percent: return percent < after.value;
    case Limit::Kind::none: return percent < 100;
    case Limit::Kind::unknown: return reported;
    }
    return reported;
}

bool resolve(bool reported, bool plugged, int percent) {
    const Signal::State seen = Signal::get();
    if (!pendingIn(seen, platform::Clock::wall())) return reported;
    const Limit after = limitNow();
    remember(after);
    const bool answer = charging(reported, plugged, percent, seen.before, after, true);
    if (answer != reported) return answer;
    // Closes the signal it judged only: one that arrived while pmset ran
    // stays open for the next reading.
    std::lock_guard hold(gSignalMu);
    if (gSignal.at == seen.at) gSignal.settled = true;
    return answer;
}

Limit limitNow() {
    const power::ToolAnswer a = power::runPmset({"-g", "battlimit"});
    if (!a.started || !a.succeeded) return Limit::unknown();
    return parseLimit(a.output);
}

Limit parseLimit(std::string_view text) {
    static constexpr std::string_view key = "chargeSocLimitSoc";
    if (text.find("limits") == std::string_view::npos && text.find(key) == std::string_view::npos)
        return Limit::unknown();
    std::optional<int64_t> lowest;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t at = line.find(key);
        if (at == std::string_view::npos) continue;
        // The digits that follow the key; other numbers on the line (a date,
        // a note) are not part of the limit.
        size_t i = at + key.size();
        while (i < line.size() && (line[i] < '0' || line[i] > '9')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
        const auto value = power::decimal(line.substr(i, j - i));
        if (!value || *value < 1 || *value > 100) continue;
        if (!lowest || *value < *lowest) lowest = value;
    }
    if (!lowest || *lowest == 100) return Limit::none();
    return Limit::percent(int(*lowest));
}

} // namespace orv::ChargeNow
