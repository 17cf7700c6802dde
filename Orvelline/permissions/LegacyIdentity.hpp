#pragma once
// The support folder and the one-time carry-over from the former product.
#include <string>
#include <vector>

namespace orv::LegacyIdentity {

// ~/Library/Application Support/Orvelline.
std::string supportDir();
// Lines logged by the one-time migration; nothing to carry yet.
std::vector<std::string> runAtLaunchIfNeeded();
// The former product's bundle identifiers (its preferences are read, never written).
const std::vector<std::string>& formerBundleIds();

} // namespace orv::LegacyIdentity
