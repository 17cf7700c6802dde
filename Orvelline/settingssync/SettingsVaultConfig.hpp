#pragma once
// What one product syncs through the settings vault: the record's key at the
// account service, the support folder, the user-defaults keys and support
// files that travel with their scope, the files merged rather than
// overwritten, how incoming keys and values are rewritten, the checks an
// incoming file must pass, and the schema the body is written in.
// `SettingsSyncServices::checkLayout` and `checkNamedLayouts` are filled in
// `app/LayoutSyncWiring.cpp`.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace orv {

// `account`: shared by all of the person's Macs, in the record's account
// half. `device`: this Mac's own copy, in the device half, restored only
// where this Mac has no value of its own.
enum class SettingsScope { account, device };

// A key travels when it begins with `prefix` (plain, case-sensitive; a
// trailing space counts).
struct SettingsDefaultsPattern {
    std::string prefix;
    SettingsScope scope = SettingsScope::account;
};

// A file name travels when it begins with `prefix`, ends with `suffix` and
// has at least one character between them.
struct SettingsFilePattern {
    std::string prefix;
    std::string suffix;
    SettingsScope scope = SettingsScope::account;
};

// (local bytes or none, incoming compact JSON) -> the bytes to write, or
// none to leave the local file as it is. Runs on the vault queue.
using SettingsFileResolver =
    std::function<std::optional<std::string>(const std::optional<std::string>& local, const std::string& incoming)>;
// (key, decoded value) -> (key, value) to apply; never drops an entry.
using SettingsIncomingRewrite =
    std::function<std::pair<std::string, platform::Value>(const std::string& key, const platform::Value& value)>;
// (file name, bytes) -> whether this Mac's reader accepts them.
using SettingsFileCheck = std::function<bool(const std::string& name, const std::string& bytes)>;

struct SettingsVaultConfig {
    std::string appKey;
    std::string hub;        // the account service's base address
    std::string supportDir; // absolute, no trailing "/"
    std::map<std::string, SettingsScope> declaredDefaults;
    std::vector<SettingsDefaultsPattern> declaredDefaultsPatterns; // the first match decides
    std::map<std::string, SettingsScope> declaredFiles;
    std::vector<SettingsFilePattern> declaredFilePatterns;         // the first match decides
    std::map<std::string, SettingsFileResolver> fileResolvers;
    SettingsIncomingRewrite incomingRewrite; // empty: none
    int schemaVersion = 1;
    // An incoming file must pass it before it is written; empty accepts all.
    SettingsFileCheck fileCheck;
    // The most bytes an incoming file of that name may hold; larger ones are
    // refused and this Mac's copy stays.
    std::map<std::string, size_t> incomingFileLimits;
    // The sane range of a number key, both ends in; a pulled number outside
    // it (or not finite) is passed over as a value of the wrong kind is.
    std::map<std::string, std::pair<double, double>> numberRanges;
    // The values a key holding one of a fixed set may take (a look's id, an
    // enumeration's raw value); a pulled value that is none of them, text or
    // not, is passed over the same way.
    std::map<std::string, std::vector<platform::Value>> valueChoices;

    // The product's configuration, built afresh on every call.
    static SettingsVaultConfig orvelline();
    // The account kit's hub: sign-in and settings record go to one host.
    static std::string defaultHub();
};

// The product's 60 declared keys, in their table's order.
const std::vector<std::string>& orvellineDeclaredKeys();

// Hooks layout sync fills: the resolvers of "layout.json" and "layouts.json"
// and their strict reads. An empty resolver answers none (the local file
// stays); an empty check accepts.
namespace SettingsSyncServices {
inline SettingsFileResolver resolveLayout;
inline SettingsFileResolver resolveNamedLayouts;
inline std::function<bool(const std::string& bytes)> checkLayout;
inline std::function<bool(const std::string& bytes)> checkNamedLayouts;
} // namespace SettingsSyncServices

} // namespace orv
