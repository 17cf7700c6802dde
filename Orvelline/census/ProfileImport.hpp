#pragma once
// Plan item ids and the applications they name. An id is an installed
// application's bundle identifier, optionally followed by "-" and a suffix
// naming one of its items.
#include <functional>
#include <optional>
#include <string>

namespace orv::ProfileImport {

struct Split {
    std::string bundle;
    std::string suffix; // empty: the id stands for the whole application
    friend bool operator==(const Split&, const Split&) = default;
};

// Whether an application with this bundle identifier is installed.
using InstalledTest = std::function<bool(const std::string& bundleId)>;
// The simulated Mac's catalog of installed applications, read once.
InstalledTest installedNow();

// The longest hyphen-separated prefix of the id that names an installed
// application, and the rest; absent when no prefix does. Bundle identifiers
// that contain hyphens are kept whole.
std::optional<Split> split(const std::string& id);
std::optional<Split> split(const std::string& id, const InstalledTest& installed);

} // namespace orv::ProfileImport
