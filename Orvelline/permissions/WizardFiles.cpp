#include "Orvelline/permissions/WizardFiles.hpp"

#include <climits>
#include <cstdlib>
#include <ctime>

namespace orv::QVWizardFiles {

std::optional<std::string> resolvedPath(const std::string& path) {
    char buf[PATH_MAX];
    if (path.empty() || !::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

std::string isoUTC(double since1970) {
    const std::time_t t = std::time_t(since1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace orv::QVWizardFiles
