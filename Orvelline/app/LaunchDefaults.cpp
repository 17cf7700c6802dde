#include "Orvelline/app/LaunchDefaults.hpp"

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::LaunchDefaults {

void registerAll() {
    OrvellineDefaults::registerAtlas();
    (void)ProfileImport::adoptIfFirstRun();
    OrvellineDefaults::registerDerived();
}

bool registerForCommandLine(std::string* problem) {
    namespace fs = platform::fs;
    std::string why;
    const auto folder = fs::makeScratchDir("orvelline-cli-plan-", &why);
    if (!folder) {
        if (problem) *problem = "no private folder for the plan's copy: " + why;
        return false;
    }
    ScratchSuite::removeFolderAtExit(*folder);
    const std::string copy = fs::join(*folder, "icon-plan.json");
    // What the plan's reader would take: a link or other refused file reads
    // as no plan, and so does its missing copy.
    const auto live = fs::readOwnFile(IconPlan::path());
    if (live.ok() && !fs::writeOwnFile(copy, live.bytes)) {
        if (problem) *problem = "the plan could not be copied into " + *folder;
        return false;
    }
    IconPlan::pathOverride = copy;
    registerAll();
    return true;
}

} // namespace orv::LaunchDefaults
