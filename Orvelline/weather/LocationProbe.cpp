#include "Orvelline/weather/LocationProbe.hpp"

#include <ctime>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/location/Location.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LocationProbe {
namespace {

constexpr int kLastTick = 24;

std::string isoNow() {
    const std::time_t t = std::time_t(platform::Clock::wall());
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

class ProbeLines {
public:
    explicit ProbeLines(std::string path) : path_(std::move(path)) {}
    void record(const std::string& line) {
        lines_.push_back(isoNow() + "  " + line);
        std::string text;
        for (size_t i = 0; i < lines_.size(); ++i) text += (i ? "\n" : "") + lines_[i];
        // A missing folder records nothing: the probe makes no folders.
        const std::string dir = platform::fs::dirName(path_);
        if (!dir.empty() && !platform::fs::isDirectory(dir)) return;
        (void)platform::fs::writeSafe(path_, text, false);
    }

private:
    std::string path_;
    std::vector<std::string> lines_;
};

} // namespace

int run(const std::string& out) {
    platform::assertMain("LocationProbe::run");
    namespace loc = platform::location;
    ProbeLines lines(out);
    const auto bundle = platform::host::bundlePath();
    const auto id = bundle ? platform::host::infoString("CFBundleIdentifier") : std::nullopt;
    lines.record("bundle: " + id.value_or("nil") + " at " +
                 bundle.value_or(platform::fs::dirName(platform::host::executablePath())));
    lines.record(std::string("usage string present: ") +
                 (platform::host::infoString("NSLocationWhenInUseUsageDescription") ? "true" : "false"));
    lines.record(std::string("locationServicesEnabled: ") + (loc::servicesEnabled() ? "true" : "false"));

    loc::Manager manager;
    manager.setDelegate({[&] {
                             lines.record("delegate: authorization changed -> " +
                                          loc::statusName(int(manager.authorizationStatus())));
                         },
                         {},
                         {}});
    lines.record("status before request: " + loc::statusName(int(manager.authorizationStatus())));
    manager.requestWhenInUseAuthorization();
    lines.record("requestWhenInUseAuthorization() returned");

    int tick = 0;
    platform::TimerId timer = 0;
    timer = platform::MainLoop::repeating(1.0, [&] {
        ++tick;
        const auto status = manager.authorizationStatus();
        lines.record("t+" + std::to_string(tick) + "s status: " + loc::statusName(int(status)));
        if (tick <= kLastTick && status == loc::AuthorizationStatus::notDetermined) return;
        lines.record("done");
        platform::MainLoop::cancel(timer);
        platform::MainLoop::stop();
    });
    platform::MainLoop::run();
    return 0;
}

} // namespace orv::LocationProbe
