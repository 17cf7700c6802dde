#include "Orvelline/app/LegacyChecks.hpp"

#include <cstdio>
#include <string>

#include "Orvelline/carryover/LegacyIdentity.hpp"

namespace orv::LegacyChecks {

int run() {
    int checks = 0;
    int failures = 0;
    const auto line = [&](const std::string& label, bool passed) {
        std::printf("%s %s\n", passed ? "PASS" : "FAIL", label.c_str());
        if (!passed) ++failures;
    };
    LegacyIdentity::selfTest([&](const std::string& label, bool passed) {
        ++checks;
        line(label, passed);
    });
    // Proves the checks can fail at all: a key left untranslated is seen.
    const std::string layoutKey = "app.zentrova.trovanel2#trovanellogo";
    line("inert-control guard: an untranslated layout key is detected as untranslated",
         LegacyIdentity::modernize(layoutKey) != layoutKey);
    std::printf("legacy selftest: %d checks, %d failed\n", checks, failures);
    return failures > 0 || checks < 30 ? 1 : 0;
}

} // namespace orv::LegacyChecks
