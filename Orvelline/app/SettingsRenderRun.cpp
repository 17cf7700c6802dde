#include "Orvelline/app/SettingsRenderRun.hpp"

#include <cstdio>
#include <cstdlib>

#include "Orvelline/app/LaunchDefaults.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/ui/Application.hpp"

namespace orv::SettingsRenderRun {

int run(const std::optional<std::string>& given) {
    namespace fs = platform::fs;
    platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
    if (std::string problem; !LaunchDefaults::registerForCommandLine(&problem)) {
        std::printf("FAIL %s\n", problem.c_str());
        return 1;
    }
    std::string folder = given.value_or("");
    if (folder.empty()) {
        std::string problem;
        folder = SettingsSelfTest::defaultRenderFolder(&problem);
        if (folder.empty()) {
            std::printf("FAIL no private folder for the pictures: %s\n", problem.c_str());
            return 1;
        }
    }

    // Reading the presence choice settles its migration keys, and a weather
    // reading caches its grid: both go to suites of the run, the presence
    // one seeded with the person's choice so the picker shows it.
    ScratchSuite presence("orvelline.render.presence");
    if (platform::Defaults* d = presence.defaults()) {
        auto& standard = platform::Defaults::standard();
        for (const char* key : {PresenceRules::key, PresenceRules::migratedKey, PresenceRules::launchedKey})
            if (const auto value = standard.get(key)) d->set(key, *value);
        ::setenv("QUELMAR_CAPTURE_DEFAULTS_SUITE", presence.name().c_str(), 1);
    }
    ScratchSuite grid("orvelline.render.weather-grid");
    std::optional<WeatherService::GridStoreOverride> gridStore;
    if (grid.defaults()) gridStore.emplace(*grid.defaults());
    // The places list writes its file when it first reads none: a copy.
    std::optional<WeatherLocations::FolderOverride> places;
    if (const auto scratch = fs::makeScratchDir("orvelline-render-places-")) {
        ScratchSuite::removeFolderAtExit(*scratch);
        const auto live = fs::readOwnFile(WeatherLocations::path());
        if (!live.ok() || fs::writeOwnFile(fs::join(*scratch, "weather-locations.json"), live.bytes))
            places.emplace(*scratch);
    }
    return SettingsSelfTest::render(folder);
}

} // namespace orv::SettingsRenderRun
