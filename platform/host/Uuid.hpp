#pragma once
// Fresh random identifiers in the canonical 36-character form.
#include <string>

namespace platform::host {

// A version-4 UUID, upper-case hex in 8-4-4-4-12 groups.
std::string newUUID();
// Whether `s` has that form (either case).
bool isUUID(const std::string& s);

} // namespace platform::host
