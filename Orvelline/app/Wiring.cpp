#include "Orvelline/app/Wiring.hpp"

#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/conceal27/Conceal27SelfTest.hpp"
#include "Orvelline/curtain/CurtainSelfChecks.hpp"
#include "Orvelline/curtain/HideItem.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/items/MetricsSampler.hpp"
#include "Orvelline/items/WeatherOverflow.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/StageGuard.hpp"
#include "Orvelline/rules/RulesServices.hpp"

namespace orv {

void wireServices() {
    BarServices::secondsSinceLastInput = &ItemDrag::secondsSinceLastInput;
    BarServices::refreshLogo = &LogoLook::refresh;
    BarServices::refreshConcealment = &HideItem::refreshConcealment;
    BarServices::suppressOwnWrites = [](double seconds) { ArrangementKeeper::shared().suppressForOwnWrites(seconds); };
    Conceal27SelfTest::logoLookChecks = &CurtainSelfChecks::logoLook;
    Conceal27SelfTest::autoCloseChecks = &CurtainSelfChecks::autoClose;

    CensusServices::runningFromInstalledCopy = &BarPositions::runningFromInstalledCopy;
    CensusServices::ownItemsFound = &WeatherOverflow::note;
    CensusServices::restartControlCenter = &ArrangementKeeper::restartControlCenter;
    CensusServices::currentDisplayUUIDs = &DisplayProfiles::currentUUIDs;
    CensusServices::swallowedControls = &StageGuard::swallowedControls;
    CensusServices::tiedControls = &StageGuard::tiedControls;
    CensusServices::lastCaptureOK = &GlyphCapture::lastCaptureOK;

    Personas::services().liveMainKeys = []() -> std::optional<std::vector<std::string>> {
        const auto stage = StageOrder::liveMain();
        if (!stage || stage->empty()) return std::nullopt;
        std::vector<std::string> keys;
        for (const auto& s : *stage) keys.push_back(s.key);
        return keys;
    };

    RulesServices::sampleMetric = [](const std::string& metric) -> std::optional<double> {
        if (metric == "cpu") return MetricsSampler::cpu();
        if (metric == "memory") return MetricsSampler::memoryPercent();
        if (metric == "disk") return MetricsSampler::diskPercent("/");
        return std::nullopt;
    };
}

} // namespace orv
