#pragma once
// Process-wide values, fixed by the entry point before anything reads them.
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"

namespace orv {

// Never destroyed: threads that are still working while the process exits
// (a reader logging an event) may read them after main returns.
extern std::string& APP_NAME;
extern std::string& APP_VERSION;
extern std::string& SUPPORT_DIR;
extern std::vector<std::string>& LEGACY_CARRY;
// Text on the gold accent: near-black in the dark appearance, white otherwise.
extern platform::Color presenceOnGold;

// The product's bundle identifier as shipped, and the former product's
// (Trovanel), whose preferences domain is read once and never written.
inline constexpr const char* ORVELLINE_BUNDLE_ID = "com.zentrova.orvelline";
inline constexpr const char* FORMER_BUNDLE_ID = "app.zentrova.trovanel2";

// The app's own bundle identifier: the main bundle's, or
// ORVELLINE_BUNDLE_ID for a bare executable. Computed once; safe from
// any thread.
const std::string& ORVELLINE_BUNDLE();

} // namespace orv
