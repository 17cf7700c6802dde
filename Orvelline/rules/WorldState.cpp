#include "Orvelline/rules/WorldState.hpp"

#include <cstdlib>

#include "Orvelline/rules/SustainedTracker.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/wifi/WiFi.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

WorldState WorldState::live(const SustainedTracker& sampler) {
    platform::assertMain();
    WorldState w;
    w.onPower = powerConnected();
    w.presenting = isPresenting();
    if (auto app = platform::ws::WindowServer::shared().frontmostApp()) w.frontmost = app->name;
    const std::string hour = platform::intl::formatDate(platform::Clock::wall(), "H", {"en_US_POSIX", ""});
    w.hour = std::atoi(hour.c_str());
    w.sustainedAbove = [&sampler](const std::string& metric, double threshold) {
        return sampler.secondsAbove(metric, threshold, platform::Clock::wall());
    };
    w.network = [] { return platform::wifi::currentSSID(); };
    return w;
}

bool WorldState::powerConnected() {
    namespace power = platform::power;
    const auto sources = power::sources();
    if (!sources) return true; // no information: nothing says the Mac runs on a battery
    if (sources->providing) return *sources->providing == power::kACPower;
    if (sources->list.empty()) return true; // a desktop
    for (const auto& s : sources->list)
        if (s.state == power::kACPower) return true;
    return false;
}

bool WorldState::isPresenting() {
    auto& server = platform::ws::WindowServer::shared();
    if (server.anyDisplayMirrored()) return true;
    const auto app = server.frontmostApp();
    const std::string bundle = platform::intl::lower(app && app->bundleId ? *app->bundleId : "");
    for (const char* word : {"keynote", "powerpoint", "zoom", "webex", "slides"})
        if (bundle.find(word) != std::string::npos) return true;
    return false;
}

} // namespace orv
