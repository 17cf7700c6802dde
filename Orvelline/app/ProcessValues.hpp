#pragma once
// Process-wide values fixed by the entry point before anything reads them.
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"

namespace orv {

extern std::string APP_NAME;
extern std::string APP_VERSION;
extern std::string SUPPORT_DIR;
extern std::vector<std::string> LEGACY_CARRY;
// Text on the gold accent: near-black in the dark appearance, white otherwise.
extern platform::Color presenceOnGold;

inline constexpr const char* ORVELLINE_BUNDLE = "com.zentrova.orvelline";

// Sets the name, version, carry lines and support folder (creating it);
// tests call it after pointing HOME at a scratch folder.
void fixProcessValues();

} // namespace orv
