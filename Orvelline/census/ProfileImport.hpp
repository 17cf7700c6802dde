#pragma once
// Plan item ids and the applications they name, and the import of another
// menu-bar manager's arrangement as the plan. An id is an installed
// application's bundle identifier, optionally followed by "-" and a suffix
// naming one of its items.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/graphics/Image.hpp"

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

// The other manager's preference domains, searched in this order.
const std::vector<std::string>& domains();
// What the import takes from a domain.
inline constexpr const char* settingsKey = "ProfileSettings";
inline constexpr const char* activeKey = "activeProfile";
inline constexpr const char* showKey = "Show";
inline constexpr const char* hideKey = "Hide";
inline constexpr const char* alwaysHideKey = "AlwaysHide";
inline constexpr const char* importedSource = "the incumbent";

// The other manager's active profile, from the first domain that has one:
// through its defaults suite, else its preference file read directly (a
// regular file of at most 8 MB, never through a link).
std::optional<platform::ValueDict> profile();
// The active profile as a plan, its lists reversed to read left to right;
// nothing without a profile or when all three lists are empty. A list that
// is missing or not a list of texts counts as empty.
std::optional<IconPlan> read();
// Adopts the arrangement, without publishing it, while the saved plan is
// empty; whether it adopted one (whatever the save answered).
bool adoptIfFirstRun();

// The plan's source as a person reads it: the former product's carried
// plan names itself by its key ("trovanel"), shown by its name; any other
// source as it is.
std::string sourceName(const std::string& source);
// The import's stamp as the import writes it ("yyyy-MM-dd HH:mm", local):
// a carried plan's ISO 8601 UTC stamp ("2026-11-03T09:14:00Z") is turned
// into that form; any other text is kept.
std::string importedWhen(const std::string& stamp);

// How the settings window presents one imported entry: a stage key
// ("bundle#item") by its app's name and the item, an id by its app's name
// and suffix.
struct Description {
    std::string name;
    std::string detail;
    std::optional<platform::Image> icon;
};
Description describe(const std::string& id);

} // namespace orv::ProfileImport
