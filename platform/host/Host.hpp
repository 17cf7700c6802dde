#pragma once
// Host facts the product reads about itself: its bundle and the system log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/Result.hpp"

namespace platform::host {

// The bundle the executable runs from: the folder ending in ".app" above
// Contents/MacOS, when there is one.
std::optional<std::string> bundlePath();
// A key of the bundle's Info.plist read as a string; absent when missing or
// not a string. Re-read on every call (a replaced bundle is seen).
std::optional<std::string> infoString(const std::string& key);
// The same key of any bundle's Info.plist.
std::optional<std::string> infoStringOf(const std::string& bundle, const std::string& key);
std::string executablePath();
// The process's command-line arguments, element 0 the program path.
std::vector<std::string> arguments();
// One entitlement of the running code, from the bundle's signature
// (Contents/_CodeSignature/fake.json, "entitlements"), as JSON text
// ("true"); absent when unsigned, unreadable or not held. A run outside a
// bundle holds only what its test set.
std::optional<std::string> entitlement(const std::string& key);
// Tests: the entitlements as a JSON object's text; absent: none again.
void setEntitlementsForTests(const std::optional<std::string>& entitlementsJson);
// What opening the bundle at `bundle` runs: Contents/MacOS/ and the
// Info.plist's CFBundleExecutable (the bundle's name without ".app" when
// the key is missing), an executable file; else why not.
Result<std::string> bundleExecutable(const std::string& bundle);

// The bundle's identifier from its Info.plist; outside a bundle (a bare
// executable, a test) the fallback the program set, else the executable's name.
std::string bundleIdentifier();
// The program's own identity when it runs outside a bundle.
void setFallbackBundleIdentifier(const std::string& id);
int pid();

// One line to the system log (stderr here). Callers pass the whole line,
// "Orvelline: ..." included.
void systemLog(const std::string& line);

// Secure keyboard entry is the system's own here: turning it off does nothing
// but is counted.
void disableSecureEventInput();
uint64_t secureEventInputDisables();

} // namespace platform::host
