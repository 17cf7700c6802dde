#pragma once
// Small facts the grant record, the decision log and the configuration share.
#include <optional>
#include <string>

namespace orv::QVWizardFiles {

// The path with symbolic links resolved; none when it cannot be.
std::optional<std::string> resolvedPath(const std::string& path);
// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970.
std::string isoUTC(double since1970);

} // namespace orv::QVWizardFiles
