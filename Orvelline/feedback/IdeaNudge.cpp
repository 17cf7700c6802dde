#include "Orvelline/feedback/IdeaNudge.hpp"

#include <climits>
#include <cmath>

#include "Orvelline/feedback/Feedback.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::IdeaNudge {
namespace {

constexpr double kSessionGap = 21600;           // six hours
constexpr double kMinimumAge = 259200;          // three days
constexpr double kQuietAfterReport = 7776000;   // 90 days
constexpr double kQuietAfterDismissal = 1209600; // 14 days
constexpr double kQuietAfterShow = 1209600;     // 14 days
constexpr double kShowWindow = 31536000;        // 365 days
constexpr size_t kShowsKept = 6;

platform::Defaults& defaults() { return platform::Defaults::standard(); }

// A stored count as a whole number; anything else (edited by hand) is 0.
int wholeCount(double v) {
    if (!std::isfinite(v) || v < 0 || v > double(INT_MAX)) return 0;
    return int(v);
}

} // namespace

std::string prefix() { return "zentrova.fbnudge." + Feedback::appKey() + "."; }

double get(const std::string& name) {
    const auto v = defaults().get(prefix() + name);
    return v ? v->doubleOrZero() : 0;
}

void set(const std::string& name, double value) { (void)defaults().set(prefix() + name, platform::Value(value)); }

int noteSession(double now) {
    if (get("firstSeen") == 0) set("firstSeen", now);
    if (now - get("lastSession") > kSessionGap) {
        set("sessions", double(wholeCount(get("sessions")) + 1));
        set("lastSession", now);
    }
    return wholeCount(get("sessions"));
}

std::vector<double> shownAt() {
    const auto v = defaults().get(prefix() + "shownAt");
    const platform::ValueArray* list = v ? v->asArray() : nullptr;
    if (!list) return {};
    std::vector<double> out;
    for (const auto& e : *list) {
        if (!e.isNumber()) return {};
        out.push_back(e.doubleOrZero());
    }
    return out;
}

void setShownAt(std::vector<double> times) {
    if (times.size() > kShowsKept) times.erase(times.begin(), times.end() - kShowsKept);
    platform::ValueArray list;
    for (double t : times) list.emplace_back(t);
    (void)defaults().set(prefix() + "shownAt", platform::Value(std::move(list)));
}

void recordShown(double now) {
    auto times = shownAt();
    times.push_back(now);
    setShownAt(std::move(times));
}

bool eligible(double now) {
    if (defaults().getBool(prefix() + "off").value_or(false)) return false;
    const double sessions = get("sessions");
    if (sessions < 3) return false;
    if (now - get("firstSeen") < kMinimumAge) return false;
    if (const double s = get("lastSubmitAt"); s > 0 && now - s < kQuietAfterReport) return false;
    if (const double d = get("lastDismissAt"); d > 0 && now - d < kQuietAfterDismissal) return false;
    std::vector<double> recent;
    for (double t : shownAt())
        if (now - t < kShowWindow) recent.push_back(t);
    if (recent.size() >= 3) return false;
    if (recent.empty()) return true;
    if (now - recent.back() < kQuietAfterShow) return false;
    if (recent.size() == 1) return sessions >= 8;
    return true;
}

void recordDismissal(double now) {
    set("lastDismissAt", now);
    set("dismissals", get("dismissals") + 1);
    if (get("dismissals") >= 3) (void)defaults().set(prefix() + "off", platform::Value(true));
}

void recordSubmission(double now) {
    set("lastSubmitAt", now);
    set("dismissals", 0);
}

} // namespace orv::IdeaNudge
